#pragma once
// The state of one message's hover bar: tinted with the row's verbs beside it while a mouse or
// touchpad pointer is over the message on a desktop layout (never for touch), kept up while a
// popover opened from it is open (`held`), and lit on touch layouts while the message's actions
// sheet is open (`sheetOpen`). The message's actions are built only while the strip shows, never
// for every message on screen.
//
// Main thread.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <functional>

#include <qcoro/qcorotask.h>

namespace ravok::design {

class MessageHoverState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool hoverable READ hoverable WRITE setHoverable NOTIFY changed)
  Q_PROPERTY(bool lit READ lit WRITE setLit NOTIFY changed)
  Q_PROPERTY(bool hovered READ hovered NOTIFY changed)
  Q_PROPERTY(bool held READ held NOTIFY changed)
  Q_PROPERTY(bool sheetOpen READ sheetOpen NOTIFY changed)
  // (hovered or held) on a hoverable bar: the strip and the tint show.
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  // The accentSoft ground: the sheet is open on a touch layout, or the thread lit the message.
  Q_PROPERTY(bool litNow READ litNow NOTIFY changed)

 public:
  explicit MessageHoverState(QObject* parent = nullptr) : QObject(parent) {}

  bool hoverable() const { return hoverable_; }
  void setHoverable(bool value) { set(hoverable_, value); }
  bool lit() const { return lit_; }
  void setLit(bool value) { set(lit_, value); }
  bool hovered() const { return hovered_; }
  bool held() const { return held_; }
  bool sheetOpen() const { return sheetOpen_; }
  bool shown() const { return (hovered_ || held_) && hoverable_; }
  bool litNow() const { return (sheetOpen_ && !hoverable_) || lit_; }

  // A pointer entered: hovered only for a mouse or a touchpad.
  Q_INVOKABLE void pointerEntered(bool mouseOrTouchpad) { set(hovered_, mouseOrTouchpad); }
  Q_INVOKABLE void pointerLeft() { set(hovered_, false); }
  void setHeld(bool value) { set(held_, value); }
  void setSheetOpen(bool value) { set(sheetOpen_, value); }

 signals:
  void changed();

 private:
  void set(bool& field, bool value) {
    if (field == value) return;
    field = value;
    emit changed();
  }

  bool hoverable_ = false;
  bool lit_ = false;
  bool hovered_ = false;
  bool held_ = false;
  bool sheetOpen_ = false;
};

// Keeps the bar shown while the task that `start` begins runs (also when it fails); without a bar,
// only runs it. The flag is up before the task starts, so nothing it opens finds the bar down.
using StartTask = std::function<QCoro::Task<void>()>;
QCoro::Task<void> heldWhile(QPointer<MessageHoverState> bar, StartTask start);
// Keeps the message lit while the task runs, on touch layouts only.
QCoro::Task<void> litWhile(QPointer<MessageHoverState> bar, StartTask start);

}  // namespace ravok::design
