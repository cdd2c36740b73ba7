/*
 * Carries one overlay from opening to answer. Closing takes two steps: close() stores the value
 * and asks the surface to leave, then finish() hands the focus back, fills the shared outcome and
 * queues the resumption of the awaiting coroutine. The flags closing_ and finished_ make each step
 * take effect once, whether QML, C++ or a destroyed surface comes first. The subclasses add the
 * content, the popover's watch on its window and the entry chosen from a menu.
 */
#include "shared/design/overlays/overlay_requests.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointerEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace ravok::design {

namespace {
// Accepts null, so a tracked item that has been destroyed counts as unable to take the focus.
bool canTakeFocus(const QQuickItem* item) { return item && item->window() && item->isVisible() && item->isEnabled(); }

// The items Tab stops at under `root`, in tab order (the item tree's order).
void collectFocusable(QQuickItem* root, QList<QQuickItem*>& out) {
  // A hidden or disabled item cuts off its whole subtree, because its children are hidden or
  // disabled with it.
  if (!root || !root->isVisible() || !root->isEnabled()) return;
  if (root->activeFocusOnTab()) out.append(root);
  for (QQuickItem* child : root->childItems()) collectFocusable(child, out);
}

// `item` itself or its nearest ancestor in `list`.
int positionIn(const QList<QQuickItem*>& list, QQuickItem* item) {
  // The focus may sit on a part inside a listed control, so the walk goes up through the parents;
  // -1 means that no listed item holds it.
  for (QQuickItem* at = item; at; at = at->parentItem()) {
    const int index = list.indexOf(at);
    if (index >= 0) return index;
  }
  return -1;
}
}  // namespace

QQuickItem* triggerFocusOf(QQuickItem* trigger) {
  if (!trigger) return nullptr;
  QList<QQuickItem*> focusable;
  collectFocusable(trigger, focusable);
  if (!focusable.isEmpty()) return focusable.first();
  return trigger->window() ? trigger->window()->activeFocusItem() : nullptr;
}

OverlayRequest::OverlayRequest(Kind kind, bool desktop, QObject* parent)
    : QObject(parent), kind_(kind), desktop_(desktop), outcome_(std::make_shared<detail::OverlayOutcome>()) {}

OverlayRequest::~OverlayRequest() {
  // Torn down with the presenter: the awaiting call still hears that nothing was chosen.
  if (!outcome_->done) {
    outcome_->done = true;
    if (auto waiter = std::exchange(outcome_->waiter, {})) {
      // Queued on the application object, because a call queued on this object would be dropped
      // with it.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
  }
}

void OverlayRequest::close(std::optional<QVariant> value, bool restoreFocus) {
  if (closing_) return;
  closing_ = true;
  value_ = std::move(value);
  restoreFocus_ = restoreFocus;
  emit closingChanged();
  // Without a surface nothing would react to closeRequested, so the request finishes here. This is
  // how dismiss() ends a request when no layer is attached.
  if (!surface_) {
    finish();
    return;
  }
  emit closeRequested();
}

void OverlayRequest::surfaceClosed() {
  // True when the surface closed by itself without close(); value_ is then still empty, so the
  // awaiting call hears that nothing was chosen.
  if (!closing_) {
    closing_ = true;
    emit closingChanged();
  }
  finish();
}

void OverlayRequest::setSurface(QObject* surface) {
  surface_ = surface;
  // After a normal exit finished_ is already set, so the later destruction changes nothing.
  if (surface) connect(surface, &QObject::destroyed, this, &OverlayRequest::finish);
}

void OverlayRequest::release() {
  if (surface_) {
    connect(surface_, &QObject::destroyed, this, &QObject::deleteLater);
  } else {
    deleteLater();
  }
}

void OverlayRequest::addContainer(QQuickItem* container) {
  if (container) containers_.append(container);
}

bool OverlayRequest::holds(const QQuickItem* item) const {
  for (const QQuickItem* at = item; at; at = at->parentItem()) {
    for (const auto& container : containers_) {
      if (container == at) return true;
    }
  }
  return false;
}

void OverlayRequest::finish() {
  if (finished_) return;
  finished_ = true;
  // Reached when the surface was destroyed before close() or surfaceClosed() ran.
  if (!closing_) {
    closing_ = true;
    emit closingChanged();
  }
  // The focus moves before the waiter resumes, so a flow that sets the focus itself afterwards has
  // the last word.
  if (restoreFocus_ && canTakeFocus(returnFocus_)) returnFocus_->forceActiveFocus(Qt::PopupFocusReason);
  // A co_await that starts after this point finds await_ready() true and never suspends.
  outcome_->done = true;
  outcome_->value = value_;
  if (outcome_->waiter) {
    // Never inside the QML handler that closed the surface: the awaiting flow may tear it down.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [outcome = outcome_] {
          // The captured outcome stays alive even if the request is deleted first. Taking the
          // handle out leaves none behind to resume a second time.
          if (auto waiter = std::exchange(outcome->waiter, {})) waiter.resume();
        },
        Qt::QueuedConnection);
  }
  emit finishedChanged();
}

