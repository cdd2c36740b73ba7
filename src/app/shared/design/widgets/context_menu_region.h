#pragma once
// `ContextMenuRegion` wraps a view so that the three gestures that ask for a context menu reach
// one handler: a secondary click (at its release point, unless the pointer strayed more than 18
// pixels from the press), a long press of 500 ms (no point: the menu opens under the region), and
// Shift+F10 or the menu key while the focus is inside the region (no point). A secondary press is
// claimed at once, so no tap or long press of the wrapped view fires from it; a long press that
// opened the menu swallows its release, so the view runs no tap either. A region with neither a
// handler nor a row-actions builder passes every gesture through untouched. Of nested regions, the
// innermost active one that claims the press answers: a region may claim only some of its points
// (a link inside a message's text), leaving presses elsewhere, and the menu keys, to the regions
// around it. (Touch platforms add a haptic tap to the long press; Linux has none.)
//
// Main thread. The long press runs on the overlay presenter's clock.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QJSValue>
#include <QPointF>
#include <QQuickItem>
#include <optional>

#include "core/base/clock.h"

namespace ravok::design {

// Shift+F10 or the menu key, repeats included, with no other modifier held.
bool isMenuKey(int key, Qt::KeyboardModifiers modifiers);

// One secondary-button press: taken when its buttons include the secondary one, abandoned when
// the pointer moves farther than 18 pixels from where it pressed, answered at its release.
class MenuPress {
 public:
  static constexpr qreal kSlop = 18;

  bool press(const QPointF& at, Qt::MouseButtons buttons);
  void move(const QPointF& at);
  // The release point when the press is still tracked.
  std::optional<QPointF> release(const QPointF& at);
  void cancel() { start_.reset(); }
  bool tracking() const { return start_.has_value(); }

 private:
  std::optional<QPointF> start_;
};

class ContextMenuRegion : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  // function(point, pressed): `point` in window coordinates for a click, undefined for a long press
  // or key; `pressed` the press's point in the region, undefined for a key.
  Q_PROPERTY(QJSValue handler READ handler WRITE setHandler NOTIFY handlerChanged)
  // function(point in the region): whether a press there is this region's; unset: every press.
  Q_PROPERTY(QJSValue claims READ claims WRITE setClaims NOTIFY claimsChanged)
  // function(region) returning a RowActionList: the menu shows those actions.
  Q_PROPERTY(QJSValue rowActions READ rowActions WRITE setRowActions NOTIFY rowActionsChanged)
  Q_PROPERTY(bool opensOnLongPress READ opensOnLongPress WRITE setOpensOnLongPress NOTIFY opensOnLongPressChanged)
  Q_PROPERTY(bool active READ active NOTIFY activeChanged)

 public:
  static constexpr Millis kLongPress{500};

  explicit ContextMenuRegion(QQuickItem* parent = nullptr);

  QJSValue handler() const { return handler_; }
  void setHandler(const QJSValue& handler);
  QJSValue rowActions() const { return rowActions_; }
  void setRowActions(const QJSValue& builder);
  QJSValue claims() const { return claims_; }
  void setClaims(const QJSValue& claims);
  bool opensOnLongPress() const { return opensOnLongPress_; }
  void setOpensOnLongPress(bool opens);
  bool active() const { return handler_.isCallable() || rowActions_.isCallable(); }

 signals:
  void handlerChanged();
  void rowActionsChanged();
  void claimsChanged();
  void opensOnLongPressChanged();
  void activeChanged();

 protected:
  bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseUngrabEvent() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void updateActive();
  // Whether a press at `scenePoint` is this region's.
  bool claimsAt(const QPointF& scenePoint);
  // Whether the press in progress is this region's (the events after the press follow it).
  bool holdsPress() const { return active() && (!claims_.isCallable() || pressedAt_.has_value()); }
  bool takePress(const QPointF& scenePoint);
  bool takeSecondary(const QSinglePointEvent* event);
  void startLongPress(const QPointF& at);
  void stopLongPress();
  void requestMenu(std::optional<QPointF> at);

  QJSValue handler_;
  QJSValue rowActions_;
  QJSValue claims_;
  std::optional<QPointF> pressedAt_;  // in the region, while a claimed press lasts (and after it, for its menu)
  bool opensOnLongPress_ = true;
  MenuPress press_;
  std::optional<QPointF> longPressStart_;
  bool longPressFired_ = false;
  TimerHandle longPress_;
};

}  // namespace ravok::design
