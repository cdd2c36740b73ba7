#pragma once
// Where the pictures of an active call go: one fills the stage, the others float as a stack of
// small tiles in a corner that the user may drag to another corner. The call screen keeps the
// wished stage picture and the corner and asks these functions on every build.
// Pure functions; any thread. Sizes and distances are logical pixels.

#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace ravok::calls {

enum class CallPicture { theirFace, theirScreen, yourFace, yourScreen };

struct CallPictureLayout {
  std::optional<CallPicture> stage;
  QList<CallPicture> tiles;
  bool operator==(const CallPictureLayout&) const = default;
};

enum class CallStackCorner { topLeft, topRight, bottomLeft, bottomRight };

struct CornerStackAnchor {
  std::optional<double> left;
  std::optional<double> right;
  std::optional<double> top;
  std::optional<double> bottom;

  // The stack's rectangle in an area of `area`.
  QRectF resolve(const QSizeF& stack, const QSizeF& area) const;
  bool operator==(const CornerStackAnchor&) const = default;
};

// Own screen previews are always shown on the desktop (`ownScreenShown`).
CallPictureLayout callPictureLayout(std::optional<CallPicture> wished, bool theirFaceLive, bool theirScreenLive,
                                    bool ownScreenShown, bool yourFaceLive, bool yourScreenLive);

// The tile's size, or none for no picture. The desktop passes wide = true (its only size).
std::optional<QSizeF> callCornerTileSize(std::optional<CallPicture> picture, bool wide);
QSizeF callCornerStackSize(const QList<CallPicture>& tiles, bool wide);
// The desktop never docks the stack in a trailing column.
inline bool callTrailingColumn() { return false; }
CornerStackAnchor callCornerStackAnchor(CallStackCorner corner, const QMarginsF& safeArea, bool trailingColumn);
// The corner whose quarter holds the stack's centre; a centre on a middle line counts as right or
// bottom.
CallStackCorner callNearestCorner(const QRectF& stack, const QSizeF& area);

}  // namespace ravok::calls
