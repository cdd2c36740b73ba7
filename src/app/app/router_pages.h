#pragma once
// The router's root page stack as the root view draws it: one row per page, keyed by the router's
// page key so that a page keeps its state while others are pushed over it. A row carries its
// screen's QML address and view model (from the page directory, which the screens' rooms fill) and
// whether it is the page on view, the top one. The shell's page stands for its four branches, whose
// stacks the home shell draws itself. A page whose screen has not landed shows a stand-in naming it.
//
// Main thread. A view model belongs to its row and goes with it; nothing fails.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QUrl>
#include <functional>

#include "core/navigation/router.h"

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
struct PageScreen {
  QUrl view;
  QObject* viewModel = nullptr;
};
PageScreen screenFor(const PageDirectory& directory, const navigation::RoutePage& page);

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

class RouterPagesModel final : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The root view makes the router's pages")
  Q_PROPERTY(bool empty READ empty NOTIFY changed)

 public:
  enum Role { KeyRole = Qt::UserRole + 1, ViewRole, ViewModelRole, ShownRole, LocationRole };

  RouterPagesModel(navigation::Router& router, const PageDirectory& directory, QObject* parent = nullptr);
  ~RouterPagesModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // No page yet: the routed layer is an empty box.
  bool empty() const { return rows_.isEmpty(); }
  // The key of the page on view, 0 when none.
  quint64 shownKey() const { return shown_; }

 signals:
  void changed();

 private:
  struct Row {
    quint64 key = 0;
    QString location;
    QUrl view;
    QPointer<QObject> viewModel;
  };
  void follow();
  Row rowFor(const navigation::StackPage& page);

  navigation::Router& router_;
  const PageDirectory& directory_;
  QList<Row> rows_;
  quint64 shown_ = 0;
};

}  // namespace ravok::app
