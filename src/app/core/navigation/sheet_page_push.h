#pragma once
// A sheet's body pushed as a page on compact windows, answering its opener as the sheet would.
//
// The pusher keeps the body's model and the page's end; the route's extra carries both
// (`SheetPagePush`), so the route table only takes a page pushed this way. The page's model holds a
// `SheetPageLink`: it answers through the end (or ends with nothing as it goes, however it goes),
// and `pushSheetPage` hands that answer back like a sheet's result.
//
// Main thread.

#include <qcoro/qcorotask.h>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <optional>

namespace ravok::navigation {

class Router;

// Told once: the first answer or end holds. A separate object because an awaiter queued on an
// object's own `destroyed` never resumes.
class PageEnd final : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  void answer(QVariant value) {
    if (ended_) return;
    answer_ = std::move(value);
    end();
  }
  void end() {
    if (ended_) return;
    ended_ = true;
    emit ended();
  }
  bool hasEnded() const { return ended_; }
  const std::optional<QVariant>& answered() const { return answer_; }

 signals:
  void ended();

 private:
  bool ended_ = false;
  std::optional<QVariant> answer_;
};

struct SheetPagePush {
  QPointer<QObject> form;
  QPointer<PageEnd> end;
};

// Pushes `location` with the form and completes when its page goes: with the page's answer, or
// nothing when it went back or the router refused the push.
QCoro::Task<std::optional<QVariant>> pushSheetPage(QPointer<Router> router, QString location, QObject* form);

// The page's side, held by its model.
class SheetPageLink {
 public:
  // `page` is the page's model, which holds the link.
  SheetPageLink(QObject* page, QPointer<Router> router, const SheetPagePush& push)
      : page_(page), router_(std::move(router)), push_(push) {}
  ~SheetPageLink() {
    if (push_.end) push_.end->end();
  }
  SheetPageLink(const SheetPageLink&) = delete;
  SheetPageLink& operator=(const SheetPageLink&) = delete;

  template <class Form>
  Form* form() const {
    return qobject_cast<Form*>(push_.form.data());
  }
  bool canGoBack() const;
  // Whether this page is the router's top one (another page may lie over it).
  bool onTop() const;
  // Pops after the current turn (`popLater`).
  void back() const;
  // Tells the opener first, then goes.
  void answer(QVariant value) const;

 private:
  QObject* page_;
  QPointer<Router> router_;
  SheetPagePush push_;
};

}  // namespace ravok::navigation

Q_DECLARE_METATYPE(ravok::navigation::SheetPagePush)
