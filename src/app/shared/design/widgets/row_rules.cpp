/*
 * Answers the look and the verbs of a list row from plain arguments, with nothing stored between
 * calls. The dense flag picks one of two sets of sizes and text styles, and unread, when given,
 * sets the title's weight.
 */
#include "shared/design/widgets/row_rules.h"

namespace ravok::design {

RowMetrics rowMetricsOf(bool dense, bool hasSubtitle, std::optional<qreal> minHeight, std::optional<QMarginsF> insets) {
  RowMetrics metrics;
  if (dense) {
    metrics.minHeight = hasSubtitle ? 48 : 32;
    metrics.insets = QMarginsF(16, 4, 16, 4);
    metrics.title = DesignText::bodyDense;
    metrics.subtitle = DesignText::caption;
    metrics.gap = 10;
    metrics.dividerStart = 52;
    metrics.hoverActions = true;
  } else {
    metrics.minHeight = hasSubtitle ? 72 : 56;
    metrics.insets = QMarginsF(16, 8, 12, 8);
    metrics.title = DesignText::titleSoft;
    metrics.subtitle = DesignText::bodyDense;
    metrics.gap = 12;
    metrics.dividerStart = 68;
    metrics.hoverActions = false;
  }
  // Overrides come last, so a given height beats the table: a dense row with a subtitle and
  // minHeight 40 gets 40, not 48.
  if (minHeight) metrics.minHeight = *minHeight;
  if (insets) metrics.insets = *insets;
  return metrics;
}

TextStyle rowTitleStyleOf(bool dense, std::optional<bool> unread) {
  const TextStyle base = dense ? DesignText::bodyDense : DesignText::titleSoft;
  if (!unread) return base;
  return *unread ? DesignText::atMedium(base) : DesignText::atRegular(base);
}

bool rowSubtitleInInk(std::optional<bool> unread) { return unread.value_or(false); }

bool pointerHovers(PointerKind kind) { return kind == PointerKind::mouse || kind == PointerKind::touchpad; }

bool rowHoverStripShown(bool hovering, bool dense, bool hasHoverActions) {
  return hovering && dense && hasHoverActions;
}

QList<RowAction> hoverVerbsOf(const QList<RowAction>& actions) {
  QList<RowAction> verbs;
  for (const RowAction& action : actions) {
    // List order is kept and destructive verbs don't use up a place: Reply, Delete (destructive),
    // Copy, Pin gives Reply and Copy.
    if (verbs.size() == kHoverGlyphsShown) break;
    if (!action.destructive) verbs << action;
  }
  return verbs;
}

}  // namespace ravok::design
