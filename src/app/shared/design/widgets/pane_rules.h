#pragma once
// The rules of a pane's furniture as pure functions its views bind to: the pane header's height,
// title style, start inset, title control and raised state; the settings split's known-id rule,
// group headings and key table; the segmented control's per-segment states; the tones of the
// furniture strip's buttons.
//
// Pure; any thread.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "shared/design/tokens/design_text.h"

namespace ravok::design {

// --- Pane header ---

// 48 compact; else 64 with a large title, a subtitle or a reserved subtitle line; else 56.
qreal paneHeaderHeight(bool compact, bool large, bool hasSubtitle, bool reservesSubtitle);
TextStyle paneHeaderTitleStyle(bool compact, bool large);
// 4 beside a leading button (which wins over `leadingInset`), else `leadingInset`, else 16.
qreal paneHeaderStartInset(bool hasLeadingButton, std::optional<qreal> leadingInset);

enum class TitleControl { plain, door, menu };
// A tap on the title runs `onTitleTap` when given, else opens the title menu when it opens on tap.
TitleControl paneHeaderTitleControl(bool hasTitleTap, bool hasTitleMenu, bool titleMenuOnTap);
// The chevron stands in for a missing title glyph when the title menu opens on tap.
bool paneHeaderShowsChevron(bool hasTitleGlyph, bool hasTitleMenu, bool titleMenuOnTap);

enum class ScrollAxis { down, up, left, right };
// Whether a scroll position raises the header: content above the top of a downward list (offset
// past the minimum extent), older content above an upward one (maximum extent past the offset);
// nothing for horizontal lists. A distance that is not a number counts as not positive.
std::optional<bool> headerRaisedFor(ScrollAxis axis, qreal pixels, qreal minExtent, qreal maxExtent);

// --- Settings split ---

// The id itself when a category has it, else the first category's id (empty without categories).
QString knownCategoryId(const QStringList& ids, const QString& id);

enum class SplitKey { down, up, home, end, other };
// The category a key press selects from `current`; nothing when the key is not the list's (passed
// on). No wrap-around: at the ends the current category comes back (the key is still consumed).
std::optional<QString> splitKeyTarget(SplitKey key, const QStringList& ids, const QString& current);

// What stands above each category: nothing, a group heading (4 above the very first, 20 above
// later ones) or, for an ungrouped category after a grouped one, a 16-pixel gap.
struct SplitHeading {
  enum Kind { none, heading, gap };
  Kind kind = none;
  QString group;
  qreal topInset = 0;
  bool operator==(const SplitHeading&) const = default;
};
QList<SplitHeading> splitHeadingsOf(const QList<std::optional<QString>>& groups);

// --- Segmented control ---

struct SegmentInput {
  bool matches = false;  // its value equals the control's selected value
  bool enabled = true;
  bool pending = false;
};
struct SegmentState {
  bool selected = false;  // the first matching option only
  bool tappable = false;
  bool struck = false;
  bool dimmed = false;
  // The divider before this segment touches the selected one (drawn in accent).
  bool accentDividerBefore = false;
  bool operator==(const SegmentState&) const = default;
};
QList<SegmentState> segmentStatesOf(const QList<SegmentInput>& segments, bool readOnly);

// --- Furniture strip ---

enum class FurnitureTone { plain, on, danger, caution };
// A tone's colours as token names and alphas; a disabled button fades its foreground to 38 %, its
// ground to half and its outline to 45 %.
struct ToneColors {
  QString foreground;
  qreal foregroundAlpha = 1;
  QString ground;  // empty: transparent
  qreal groundAlpha = 0;
  QString outline;  // empty: none
  qreal outlineAlpha = 0;
  bool operator==(const ToneColors&) const = default;
};
ToneColors furnitureToneColors(FurnitureTone tone, bool enabled);

}  // namespace ravok::design
