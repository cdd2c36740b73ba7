/*
 * Splits the live pictures of a call between one stage and a stack of tiles, then works out that
 * stack's size and place. The list of tiles from the layout feeds the size; the corner and the
 * safe area give an anchor, which becomes a rectangle once the stack's size and the area are
 * known. The way back, from a dragged rectangle to a corner, uses the rectangle's centre. Nothing
 * is kept between calls, so the caller holds the wished picture and the corner.
 */
#include "core/calls/call_corner_layout.h"

#include <algorithm>

namespace ravok::calls {

namespace {
constexpr double edgeGap = 16;
constexpr double bottomGap = 120;
constexpr double tileGap = 12;
}  // namespace

CallPictureLayout callPictureLayout(std::optional<CallPicture> wished, bool theirFaceLive, bool theirScreenLive,
                                    bool ownScreenShown, bool yourFaceLive, bool yourScreenLive) {
  // The order of appending is the order of the tiles: their pictures before yours, and on each
  // side the screen before the face.
  QList<CallPicture> available;
  if (theirScreenLive) available.append(CallPicture::theirScreen);
  if (theirFaceLive) available.append(CallPicture::theirFace);
  if (yourScreenLive && ownScreenShown) available.append(CallPicture::yourScreen);
  if (yourFaceLive) available.append(CallPicture::yourFace);

  CallPictureLayout layout;
  if (wished && available.contains(*wished)) {
    // A wish counts only while its picture is available; otherwise the choice falls through to
    // their screen, then their face. Your own pictures reach the stage only by a wish, so with
    // just your face live the stage stays empty and your face is a tile.
    layout.stage = wished;
  } else if (theirScreenLive) {
    layout.stage = CallPicture::theirScreen;
  } else if (theirFaceLive) {
    layout.stage = CallPicture::theirFace;
  }
  for (const CallPicture picture : available) {
    // An empty stage compares unequal to every picture, so all of them become tiles then.
    if (picture != layout.stage) layout.tiles.append(picture);
  }
  return layout;
}

std::optional<QSizeF> callCornerTileSize(std::optional<CallPicture> picture, bool wide) {
  Q_UNUSED(wide);  // the desktop is always wide
  if (!picture) return std::nullopt;
  switch (*picture) {
    case CallPicture::theirScreen:
    case CallPicture::yourScreen:
      return QSizeF(128, 80);
    case CallPicture::theirFace:
    case CallPicture::yourFace:
      return QSizeF(256, 144);
  }
  return std::nullopt;
}

QSizeF callCornerStackSize(const QList<CallPicture>& tiles, bool wide) {
  if (tiles.isEmpty()) return QSizeF(0, 0);
  double width = 0;
  // Gaps lie only between tiles. A screen over a face gives 12 + 80 + 144 = 236 high and 256 wide,
  // the widest tile.
  double height = tileGap * double(tiles.size() - 1);
  for (const CallPicture tile : tiles) {
    // The dereference relies on every CallPicture value having a size; a new value needs its own
    // case in callCornerTileSize.
    const QSizeF size = *callCornerTileSize(tile, wide);
    width = std::max(width, size.width());
    height += size.height();
  }
  return QSizeF(width, height);
}

CornerStackAnchor callCornerStackAnchor(CallStackCorner corner, const QMarginsF& safeArea, bool trailingColumn) {
  Q_UNUSED(trailingColumn);  // never set on the desktop
  // Exactly one horizontal and one vertical side get set, which is what resolve() expects.
  CornerStackAnchor anchor;
  const bool left = corner == CallStackCorner::topLeft || corner == CallStackCorner::bottomLeft;
  const bool top = corner == CallStackCorner::topLeft || corner == CallStackCorner::topRight;
  if (left) {
    anchor.left = safeArea.left() + edgeGap;
  } else {
    anchor.right = safeArea.right() + edgeGap;
  }
  if (top) {
    anchor.top = safeArea.top() + edgeGap;
  } else {
    anchor.bottom = safeArea.bottom() + bottomGap;
  }
  return anchor;
}

QRectF CornerStackAnchor::resolve(const QSizeF& stack, const QSizeF& area) const {
  // Left and top win when set; otherwise the distance is measured back from the far edge. In an
  // area 1000 wide, a stack 256 wide with right = 16 starts at x = 728.
  const double x = left ? *left : area.width() - right.value_or(0) - stack.width();
  const double y = top ? *top : area.height() - bottom.value_or(0) - stack.height();
  return QRectF(QPointF(x, y), stack);
}

CallStackCorner callNearestCorner(const QRectF& stack, const QSizeF& area) {
  const QPointF centre = stack.center();
  const bool left = centre.x() < area.width() / 2;
  const bool top = centre.y() < area.height() / 2;
  if (top) return left ? CallStackCorner::topLeft : CallStackCorner::topRight;
  return left ? CallStackCorner::bottomLeft : CallStackCorner::bottomRight;
}

}  // namespace ravok::calls
