#pragma once
// A sheet's body pushed as a page on compact windows: the body's model and the page's end, both
// kept by whoever pushed it. The page tells `ended` once as it goes, however it goes.
//
// Main thread.

#include <QMetaType>
#include <QObject>
#include <QPointer>

namespace ravok::navigation {

class PageEnd final : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  void end() {
    if (ended_) return;
    ended_ = true;
    emit ended();
  }
  bool hasEnded() const { return ended_; }

 signals:
  void ended();

 private:
  bool ended_ = false;
};

struct SheetPagePush {
  QPointer<QObject> form;
  QPointer<PageEnd> end;
};

}  // namespace ravok::navigation

Q_DECLARE_METATYPE(ravok::navigation::SheetPagePush)
