/*
 * Gives rectangles their log text and whole-pixel form, and window events their names.
 */
#include "core/lifecycle/window_manager.h"

#include <algorithm>

namespace ravok::lifecycle {

QString WindowRect::toString() const {
  auto edge = [](double v) { return QString::number(v, 'f', 1); };
  return QStringLiteral("Rect.fromLTRB(%1, %2, %3, %4)").arg(edge(left), edge(top), edge(right), edge(bottom));
}

// The size is rounded from the exact width and height, not from rounded edges: left 0.5 and right
// 2 give x 1 and width 2.
QRect WindowRect::toPixels() const {
  static constexpr double largest = (1 << 24) - 1;
  // Clamping comes before rounding, so qRound only sees values that fit an int. Sizes have 0 as
  // their lowest value: left 50 and right 20 make a width of -30, which becomes 0.
  const auto whole = [](double v, double lowest) { return qRound(std::clamp(v, lowest, largest)); };
  return QRect(whole(left, -largest), whole(top, -largest), whole(width(), 0), whole(height(), 0));
}

QString windowEventName(WindowEvent event) {
  switch (event) {
    case WindowEvent::close:
      return QStringLiteral("close");
    case WindowEvent::focus:
      return QStringLiteral("focus");
    case WindowEvent::blur:
      return QStringLiteral("blur");
    case WindowEvent::show:
      return QStringLiteral("show");
    case WindowEvent::hide:
      return QStringLiteral("hide");
    case WindowEvent::minimize:
      return QStringLiteral("minimize");
    case WindowEvent::restore:
      return QStringLiteral("restore");
    case WindowEvent::maximize:
      return QStringLiteral("maximize");
    case WindowEvent::unmaximize:
      return QStringLiteral("unmaximize");
    case WindowEvent::moved:
      return QStringLiteral("moved");
    case WindowEvent::resized:
      return QStringLiteral("resized");
    case WindowEvent::enterFullScreen:
      return QStringLiteral("enter-full-screen");
    case WindowEvent::leaveFullScreen:
      return QStringLiteral("leave-full-screen");
  }
  // Only a value outside the enumerators gets here, and its name is a null string.
  return {};
}

}  // namespace ravok::lifecycle
