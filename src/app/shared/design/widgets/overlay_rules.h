#pragma once
// Where overlays stand and when their buttons arm: the popover's side, left edge and height, the
// row-actions menu's horizontal shift after measuring, the toast's box, the widths of the confirm
// dialog and of the adaptive sheet's dialog, the typed-name arming of a confirmation and the value
// of the name form. The QML overlay layer only binds to these.
//
// Pure functions, any thread. Every clamp keeps its lower bound when the upper one falls below it
// (a window narrower than what a rule asks for), so no placement depends on an unordered clamp.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace ravok::design {

// Which edge of the trigger an anchored popover lines up with.
enum class PopoverAlignment { start, end };

struct PopoverPlacement {
  static constexpr qreal kGap = 4;     // between the trigger and the panel
  static constexpr qreal kMargin = 8;  // between the panel and the window's edges
  static constexpr qreal kMinHeight = 32;
  static constexpr qreal kPreferredRoom = 240;

  qreal left = 0;
  bool below = true;
  qreal maxHeight = 0;
  qreal triggerTop = 0;
  qreal triggerBottom = 0;

  // The panel's top for a panel of `height`: under the trigger, or ending above it.
  qreal top(qreal height) const { return below ? triggerBottom + kGap : triggerTop - kGap - height; }
  bool operator==(const PopoverPlacement&) const = default;
};

// `trigger` in the overlay's coordinates, `bounds` the window's size at the overlay's origin. A
// panel wider than the window less twice the margin pins its left edge at the margin.
PopoverPlacement placePopover(const QRectF& trigger, const QSizeF& bounds, qreal width, PopoverAlignment alignment);

// Left edge of a menu `width` wide opening at `anchor` (a zero-size rectangle at the pointer, or
// the row's box): at the anchor's left edge, or, when it would overflow the overlay's right edge
// and there is room on the left, with its right edge on the anchor's right edge.
qreal menuLeft(const QRectF& anchor, qreal overlayWidth, qreal width);

// The toast's box in a window: 360 wide in the bottom-left corner, 24 from the left and bottom
// edges, on desktop surfaces; the floating margins (15 at the sides, 10 below) on compact ones.
struct ToastBox {
  qreal left = 0;
  qreal right = 0;  // margin from the window's right edge
  qreal bottom = 0;
  qreal width = 0;
  bool operator==(const ToastBox&) const = default;
};
ToastBox toastBoxOf(const QSizeF& window);

// The window's width less 48, at most 440 (never negative).
qreal confirmDialogWidth(qreal windowWidth);
// `maxWidth`, narrower only where the window leaves less room beside the dialog's 40-pixel insets.
qreal adaptiveSheetWidth(qreal windowWidth, qreal maxWidth);

// The confirming button is armed without a typed word, or while the field's text with surrounding
// white space trimmed equals the word exactly (case and accents count).
bool confirmArmed(const std::optional<QString>& typedName, const QString& fieldText);

// What the name form saves: the text trimmed of surrounding white space, or nothing when that is
// empty (the inner spaces stay).
std::optional<QString> nameFormValue(const QString& fieldText);

}  // namespace ravok::design