SheetRequest::SheetRequest(Kind kind, bool desktop, OverlayContent content, QObject* parent)
    : OverlayRequest(kind, desktop, parent), content_(std::move(content)) {}

QString SheetRequest::barrierLabel() const {
  return barrierLabel_.isEmpty() ? qtTrId("overlayDismiss") : barrierLabel_;
}

void SheetRequest::setOptions(bool barrierDismissible, qreal maxWidth, bool scrollable, QString barrierLabel) {
  barrierDismissible_ = barrierDismissible;
  maxWidth_ = maxWidth;
  scrollable_ = scrollable;
  barrierLabel_ = std::move(barrierLabel);
}

QQuickItem* SheetRequest::createContent(QQuickItem* parent) {
  QQuickItem* item = content_.create(contextFor(parent), parent);
  // A focus scope takes the focus for what it holds; any other view picks its own focused item.
  if (item && item->flags().testFlag(QQuickItem::ItemIsFocusScope)) item->setFocus(true);
  return item;
}

PopoverRequest::PopoverRequest(PopoverSpec setup, ReopenGuard& guard, QObject* parent)
    : OverlayRequest(Popover, true, parent), setup_(std::move(setup)), guard_(guard) {
  // Setting the target, even to null, keeps present() from replacing it with the window's active
  // item.
  setReturnFocus(triggerFocusOf(setup_.trigger));
  QQuickWindow* window = setup_.trigger ? setup_.trigger->window() : nullptr;
  window_ = window;
  // The size and the trigger's box at opening are kept: place() computes from them and
  // checkAfterResize() compares with them.
  if (window) {
    openedWindow_ = window->size();
    openedTrigger_ = triggerRect();
    window->installEventFilter(this);
  }
  place();
}

PopoverRequest::~PopoverRequest() {
  if (window_) window_->removeEventFilter(this);
}

QQuickWindow* PopoverRequest::window() const { return static_cast<QQuickWindow*>(window_.data()); }

QRectF PopoverRequest::triggerRect() const {
  QQuickItem* trigger = setup_.trigger;
  if (!trigger) return {};
  return trigger->mapRectToScene(QRectF(0, 0, trigger->width(), trigger->height()));
}

void PopoverRequest::place() {
  placement_ = placePopover(openedTrigger_, openedWindow_, setup_.width, setup_.alignment);
  emit placementChanged();
}

void PopoverRequest::setPanel(QQuickItem* panel) {
  if (panel == panel_) return;
  panel_ = panel;
  emit panelChanged();
}

QQuickItem* PopoverRequest::createContent(QQuickItem* parent) {
  QQuickItem* item = setup_.content.create(contextFor(parent), parent);
  // A focus scope takes the focus for what it holds; any other view picks its own focused item.
  if (item && item->flags().testFlag(QQuickItem::ItemIsFocusScope)) item->setFocus(true);
  return item;
}

