#pragma once
// The router's root page stack as the root view draws it, each page's screen (its QML address and
// view model) taken from the page directory, which the screens' rooms fill. A page whose screen has
// not landed shows a stand-in naming it.
//
// Main thread. A view model belongs to its row and goes with it; nothing fails.

#include <QtQml/qqmlregistration.h>
#include <QHash>
#include <QUrl>
#include <functional>

#include "core/navigation/page_stack_model.h"

namespace ravok::app {

// Where each screen's view lives and how its view model is made for a page.
class PageDirectory {
 public:
  using MakeViewModel = std::function<QObject*(const navigation::RoutePage& page, QObject* parent)>;
  struct Screen {
    QUrl view;
    MakeViewModel viewModel;  // none: the view takes no view model
  };
  void add(const QString& page, Screen screen) { screens_.insert(page, std::move(screen)); }
  const Screen* find(const QString& page) const;

 private:
  QHash<QString, Screen> screens_;
};

// A page's view and its view model (owned by the caller; none for a view without one), or the
// stand-in naming the page's location when its screen has not landed.
navigation::PageView screenFor(const PageDirectory& directory, const navigation::RoutePage& page);

// The view model of the stand-in of a screen still to come: its page and location.
class PendingPageViewModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The root view makes stand-in pages")
  Q_PROPERTY(QString page MEMBER page_ CONSTANT)
  Q_PROPERTY(QString location MEMBER location_ CONSTANT)

 public:
  PendingPageViewModel(QString page, QString location, QObject* parent)
      : QObject(parent), page_(std::move(page)), location_(std::move(location)) {}

 private:
  QString page_;
  QString location_;
};

// The root stack's pages; the shell's page stands for its four branches, whose stacks the home
// shell draws itself.
class RouterPagesModel final : public navigation::PageStackModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The root view makes the router's pages")

 public:
  RouterPagesModel(navigation::Router& router, const PageDirectory& directory, QObject* parent = nullptr)
      : PageStackModel(
            router, [&router]() -> const QList<navigation::StackPage>& { return router.rootStack(); },
            [&directory](const navigation::RoutePage& page) { return screenFor(directory, page); }, parent) {}
};

}  // namespace ravok::app
