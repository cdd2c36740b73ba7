/*
 * Decides how pane headers, the settings split, segmented controls and furniture buttons look and
 * react, from plain values alone. The QML singleton converts its loosely typed arguments and calls
 * these functions, while the pane scope uses the scroll rule to raise headers. No state is shared,
 * so each result depends only on the arguments. List results keep one entry per input, in input
 * order, so callers can match them by index.
 */
#include "shared/design/widgets/pane_rules.h"

#include <cmath>

namespace ravok::design {

qreal paneHeaderHeight(bool compact, bool large, bool hasSubtitle, bool reservesSubtitle) {
  if (compact) return 48;
  return large || hasSubtitle || reservesSubtitle ? 64 : 56;
}

TextStyle paneHeaderTitleStyle(bool compact, bool large) {
  if (compact) return large ? DesignText::headlineSoft : DesignText::atMedium(DesignText::body);
  return large ? DesignText::atMedium(DesignText::display) : DesignText::headlineSoft;
}

qreal paneHeaderStartInset(bool hasLeadingButton, std::optional<qreal> leadingInset) {
  if (hasLeadingButton) return 4;
  return leadingInset.value_or(16);
}

TitleControl paneHeaderTitleControl(bool hasTitleTap, bool hasTitleMenu, bool titleMenuOnTap) {
  if (hasTitleTap) return TitleControl::door;
  if (hasTitleMenu && titleMenuOnTap) return TitleControl::menu;
  return TitleControl::plain;
}

bool paneHeaderShowsChevron(bool hasTitleGlyph, bool hasTitleMenu, bool titleMenuOnTap) {
  return !hasTitleGlyph && hasTitleMenu && titleMenuOnTap;
}

std::optional<bool> headerRaisedFor(ScrollAxis axis, qreal pixels, qreal minExtent, qreal maxExtent) {
  const auto positive = [](qreal distance) { return !std::isnan(distance) && distance > 0; };
  // Sitting exactly at the edge gives false, so the header lies flat there. For an upward list the
  // pane scope passes the extent less the distance from the top as the offset, so the subtraction
  // yields that distance again. The empty result for horizontal lists makes the scope report
  // nothing, leaving the header as it was.
  switch (axis) {
    case ScrollAxis::down:
      return positive(pixels - minExtent);
    case ScrollAxis::up:
      return positive(maxExtent - pixels);
    case ScrollAxis::left:
    case ScrollAxis::right:
      return std::nullopt;
  }
  return std::nullopt;
}

QString knownCategoryId(const QStringList& ids, const QString& id) {
  if (ids.contains(id)) return id;
  // value() returns an empty string on an empty list, where first() would be invalid.
  return ids.value(0);
}

std::optional<QString> splitKeyTarget(SplitKey key, const QStringList& ids, const QString& current) {
  if (ids.isEmpty()) return std::nullopt;
  // An unknown current id counts as the first category, so down then selects the second one. With
  // three ids and the last one current, down computes 3, is capped at 2 and returns the same id.
  const qsizetype at = std::max<qsizetype>(0, ids.indexOf(current));
  switch (key) {
    case SplitKey::down:
      return ids[std::min(at + 1, ids.size() - 1)];
    case SplitKey::up:
      return ids[std::max<qsizetype>(at - 1, 0)];
    case SplitKey::home:
      return ids.first();
    case SplitKey::end:
      return ids.last();
    case SplitKey::other:
      return std::nullopt;
  }
  return std::nullopt;
}

QList<SplitHeading> splitHeadingsOf(const QList<std::optional<QString>>& groups) {
  QList<SplitHeading> headings;
  for (qsizetype i = 0; i < groups.size(); ++i) {
    // Only a change from the previous group starts something, and a leading ungrouped category
    // starts nothing. Groups A, A, none, B give a heading at 4, nothing, a gap of 16 and a heading
    // at 20. A group that returns after another one gets its heading again.
    const bool starts = i == 0 ? groups[i].has_value() : groups[i] != groups[i - 1];
    SplitHeading heading;
    if (starts && groups[i]) {
      heading.kind = SplitHeading::heading;
      heading.group = *groups[i];
      heading.topInset = i == 0 ? 4 : 20;
    } else if (starts) {
      heading.kind = SplitHeading::gap;
      heading.topInset = 16;
    }
    headings << heading;
  }
  return headings;
}

QList<SegmentState> segmentStatesOf(const QList<SegmentInput>& segments, bool readOnly) {
  QList<SegmentState> states;
  qsizetype selected = -1;
  for (qsizetype i = 0; i < segments.size(); ++i) {
    const SegmentInput& in = segments[i];
    SegmentState state;
    // Later matches stay unselected, so duplicate values cannot light two segments. Selection
    // ignores enabled and pending: a struck segment can still be the selected one.
    state.selected = in.matches && selected < 0;
    if (state.selected) selected = i;
    state.tappable = !readOnly && in.enabled && !in.pending;
    state.struck = !in.enabled;
    state.dimmed = !in.enabled || in.pending;
    states << state;
  }
  // This waits for the loop to end because the divider after the selected segment belongs to the
  // next state, which does not exist earlier. With segment 1 of 0 to 2 selected, states 1 and 2
  // are marked; with segment 0 selected, only state 1 is.
  if (selected >= 0) {
    if (selected > 0) states[selected].accentDividerBefore = true;
    if (selected + 1 < states.size()) states[selected + 1].accentDividerBefore = true;
  }
  return states;
}

ToneColors furnitureToneColors(FurnitureTone tone, bool enabled) {
  ToneColors colors;
  switch (tone) {
    case FurnitureTone::plain:
      colors = {"ink", 1, "ink", 0.07, {}, 0};
      break;
    case FurnitureTone::on:
      colors = {"accentInk", 1, "accent", 0.14, "accent", 1};
      break;
    case FurnitureTone::danger:
      colors = {"danger", 1, {}, 0, "danger", 1};
      break;
    case FurnitureTone::caution:
      colors = {"cautionInk", 1, "cautionInk", 0.12, "cautionInk", 1};
      break;
  }
  // Fading multiplies the tone's own alpha, so a ground of 0.14 becomes 0.07 and an absent ground
  // or outline stays at 0.
  if (!enabled) {
    colors.foregroundAlpha *= 0.38;
    colors.groundAlpha *= 0.5;
    colors.outlineAlpha *= 0.45;
  }
  return colors;
}

}  // namespace ravok::design