bool PopoverRequest::tabLeaves(QQuickItem* item, bool forward) const {
  QList<QQuickItem*> focusable;
  collectFocusable(panel_, focusable);
  if (focusable.isEmpty()) return true;
  // With three focusable items, Tab leaves from index 2 and Shift+Tab from index 0. Focus outside
  // the listed items gives -1, which counts as leaving backwards but not forwards.
  const int at = positionIn(focusable, item);
  if (forward) return at == focusable.size() - 1;
  return at <= 0;
}

void PopoverRequest::focusLeft() { close(std::nullopt, false); }

void PopoverRequest::shown() {
  // The popup machinery filters the window's presses too once a popup is open; installed again,
  // this request sees them first.
  if (window_) window_->installEventFilter(this);
}

void PopoverRequest::tabbedOut(bool forward) {
  QQuickItem* trigger = setup_.trigger;
  QQuickItem* next = forward && trigger ? trigger->nextItemInFocusChain(true) : triggerFocusOf(trigger);
  // Closing without restoring the focus keeps finish() from pulling it back to the trigger after
  // the line below has moved it on.
  close(std::nullopt, false);
  if (canTakeFocus(next)) next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool PopoverRequest::eventFilter(QObject* watched, QEvent* event) {
  // Once the request is closing, events pass untouched, so a second press can't record the trigger
  // again.
  if (watched != window_ || closing()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin: {
      const auto* pointer = static_cast<QPointerEvent*>(event);
      if (pointer->points().isEmpty()) break;
      const QPointF at = pointer->points().first().position();
      if (panel_ && panel_->contains(panel_->mapFromScene(at))) break;
      if (QQuickItem* trigger = setup_.trigger; trigger && trigger->contains(trigger->mapFromScene(at))) {
        // The same click may ask for the popover again; the record lets showAnchoredPopover() turn
        // that down.
        guard_.record(trigger);
      }
      // The press goes on to whatever lies beneath.
      close(std::nullopt, false);
      break;
    }
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
      if (!tab || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) break;
      // Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift held; both count as
      // backwards.
      const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
      QQuickItem* focus = window_ ? window()->activeFocusItem() : nullptr;
      const bool inside = panel_ && focus && (focus == panel_ || panel_->isAncestorOf(focus));
      if (inside && tabLeaves(focus, forward)) {
        tabbedOut(forward);
        return true;
      }
      break;
    }
    case QEvent::Resize:
      // The flag folds a burst of resize events into a single check.
      if (!checkPending_ && window_) {
        checkPending_ = true;
        // After the next frame: anchors and layouts have settled by then.
        connect(window(), &QQuickWindow::afterAnimating, this, &PopoverRequest::checkAfterResize,
                Qt::SingleShotConnection);
        // Asks for a frame, since afterAnimating comes only when one is rendered.
        window()->update();
      }
      break;
    default:
      break;
  }
  return false;
}

void PopoverRequest::checkAfterResize() {
  checkPending_ = false;
  QQuickItem* trigger = setup_.trigger;
  // The comparison is with the state at opening, so a window that grew and shrank back before the
  // frame keeps its popover.
  const bool holds = trigger && window_ && trigger->window() == window_ && window()->size() == openedWindow_ &&
                     triggerRect() == openedTrigger_;
  if (!holds) close(std::nullopt);
}

RowActionsRequest::RowActionsRequest(Kind kind, bool desktop, RowActionsModel* model, QObject* parent)
    : OverlayRequest(kind, desktop, parent), model_(model) {
  // The request owns the model, so it lasts as long as the surface bindings that read it through
  // the request.
  model_->setParent(this);
}

qreal RowActionsRequest::menuX(qreal overlayWidth, qreal menuWidth) const {
  return menuLeft(anchor_, overlayWidth, menuWidth);
}

void RowActionsRequest::choose(RowActionsModel* model, int row) {
  if (closing() || !model) return;
  const RowAction* action = model->actionAt(row);
  if (!action) return;
  // The entry is copied, not run: the presenter reads it through chosen() after the surface has
  // closed. A row without an action returned above and leaves the menu open.
  chosen_ = *action;
  close(std::nullopt);
}

}  // namespace ravok::design
