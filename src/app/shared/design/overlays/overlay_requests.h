#pragma once
// One open overlay as the QML layer sees it: what to show, and the way its answer travels back.
// The surface closes either from QML (a button answers, Escape or the scrim dismisses) or from
// C++ (content calling `OverlayPresenter.close`, a press outside a popover, a resize, a page
// pushed over the opener); either way the request plays the surface's exit, then finishes once:
// it gives the focus back, and resumes the awaiting call on the next turn of the event loop (never
// inside the QML handler that closed it). A surface torn down before it closed finishes the
// request at that moment with what was chosen so far.
//
// Main thread.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QVariant>
#include <coroutine>
#include <memory>
#include <optional>

#include "shared/design/overlays/overlay_presenter.h"
#include "shared/design/widgets/reopen_guard.h"
#include "shared/design/widgets/row_actions_model.h"

class QQuickWindow;

namespace ravok::design {

namespace detail {
struct OverlayOutcome {
  bool done = false;
  std::optional<QVariant> value;
  std::coroutine_handle<> waiter;

  struct Awaiter {
    std::shared_ptr<OverlayOutcome> outcome;
    bool await_ready() const noexcept { return outcome->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { outcome->waiter = handle; }
    std::optional<QVariant> await_resume() const { return outcome->value; }
  };
};
}  // namespace detail

class OverlayRequest : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the overlay presenter")
  Q_PROPERTY(Kind kind READ kind CONSTANT)
  // Desktop surfaces (dialogs, menus, popovers) or touch surfaces (bottom sheets), at opening.
  Q_PROPERTY(bool desktop READ desktop CONSTANT)
  Q_PROPERTY(bool closing READ closing NOTIFY closingChanged)

 public:
  enum Kind { Dialog, AdaptiveSheet, Popover, Menu, ActionsSheet };
  Q_ENUM(Kind)

  OverlayRequest(Kind kind, bool desktop, QObject* parent = nullptr);
  ~OverlayRequest() override;

  Kind kind() const { return kind_; }
  bool desktop() const { return desktop_; }
  bool closing() const { return closing_; }
  bool finished() const { return finished_; }

  // Closes the surface with `value` (QML buttons); `dismiss` closes it with nothing.
  Q_INVOKABLE void answer(const QVariant& value) { close(value); }
  Q_INVOKABLE void dismiss() { close(std::nullopt); }
  // The surface has played its exit (or closed by itself): the request finishes.
  Q_INVOKABLE void surfaceClosed();
  // The surface: its destruction finishes the request.
  Q_INVOKABLE void setSurface(QObject* surface);
  // An item that holds the content (several for cascading menus), so that `close` from inside
  // the content finds this request.
  Q_INVOKABLE void addContainer(QQuickItem* container);

  // Runs once: later calls change nothing. Without `restoreFocus` the focus stays where it is.
  void close(std::optional<QVariant> value, bool restoreFocus = true);
  bool holds(const QQuickItem* item) const;
  // Where the focus goes back to when the surface has closed.
  void setReturnFocus(QQuickItem* item) {
    returnFocus_ = item;
    hasReturnFocus_ = true;
  }
  bool hasReturnFocus() const { return hasReturnFocus_; }
  detail::OverlayOutcome::Awaiter result() const { return {outcome_}; }
  // The call is done with the request: it goes once its surface has gone (the surface's bindings
  // read it until then), at once without one.
  void release();

 signals:
  void closingChanged();
  // The surface should play its exit and then call surfaceClosed().
  void closeRequested();
  void finishedChanged();

 protected:
  void finish();

 private:
  Kind kind_;
  bool desktop_;
  bool closing_ = false;
  bool finished_ = false;
  bool restoreFocus_ = true;
  bool hasReturnFocus_ = false;
  std::optional<QVariant> value_;
  QPointer<QObject> surface_;
  QPointer<QQuickItem> returnFocus_;
  QList<QPointer<QQuickItem>> containers_;
  std::shared_ptr<detail::OverlayOutcome> outcome_;
};

// A dialog or an adaptive sheet around content.
class SheetRequest : public ravok::design::OverlayRequest {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the overlay presenter")
  Q_PROPERTY(bool barrierDismissible READ barrierDismissible CONSTANT)
  Q_PROPERTY(qreal maxWidth READ maxWidth CONSTANT)
  Q_PROPERTY(bool scrollable READ scrollable CONSTANT)
  Q_PROPERTY(QString barrierLabel READ barrierLabel CONSTANT)

 public:
  SheetRequest(Kind kind, bool desktop, OverlayContent content, QObject* parent = nullptr);

  bool barrierDismissible() const { return barrierDismissible_; }
  qreal maxWidth() const { return maxWidth_; }
  bool scrollable() const { return scrollable_; }
  QString barrierLabel() const;
  void setOptions(bool barrierDismissible, qreal maxWidth, bool scrollable, QString barrierLabel);

  Q_INVOKABLE QQuickItem* createContent(QQuickItem* parent);

