#pragma once
// The rules of the app's one list row, as pure functions its view binds to: the size table of the
// two densities (with and without a second line), the title weight that the three-state `unread`
// gives, when the hover strip shows, and which verbs a list offers in it. Also the bulk
// toolbar's height and how many verbs it shows.
//
// Pure; any thread.

#include <QList>
#include <QMarginsF>
#include <QString>
#include <optional>

#include "shared/design/tokens/design_text.h"
#include "shared/design/widgets/row_actions.h"

namespace ravok::design {

struct RowMetrics {
  qreal minHeight = 0;
  QMarginsF insets;
  TextStyle title;
  TextStyle subtitle;
  // Between the leading element and the text column.
  qreal gap = 0;
  // Where the divider starts, from the left edge.
  qreal dividerStart = 0;
  // Whether hovering can show the verb strip at all.
  bool hoverActions = false;
};

// The size table; a given `minHeight` replaces the height of all four cases, given `insets` the
// default insets.
RowMetrics rowMetricsOf(bool dense, bool hasSubtitle, std::optional<qreal> minHeight = std::nullopt,
                        std::optional<QMarginsF> insets = std::nullopt);

// The title's style: weight 500 when unread, 400 when read, the style's own weight when the row
// has no notion of unread.
TextStyle rowTitleStyleOf(bool dense, std::optional<bool> unread);
// Whether the subtitle is drawn in `ink` (unread) rather than `inkSoft`.
bool rowSubtitleInInk(std::optional<bool> unread);

enum class PointerKind { mouse, touchpad, touch, stylus, other };
// Only mouse and touchpad pointers hover; touch gets the long-press menu instead.
bool pointerHovers(PointerKind kind);
// The strip shows while a hovering pointer is over a dense row that has hover verbs.
bool rowHoverStripShown(bool hovering, bool dense, bool hasHoverActions);

// The first two actions that are not destructive.
QList<RowAction> hoverVerbsOf(const QList<RowAction>& actions);

inline constexpr int kHoverGlyphsShown = 2;

inline qreal bulkToolbarHeight(bool compact) { return compact ? 48 : 56; }
inline constexpr int kBulkVerbsShown = 3;

}  // namespace ravok::design
