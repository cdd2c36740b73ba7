/*
 * Merges roster, live presence, remote shares and the user's own state into tiles, cuts them into
 * pages and computes the grid for a page. buildRoomTiles starts from the roster, so someone
 * present in the live room but missing there gets no tile. roomGridFit tries column counts through
 * cellSize, lets the rule's bias pick one, and uses the rule's fallback when none gives wide
 * enough tiles. Sizes are in the unit of the given area, and the gap lies only between tiles, not
 * around them.
 */
#include "features/voice/room_tiles.h"

#include <algorithm>
#include <cmath>

#include "core/calls/room_identity.h"

namespace ravok::voice {

namespace {

constexpr double kGap = 10;
constexpr double kMinTileWidth = 128;
constexpr double kNearWidest = 0.85;
constexpr double kCompactColumnWidth = 230;
constexpr double kFloorPitch = kMinTileWidth + kGap;
constexpr double kWidest = 16.0 / 9.0;
constexpr double kScrollTolerance = 0.5;

struct Size {
  double width = 0;
  double height = 0;
};

// Division rounded up: 5 tiles in 2 columns give (5 + 1) / 2 = 3 rows. columns must be at least 1.
int rowsFor(int count, int columns) { return (count + columns - 1) / columns; }

// Shares out the area less its gaps, then bounds the shape: a cell too wide keeps its height, one
// too narrow keeps its width, and one in between fills its share. With wide(), 2 tiles in 1000 by
// 600 give about 524 by 295 in one column and 495 by 278 in two.
Size cellSize(const RoomGridRule& rule, int count, int columns, double height, double width) {
  const int rows = rowsFor(count, columns);
  const double cellW = (width - (columns - 1) * kGap) / columns;
  const double cellH = (height - (rows - 1) * kGap) / rows;
  // When the gaps use up the area the size is zero, which fails the minimum width test in
  // roomGridFit.
  if (cellW <= 0 || cellH <= 0) return {};
  const double ratio = cellW / cellH;
  if (ratio > kWidest) return {cellH * kWidest, cellH};
  if (ratio >= rule.minAspect) return {cellW, cellH};
  return {cellW, cellW / rule.minAspect};
}

}  // namespace

QString RoomTile::labelIn(const l10n::AppLocalizations& texts) const {
  const QString name = nameIn(texts);
  return isSelf ? texts.text("voiceTileLabelSelf").arg(name) : name;
}

RoomTilePictureKind RoomTile::pictureKind(bool showsShares, bool focused, bool hasCameraTrack) const {
  const bool camera = isCameraOn && hasCameraTrack;
  if (showsPlacard) return RoomTilePictureKind::placard;
  // On a focused tile a working camera takes the place of the share; unfocused, the share comes
  // first.
  if (isSharing && showsShares && (!focused || !camera)) return RoomTilePictureKind::share;
  if (camera) return RoomTilePictureKind::camera;
  return RoomTilePictureKind::avatar;
}

QList<RoomTile> buildRoomTiles(const RoomTileInputs& in) {
  QList<RoomTile> tiles;
  tiles.reserve(in.occupants.size());
  for (const sync::VoiceOccupant& occupant : in.occupants) {
    RoomTile tile;
    tile.occupant = occupant;
    tile.isSelf = in.selfUserId && *in.selfUserId == occupant.userId;
    tile.isSharing = in.outside && occupant.isSharing;
    // The user's own tile takes mute, camera and share from local state and only speaking from
    // presence. The local tracks are copied only while their source is on, so a leftover track is
    // not drawn.
    if (tile.isSelf) {
      tile.isSharing = tile.isSharing || in.ownShareRunning;
      tile.showsPlacard = in.placardMode && in.ownShareRunning;
      if (in.ownShareRunning) tile.shareTrack = in.localShareTrack;
      tile.isCameraOn = in.ownCameraOn;
      if (in.ownCameraOn) {
        tile.cameraTrack = in.localCameraTrack;
        tile.cameraFacing = in.ownCameraFacing;
      }
      tile.isMuted = in.ownMuted;
      tile.isDeafened = in.ownDeafened;
      tile.isSpeaking = in.presence.selfSpeaking;
    } else {
      const auto share = std::find_if(in.remoteShares.begin(), in.remoteShares.end(),
                                      [&](const calls::RemoteShare& s) { return s.userId() == occupant.userId; });
      const std::optional<calls::RoomParticipant> participant = in.presence.byUserId(occupant.userId);
      // A live remote share marks the tile as sharing even when the roster's flag is unset or
      // ignored.
      if (share != in.remoteShares.end()) {
        tile.isSharing = true;
        tile.shareTrack = share->track;
        tile.shareIdentity = share->identity;
        tile.shareHasSound = share->soundOn;
        tile.isShareMuted = share->paused;
        // Both sides must be known and positive, which also avoids a division by zero; otherwise
        // the aspect stays unset.
        if (share->width && share->height && *share->width > 0 && *share->height > 0) {
          tile.shareAspect = double(*share->width) / double(*share->height);
        }
      }
      // An occupant without a participant in the live room keeps the defaults: unmuted, silent and
      // without camera.
      if (participant) {
        tile.isMuted = participant->muted;
        tile.isDeafened = participant->deafened;
        tile.isCameraOn = participant->cameraOn;
        tile.cameraTrack = participant->cameraTrack;
        tile.participantIdentity = participant->identity;
        tile.isSpeaking = participant->speaking && !occupant.serverMuted;
      }
      tile.isMutedForMe = in.mutedForMe.contains(occupant.userId);
    }
    tiles.append(std::move(tile));
  }
  return tiles;
}

bool anyoneSharingInRoom(const QList<RoomTile>& tiles) {
  return std::any_of(tiles.begin(), tiles.end(), [](const RoomTile& t) { return t.isSharing; });
}

QList<RoomTile> roomPage(const QList<RoomTile>& tiles, int page) {
  // Widened before multiplying, so a large page number cannot overflow int. Page 2 of 40 tiles
  // starts at 32 and holds the last 8.
  const qsizetype from = qsizetype(kRoomPageSize) * page;
  if (page < 0 || from >= tiles.size()) return {};
  return tiles.mid(from, std::min<qsizetype>(kRoomPageSize, tiles.size() - from));
}

int roomPageCount(int tiles) { return tiles <= 0 ? 1 : (tiles + kRoomPageSize - 1) / kRoomPageSize; }

RoomGridRule RoomGridRule::wide() {
  return RoomGridRule{kWidest, RoomGridBias::mostColumns, RoomGridFallback::floorColumns, 720.0};
}

RoomGridRule RoomGridRule::compact() {
  return RoomGridRule{0.75, RoomGridBias::mostArea, RoomGridFallback::compactColumns, std::nullopt};
}

double RoomGridFit::avatarSize() const { return roomTileAvatarSize(std::min(tileWidth, tileHeight)); }

int roomGridColumns(double width) {
  if (width <= 0) return 2;
  // A width of 1000 gives 4 columns. At 240 the clamp gives 2, but 120 each is below the minimum
  // tile width, so the loop steps down to 1.
  int k = std::clamp(int(std::floor(width / kCompactColumnWidth)), 2, 4);
  while (k > 1 && width / k < kMinTileWidth) --k;
  return k;
}

double roomTileAvatarSize(double side) { return std::clamp(std::round(side / 3.0), 32.0, 112.0); }

// Height comes before width, and both are doubles, so swapped arguments compile without notice. A
// count of zero is laid out as one tile.
RoomGridFit roomGridFit(const RoomGridRule& rule, int count, double height, double width) {
  const int n = std::max(count, 1);
  std::optional<int> picked;
  if (rule.bias == RoomGridBias::mostArea) {
    double best = -1;
    for (int c = 1; c <= n; ++c) {
      const Size size = cellSize(rule, n, c, height, width);
      if (size.width < kMinTileWidth) continue;
      const double area = size.width * size.height;
      // Strictly greater, so on equal areas the fewer columns stay.
      if (area > best) {
        best = area;
        picked = c;
      }
    }
  } else {
    double widest = 0;
    for (int c = 1; c <= n; ++c) widest = std::max(widest, cellSize(rule, n, c, height, width).width);
    // Walks down from the most columns and takes the first that is nearly as wide as the widest.
    // For the 1000 by 600 case the widest is about 524 and the bar about 446, so two columns at
    // 495 win over one.
    for (int c = n; c >= 1; --c) {
      const double w = cellSize(rule, n, c, height, width).width;
      if (w >= kNearWidest * widest && w >= kMinTileWidth) {
        picked = c;
        break;
      }
    }
  }

  const int k = roomGridColumns(width);
  const double compactWidth = (width - (k - 1) * kGap) / k;
  const Size compactCandidate{compactWidth, compactWidth / kWidest};
  if (picked && rule.fallback == RoomGridFallback::compactColumns) {
    const double pickedHeight = cellSize(rule, n, *picked, height, width).height;
    // Drops a fit squeezed flatter than the compact tile, provided one compact tile fits the
    // height. With compact(), 12 tiles in 400 by 600 pick 2 columns about 92 high; the candidate
    // is about 110 high, so it wins and the grid scrolls.
    if (pickedHeight < compactCandidate.height && compactCandidate.height <= height) picked.reset();
  }

  int columns = 1;
  Size size;
  if (picked) {
    columns = *picked;
    size = cellSize(rule, n, columns, height, width);
  } else if (rule.fallback == RoomGridFallback::compactColumns) {
    columns = std::clamp(k, 1, n);
    size = compactCandidate;
  } else {
    // One gap is added to the width because n tiles have n - 1 gaps: 404 gives 414 / 138 = 3
    // columns, exactly 3 * 128 + 20. In a narrower area than one tile, the minimum width still
    // holds.
    columns = std::clamp(int(std::floor((width + kGap) / kFloorPitch)), 1, n);
    size.width = std::max((width - (columns - 1) * kGap) / columns, kMinTileWidth);
    size.height = size.width / kWidest;
  }
  if (rule.maxTileWidth && size.width > *rule.maxTileWidth) {
    // The height is scaled first, while size.width still holds the old width; the other order
    // would lose the ratio.
    size.height = size.height * *rule.maxTileWidth / size.width;
    size.width = *rule.maxTileWidth;
  }

  RoomGridFit fit;
  fit.columns = columns;
  fit.tileWidth = std::floor(size.width);
  // Fixed 16:9 tiles derive their height from the rounded-down width to keep the ratio exact; a
  // free shape rounds its own height down.
  fit.tileHeight = picked && rule.minAspect != kWidest ? std::floor(size.height) : fit.tileWidth / kWidest;
  const int rows = rowsFor(n, columns);
  const double total = rows * fit.tileHeight + (rows - 1) * kGap;
  // The half unit of tolerance keeps rounding errors from making a fitting grid scroll.
  fit.scrolls = total > height + kScrollTolerance;
  return fit;
}

}  // namespace ravok::voice
