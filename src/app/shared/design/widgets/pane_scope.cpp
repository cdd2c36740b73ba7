#include "shared/design/widgets/pane_scope.h"

#include "shared/design/widgets/focus_rules.h"
#include "shared/design/widgets/pane_rules.h"

namespace ravok::design {

PaneScope::~PaneScope() {
  // QQuickItem's destructor unparents the children, whose followers then look for their scope
  // again; by then this object is a plain QQuickItem, and a QPointer to it must not be read as a
  // PaneScope. Detached now, they meet no scope of theirs there.
  for (PaneScopeAttached* follower : std::exchange(followers_, {})) follower->scopeGoing();
}

void PaneScope::setContextPane(QObject* pane) {
  if (pane == contextPane_) return;
  contextPane_ = pane;
  emit contextPaneChanged();
}

PaneScope* PaneScope::above(const QQuickItem* item) {
  for (QQuickItem* at = item ? item->parentItem() : nullptr; at; at = at->parentItem()) {
    if (auto* scope = qobject_cast<PaneScope*>(at)) return scope;
  }
  return nullptr;
}

PaneScope* PaneScope::owning(const QQuickItem* list) {
  for (QQuickItem* at = list ? list->parentItem() : nullptr; at; at = at->parentItem()) {
    if (isEditableText(at)) return nullptr;
    if (auto* scope = qobject_cast<PaneScope*>(at)) return scope;
  }
  return nullptr;
}

bool PaneScope::scrollsTextField(const QQuickItem* list) {
  const auto* content = list ? list->property("contentItem").value<QQuickItem*>() : nullptr;
  if (!content) return false;
  for (const QQuickItem* child : content->childItems()) {
    if (isEditableText(child)) return true;
  }
  return false;
}

std::optional<bool> PaneScope::contentAbove(const QQuickItem* list) {
  // ListView.Horizontal is 1 (Qt::Horizontal); a plain Flickable only counts when it moves vertically.
  if (list->property("orientation").isValid() && list->property("orientation").toInt() == Qt::Horizontal) {
    return std::nullopt;
  }
  const qreal fromTop =
      list->property("contentY").toReal() - list->property("originY").toReal() + list->property("topMargin").toReal();
  const qreal extent = list->property("contentHeight").toReal() + list->property("topMargin").toReal() +
                       list->property("bottomMargin").toReal() - list->height();
  // ListView.BottomToTop: a thread whose newest message sits at the bottom scrolls upward.
  const bool upward = list->property("verticalLayoutDirection").toInt() == 1;
  if (upward) return headerRaisedFor(ScrollAxis::up, extent - fromTop, 0, extent);
  return headerRaisedFor(ScrollAxis::down, fromTop, 0, extent);
}

PaneScopeAttached::PaneScopeAttached(QObject* owner) : QObject(owner), item_(qobject_cast<QQuickItem*>(owner)) {
  if (!item_) return;
  connect(item_, &QQuickItem::parentChanged, this, &PaneScopeAttached::follow);
  // The tree above is complete once the creating component has finished.
  QMetaObject::invokeMethod(this, &PaneScopeAttached::follow, Qt::QueuedConnection);
}

PaneScopeAttached::~PaneScopeAttached() {
  if (scope_) scope_->removeFollower(this);
}

void PaneScopeAttached::setTracks(bool tracks) {
  if (tracks == tracks_) return;
  tracks_ = tracks;
  QObject::disconnect(moveConnection_);
  if (tracks_ && item_ && item_->metaObject()->indexOfSignal("contentYChanged()") >= 0) {
    moveConnection_ = connect(item_, SIGNAL(contentYChanged()), this, SLOT(listMoved()));
  }
  emit tracksChanged();
}

void PaneScopeAttached::listMoved() {
  if (!item_ || PaneScope::scrollsTextField(item_)) return;
  PaneScope* scope = PaneScope::owning(item_);
  const std::optional<bool> above = PaneScope::contentAbove(item_);
  if (scope && above) scope->report(item_, *above);
}

bool PaneScopeAttached::raised() { return raised_; }

QObject* PaneScopeAttached::contextPane() {
  // Walked afresh: a heading asks while it is being completed, before the queued follow.
  for (PaneScope* scope = PaneScope::above(item_); scope; scope = PaneScope::above(scope)) {
    if (scope->contextPane()) return scope->contextPane();
  }
  return nullptr;
}

void PaneScopeAttached::follow() {
  resolved_ = true;
  PaneScope* scope = PaneScope::above(item_);
  if (scope == scope_) return;
  QObject::disconnect(scopeConnection_);
  if (scope_) scope_->removeFollower(this);
  scope_ = scope;
  if (scope_) scope_->addFollower(this);
  // A header under another scope starts flat; it rises with that scope's next scroll.
  const bool wasRaised = raised_;
  raised_ = false;
  if (scope_) scopeConnection_ = connect(scope_, &PaneScope::scrolled, this, &PaneScopeAttached::scopeScrolled);
  if (wasRaised) emit raisedChanged();
  emit scopeChanged();
}

void PaneScopeAttached::scopeGoing() {
  QObject::disconnect(scopeConnection_);
  scope_ = nullptr;
  if (!raised_) return;
  raised_ = false;
  emit raisedChanged();
}

void PaneScopeAttached::scopeScrolled(QQuickItem*, bool contentAbove) {
  if (contentAbove == raised_) return;
  raised_ = contentAbove;
  emit raisedChanged();
}

}  // namespace ravok::design
