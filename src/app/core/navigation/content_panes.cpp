/*
 * Pane addresses map to (kind, id) pairs; each item keeps its own entry current and withdraws it
 * when destroyed. Both setters and completion go through update, which waits until QML has set the
 * initial properties, so a half-built pane is not recorded.
 */
#include "core/navigation/content_panes.h"

namespace ravok::navigation {

void ContentPanes::record(const void* pane, PaneKind kind, const QString& id) {
  const auto entry = std::make_pair(kind, id);
  const auto it = panes_.constFind(pane);
  if (it != panes_.constEnd() && *it == entry) return;
  panes_.insert(pane, entry);
  emit changed();
}

void ContentPanes::remove(const void* pane) {
  if (panes_.remove(pane) > 0) emit changed();
}

bool ContentPanes::shows(PaneKind kind, const QString& id) const {
  for (const auto& entry : panes_) {
    if (entry.first == kind && entry.second == id) return true;
  }
  return false;
}

ShownInContentPane::ShownInContentPane(QQuickItem* parent) : QQuickItem(parent) {}

ShownInContentPane::~ShownInContentPane() {
  // The entry must go now: a later item could be created at the same address.
  if (ContentPanes* panes = registry()) panes->remove(this);
}

void ShownInContentPane::setPaneId(const QString& id) {
  if (id == paneId_) return;
  paneId_ = id;
  emit paneIdChanged();
  update();
}

void ShownInContentPane::setKind(Kind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  emit kindChanged();
  update();
}

void ShownInContentPane::componentComplete() {
  QQuickItem::componentComplete();
  complete_ = true;
  update();
}

void ShownInContentPane::update() {
  if (!complete_) return;
  if (ContentPanes* panes = registry())
    panes->record(this, kind_ == Channel ? PaneKind::channel : PaneKind::conversation, paneId_);
}

ContentPanes* ShownInContentPane::registry() const {
  // A given registry that has since been destroyed reads as null here, and the app's own is used
  // instead.
  return registry_ ? registry_.data() : QmlSingleton<ContentPanes>::instance();
}

}  // namespace ravok::navigation
