#pragma once
// Where the window was: its last normal bounds and whether it was maximized, stored as a JSON text
// under "window_placement"; and the fit of saved bounds onto the displays present now.
//
// Pure functions, any thread.

#include <QList>
#include <QString>
#include <optional>

#include "core/lifecycle/window_manager.h"

namespace ravok::lifecycle {

inline constexpr double kMinimumWindowWidth = 720;
inline constexpr double kMinimumWindowHeight = 480;

struct WindowPlacement {
  WindowRect bounds;
  bool maximized = false;

  bool operator==(const WindowPlacement&) const = default;

  // {"x":100.0,"y":100.0,"w":720.0,"h":480.0,"max":false}: members in this order, no spaces, every
  // number with a fractional part.
  QString encode() const;
  // Absent, empty or malformed text, any of "x", "y", "w", "h" not a finite number, or a right or
  // bottom edge beyond the finite range: nullopt.
  // Maximized only for the JSON value true.
  static std::optional<WindowPlacement> decode(const std::optional<QString>& text);
  // "WindowPlacement(Rect.fromLTRB(…), maximized: true)", for logs.
  QString toString() const;
};

// The saved bounds raised to the minimum size and moved into the display they overlap most (at
// least 100 × 40; the earlier display on a tie), never shrunk; nullopt when no display qualifies.
std::optional<WindowRect> restoredWindowBounds(const QList<WindowRect>& displays, const WindowRect& saved);

}  // namespace ravok::lifecycle