 private:
  OverlayContent content_;
  bool barrierDismissible_ = true;
  qreal maxWidth_ = 420;
  bool scrollable_ = true;
  QString barrierLabel_;
};

// A popover at its trigger. It watches the window: a press outside the panel closes it (and, on
// the trigger, arms the reopen guard), and a resize that moved the trigger or changed the window's
// size closes it after the next frame.
class PopoverRequest : public ravok::design::OverlayRequest {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the overlay presenter")
  Q_PROPERTY(QString label READ label CONSTANT)
  Q_PROPERTY(qreal panelWidth READ panelWidth CONSTANT)
  Q_PROPERTY(bool alignEnd READ alignEnd CONSTANT)
  Q_PROPERTY(qreal left READ left NOTIFY placementChanged)
  Q_PROPERTY(bool below READ below NOTIFY placementChanged)
  Q_PROPERTY(qreal maxHeight READ maxHeight NOTIFY placementChanged)
  Q_PROPERTY(QQuickItem* panel READ panel WRITE setPanel NOTIFY panelChanged)

 public:
  PopoverRequest(PopoverSpec setup, ReopenGuard& guard, QObject* parent = nullptr);
  ~PopoverRequest() override;

  QString label() const { return setup_.label; }
  qreal panelWidth() const { return setup_.width; }
  bool alignEnd() const { return setup_.alignment == PopoverAlignment::end; }
  qreal left() const { return placement_.left; }
  bool below() const { return placement_.below; }
  qreal maxHeight() const { return placement_.maxHeight; }
  QQuickItem* panel() const { return panel_; }
  void setPanel(QQuickItem* panel);
  QQuickItem* trigger() const { return setup_.trigger; }

  Q_INVOKABLE QQuickItem* createContent(QQuickItem* parent);
  // The panel's top for its height.
  Q_INVOKABLE qreal panelTop(qreal height) const { return placement_.top(height); }
  // The focus left the panel: it closes without taking the focus back.
  Q_INVOKABLE void focusLeft();
  // The panel has opened.
  Q_INVOKABLE void shown();

  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  void placementChanged();
  void panelChanged();

 private:
  void place();
  void checkAfterResize();
  // Whether Tab (or Shift+Tab) from `item` leaves the panel: past its last focusable item (or
  // before its first). The panel fences Tab in like every popup, so the request watches for it.
  bool tabLeaves(QQuickItem* item, bool forward) const;
  // Closes and carries the focus on: Tab to the control after the trigger, Shift+Tab to the
  // trigger.
  void tabbedOut(bool forward);
  QRectF triggerRect() const;
  // The watched window, while it is whole.
  QQuickWindow* window() const;

  PopoverSpec setup_;
  ReopenGuard& guard_;
  // Held as a QObject: a window being destroyed still sends the filter its hiding from QWindow's
  // destructor, when it is no QQuickWindow any more (a QPointer<QQuickWindow> read then is a bad
  // downcast; so is qobject_cast, which a QML window's own meta-object still answers).
  QPointer<QObject> window_;
  QPointer<QQuickItem> panel_;
  QRectF openedTrigger_;
  QSizeF openedWindow_;
  PopoverPlacement placement_;
  bool checkPending_ = false;
};

// A desktop menu, or an actions or submenu sheet; remembers the entry chosen.
class RowActionsRequest : public ravok::design::OverlayRequest {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the overlay presenter")
  Q_PROPERTY(ravok::design::RowActionsModel* model READ model CONSTANT)
  // A submenu sheet's heading (the entry's label); empty for the actions sheet and menus.
  Q_PROPERTY(QString title READ title CONSTANT)
  // The actions sheet may grow to the window's height; a submenu sheet keeps the usual limit.
  Q_PROPERTY(bool fullHeight READ fullHeight CONSTANT)
  Q_PROPERTY(qreal anchorY READ anchorY CONSTANT)

 public:
  RowActionsRequest(Kind kind, bool desktop, RowActionsModel* model, QObject* parent = nullptr);

  RowActionsModel* model() const { return model_; }
  QString title() const { return title_; }
  void setTitle(QString title) { title_ = std::move(title); }
  bool fullHeight() const { return kind() == ActionsSheet && title_.isEmpty(); }
  void setAnchor(const QRectF& anchor) { anchor_ = anchor; }
  qreal anchorY() const { return anchor_.bottom(); }

  // The menu's left edge once its width is known.
  Q_INVOKABLE qreal menuX(qreal overlayWidth, qreal menuWidth) const;
  // Stores the entry of `row` in `model` (this request's model or a submenu's) and closes.
  Q_INVOKABLE void choose(ravok::design::RowActionsModel* model, int row);
  const std::optional<RowAction>& chosen() const { return chosen_; }

 private:
  RowActionsModel* model_;
  QString title_;
  QRectF anchor_;
  std::optional<RowAction> chosen_;
};

// The item the focus returns to after a popover: the first focusable item at or under the trigger
// in tab order, else whatever has the focus now.
QQuickItem* triggerFocusOf(QQuickItem* trigger);

}  // namespace ravok::design
