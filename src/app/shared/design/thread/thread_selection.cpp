/*
 * Keeps a selection as two points, the pressed anchor and the moving end, and works out the rest
 * on demand: the points are put in reading order, cut into a slice per row, and the slices joined
 * for copying. A press has to come first, since a drag without an anchor is ignored. Each change
 * to the points bumps the revision, which makes bound delegates ask for their slices again.
 */
#include "shared/design/thread/thread_selection.h"

namespace ravok::design {

void ThreadSelection::setModel(QAbstractItemModel* model) {
  if (model_ == model) return;
  if (model_) disconnect(model_, nullptr, this, nullptr);
  model_ = model;
  // Role numbers belong to one model, so the cached one is dropped and textOf looks it up again by
  // name.
  role_ = -1;
  if (model_) {
    connect(model_, &QAbstractItemModel::modelReset, this, &ThreadSelection::clear);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &ThreadSelection::clear);
    // Rows inserted above the selection move it; the simplest honest answer is to drop it.
    connect(model_, &QAbstractItemModel::rowsInserted, this, &ThreadSelection::clear);
  }
  clear();
  emit modelChanged();
}

void ThreadSelection::setTextRole(const QString& role) {
  if (textRole_ == role) return;
  textRole_ = role;
  role_ = -1;
  emit modelChanged();
}

void ThreadSelection::setReversed(bool reversed) {
  if (reversed_ == reversed) return;
  reversed_ = reversed;
  emit modelChanged();
  // The same two points now read in the opposite order, so the slices change too.
  bump();
}

void ThreadSelection::press(int row, int offset) {
  anchor_ = TextPoint{row, offset};
  end_ = anchor_;
  bump();
}

void ThreadSelection::drag(int row, int offset) {
  if (!anchor_) return;
  const TextPoint point{row, offset};
  // Pointer moves within one character stop here, sparing the delegates a rebinding.
  if (end_ == point) return;
  end_ = point;
  bump();
}

namespace {
QQuickItem* linkTextIn(QQuickItem* item, const QPointF& scenePoint) {
  for (QQuickItem* child : item->childItems()) {
    if (!child->isVisible()) continue;
    const QPointF at = child->mapFromScene(scenePoint);
    // A clipping child shows nothing outside its bounds, so its subtree is skipped; the children
    // of one that doesn't clip may stick out and are still searched.
    if (!child->contains(at) && child->clip()) continue;
    if (child->property("messageText").toBool() && child->contains(at)) return child;
    if (QQuickItem* found = linkTextIn(child, scenePoint)) return found;
  }
  return nullptr;
}
}  // namespace

void ThreadSelection::dragAt(QQuickItem* list, const QPointF& scenePoint) {
  if (!list || !anchor_) return;
  QVariant content = list->property("contentItem");
  auto* items = content.value<QQuickItem*>();
  if (!items) return;
  for (QQuickItem* delegate : items->childItems()) {
    const QPointF at = delegate->mapFromScene(scenePoint);
    // Half-open, so a point on the border of two touching delegates belongs to just one.
    if (!delegate->isVisible() || at.y() < 0 || at.y() >= delegate->height()) continue;
    QQuickItem* text = linkTextIn(delegate, scenePoint);
    if (!text) return;
    const QPointF inText = text->mapFromScene(scenePoint);
    QVariant offset;
    QMetaObject::invokeMethod(text, "offsetAt", Q_RETURN_ARG(QVariant, offset), Q_ARG(QVariant, inText.x()),
                              Q_ARG(QVariant, inText.y()));
    drag(text->property("row").toInt(), offset.toInt());
    return;
  }
}

void ThreadSelection::clear() {
  if (!anchor_) return;
  anchor_.reset();
  end_.reset();
  bump();
}

bool ThreadSelection::before(const TextPoint& a, const TextPoint& b) const {
  if (a.row != b.row) return reversed_ ? a.row > b.row : a.row < b.row;
  return a.offset < b.offset;
}

// Needs both points set; callers check the anchor, which is set and reset together with the end.
std::pair<TextPoint, TextPoint> ThreadSelection::ordered() const {
  return before(*end_, *anchor_) ? std::pair{*end_, *anchor_} : std::pair{*anchor_, *end_};
}

int ThreadSelection::sliceStart(int row) const {
  if (!anchor_) return -1;
  const auto [first, last] = ordered();
  // Reversed, from row 5 offset 4 to row 3 offset 2: row 5 gives 4 to its length, row 4 its whole
  // text, row 3 gives 0 to 2.
  const bool inside = reversed_ ? (row <= first.row && row >= last.row) : (row >= first.row && row <= last.row);
  if (!inside) return -1;
  return row == first.row ? first.offset : 0;
}

int ThreadSelection::sliceEnd(int row) const {
  if (sliceStart(row) < 0) return -1;
  const auto [first, last] = ordered();
  return row == last.row ? last.offset : static_cast<int>(textOf(row).size());
}

QString ThreadSelection::textOf(int row) const {
  if (!model_) return {};
  auto* self = const_cast<ThreadSelection*>(this);
  if (role_ < 0) self->role_ = model_->roleNames().key(textRole_.toUtf8(), -1);
  if (role_ < 0) return {};
  return model_->data(model_->index(row, 0), role_).toString();
}

QString ThreadSelection::selectedText() const {
  if (!anchor_) return {};
  const auto [first, last] = ordered();
  QStringList parts;
  const int step = reversed_ ? -1 : 1;
  for (int row = first.row;; row += step) {
    const QString text = textOf(row);
    // A row's text can change without clearing the selection, so stored offsets may lie past its
    // end.
    const int start = std::clamp(sliceStart(row), 0, static_cast<int>(text.size()));
    const int end = std::clamp(sliceEnd(row), start, static_cast<int>(text.size()));
    const QString slice = text.mid(start, end - start);
    // Empty slices add no blank line, and a collapsed selection yields no text.
    if (!slice.isEmpty()) parts << slice;
    if (row == last.row) break;
  }
  return parts.join(u'\n');
}

void ThreadSelection::bump() {
  ++revision_;
  emit changed();
}

}  // namespace ravok::design
