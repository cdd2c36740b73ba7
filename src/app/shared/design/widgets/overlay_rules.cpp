/*
 * Works out overlay geometry, button arming and the saved name by plain calculation on window
 * sizes, rectangles and text. Nothing is kept between calls, so the functions can be called in any
 * order. Widths and toast margins never go below zero, however small the window is.
 */
#include "shared/design/widgets/overlay_rules.h"

#include <algorithm>

#include "shared/design/tokens/layout.h"

namespace ravok::design {

namespace {
// std::clamp is undefined when the bounds cross; here the lower bound wins.
qreal clampLowerWins(qreal value, qreal lower, qreal upper) { return std::max(lower, std::min(value, upper)); }
}  // namespace

PopoverPlacement placePopover(const QRectF& trigger, const QSizeF& bounds, qreal width, PopoverAlignment alignment) {
  using P = PopoverPlacement;
  const qreal spaceBelow = bounds.height() - trigger.bottom() - P::kGap - P::kMargin;
  const qreal spaceAbove = trigger.top() - P::kGap - P::kMargin;
  PopoverPlacement placement;
  // Below wins when it has the preferred room or at least as much as above. In a 600-high window a
  // trigger from 400 to 440 leaves 148 below and 388 above, so the panel opens above with a
  // maximum height of 388.
  placement.below = spaceBelow >= P::kPreferredRoom || spaceBelow >= spaceAbove;
  placement.maxHeight = clampLowerWins(placement.below ? spaceBelow : spaceAbove, P::kMinHeight, bounds.height());
  const qreal preferred = alignment == PopoverAlignment::start ? trigger.left() : trigger.right() - width;
  // A 320-wide panel in a 300-wide window gives -28, raised to 0 here; the next clamp then pins
  // the left edge at the margin, 8.
  const qreal rightLimit =
      std::clamp(bounds.width() - P::kMargin - width, qreal(0), std::max(qreal(0), bounds.width()));
  placement.left = clampLowerWins(preferred, P::kMargin, rightLimit);
  placement.triggerTop = trigger.top();
  placement.triggerBottom = trigger.bottom();
  return placement;
}

qreal menuLeft(const QRectF& anchor, qreal overlayWidth, qreal width) {
  if (anchor.left() + width > overlayWidth && anchor.right() >= width) return anchor.right() - width;
  return anchor.left();
}

ToastBox toastBoxOf(const QSizeF& window) {
  ToastBox box;
  if (desktopSurfacesOf(window)) {
    box.left = 24;
    box.bottom = 24;
    // The right margin absorbs the spare width: 616 in a 1000-wide window, leaving 360 for the
    // toast. At 400 wide it stops at 24 and the toast narrows to 352.
    box.right = clampLowerWins(window.width() - 360 - 24, 24, window.width());
  } else {
    box.left = 15;
    box.right = 15;
    box.bottom = 10;
  }
  box.width = std::max(qreal(0), window.width() - box.left - box.right);
  return box;
}

qreal confirmDialogWidth(qreal windowWidth) { return std::clamp(windowWidth - 48, qreal(0), qreal(440)); }

qreal adaptiveSheetWidth(qreal windowWidth, qreal maxWidth) {
  return std::max(qreal(0), std::min(maxWidth, windowWidth - 80));
}

bool confirmArmed(const std::optional<QString>& typedName, const QString& fieldText) {
  return !typedName || fieldText.trimmed() == *typedName;
}

std::optional<QString> nameFormValue(const QString& fieldText) {
  QString trimmed = fieldText.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

}  // namespace ravok::design
