/*
 * Keeps the selected strings twice, as a set for lookup and as a list in the order they were
 * added, so an edit must change both. The anchor is the last toggled item, from which a shift
 * click extends.
 */
#include "shared/design/widgets/selection_controller.h"

namespace ravok::design {

void SelectionController::setLimit(int limit) {
  const std::optional<int> given = limit < 0 ? std::nullopt : std::optional<int>(limit);
  // A lowered limit doesn't trim what is already selected.
  if (given == limit_) return;
  limit_ = given;
  emit changed();
}

bool SelectionController::add(const QString& item) {
  if (members_.contains(item)) return false;
  members_.insert(item);
  order_.append(item);
  return true;
}

void SelectionController::toggle(const QString& item) {
  if (members_.contains(item)) {
    members_.remove(item);
    order_.removeOne(item);
  } else if (atLimit()) {
    return;
  } else {
    add(item);
  }
  // Deselecting moves the anchor too, but a toggle refused by the limit leaves it where it was.
  anchor_ = item;
  emit changed();
}

void SelectionController::clear() {
  if (order_.isEmpty() && !anchor_) return;
  order_.clear();
  members_.clear();
  anchor_.reset();
  emit changed();
}

void SelectionController::selectAll(const QStringList& items) {
  bool added = false;
  for (const QString& item : items) {
    if (atLimit()) break;
    // add must stand first: the other way round, the || would skip it after the first success.
    added = add(item) || added;
  }
  if (added) emit changed();
}

void SelectionController::extendTo(const QString& item, const QStringList& items) {
  const qsizetype a = items.indexOf(item);
  const qsizetype b = anchor_ ? items.indexOf(*anchor_) : -1;
  if (a < 0 || b < 0) {
    // Without an anchor in these items there is no range, so the click acts as a plain toggle.
    toggle(item);
    return;
  }
  bool added = false;
  // From the clicked item towards the anchor when it lies before it, so that under a limit the
  // items nearest the click are taken first; from the anchor on otherwise.
  for (qsizetype i = std::min(a, b); i <= std::max(a, b) && !atLimit(); ++i) added = add(items[i]) || added;
  if (added) emit changed();
}

bool SelectionController::handleClick(const QString& item, const QStringList& items, bool shift, bool primary) {
  if (shift) {
    extendTo(item, items);
    return true;
  }
  if (primary) {
    toggle(item);
    return true;
  }
  return false;
}

}  // namespace ravok::design
