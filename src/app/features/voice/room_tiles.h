#pragma once
// The people of a voice room as tiles: one RoomTile per occupant of the channel, merging the
// presence store's roster, the live room's presence and remote shares and the user's own state;
// the paging of tiles (16 a page); and the grid fit, which decides for a page of tiles how many
// columns to use and how large each tile is inside a given area.
//
// Pure values and functions; any thread.

#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

#include "core/calls/media/media_room.h"
#include "core/calls/room_presence.h"
#include "core/roommedia/device_picks.h"
#include "core/sync/voice_presence.h"
#include "l10n/app_localizations.h"

namespace ravok::voice {

using VideoTrack = std::shared_ptr<calls::media::MediaTrack>;

enum class RoomTilePictureKind { placard, share, camera, avatar };

struct RoomTile {
  sync::VoiceOccupant occupant;
  bool isMutedForMe = false;
  bool isSelf = false;
  VideoTrack shareTrack;
  bool isSharing = false;
  bool shareHasSound = false;
  bool isShareMuted = false;
  bool showsPlacard = false;
  std::optional<double> shareAspect;
  std::optional<QString> shareIdentity;
  bool isMuted = false;
  bool isDeafened = false;
  bool isSpeaking = false;
  bool isCameraOn = false;
  VideoTrack cameraTrack;
  std::optional<roommedia::CameraFacing> cameraFacing;
  std::optional<QString> participantIdentity;

  // The display name, else the username (trimmed, when not blank), else "Someone".
  QString nameIn(const l10n::AppLocalizations& texts) const { return occupant.nameIn(texts); }
  // The name, with " (you)" for oneself.
  QString labelIn(const l10n::AppLocalizations& texts) const;
  // The picture the tile draws; a camera counts only while it is on.
  RoomTilePictureKind pictureKind(bool showsShares, bool focused, bool hasCameraTrack) const;

  bool operator==(const RoomTile&) const = default;
};

struct RoomTileInputs {
  std::optional<roommedia::CameraFacing> ownCameraFacing;
  bool ownCameraOn = false;
  bool ownDeafened = false;
  bool ownMuted = false;
  bool ownShareRunning = false;
  VideoTrack localCameraTrack;
  VideoTrack localShareTrack;
  QSet<QString> mutedForMe;
  QList<sync::VoiceOccupant> occupants;
  // Only where the device does not preview its own share: never on the desktop.
  bool placardMode = false;
  calls::RoomPresence presence;
  QList<calls::RemoteShare> remoteShares;
  bool outside = false;
  std::optional<QString> selfUserId;
};

// One tile per occupant, in the roster's order.
QList<RoomTile> buildRoomTiles(const RoomTileInputs& in);
bool anyoneSharingInRoom(const QList<RoomTile>& tiles);

inline constexpr int kRoomPageSize = 16;
// The tiles of a 0-based page; empty past the last.
QList<RoomTile> roomPage(const QList<RoomTile>& tiles, int page);
// 1 without tiles, else ceil(count / 16).
int roomPageCount(int tiles);

enum class RoomGridBias { mostColumns, mostArea };
enum class RoomGridFallback { floorColumns, compactColumns };

struct RoomGridRule {
  double minAspect = 16.0 / 9.0;
  RoomGridBias bias = RoomGridBias::mostColumns;
  RoomGridFallback fallback = RoomGridFallback::floorColumns;
  std::optional<double> maxTileWidth;

  // Windows that are not compact: 16:9 tiles at most 720 wide, as many columns as keep them near
  // the widest.
  static RoomGridRule wide();
  // Compact windows: from 3:4 to 16:9, the largest area.
  static RoomGridRule compact();
};

struct RoomGridFit {
  int columns = 1;
  double tileWidth = 0;
  double tileHeight = 0;
  bool scrolls = false;
  // roomTileAvatarSize of the tile's shorter side.
  double avatarSize() const;
  bool operator==(const RoomGridFit&) const = default;
};

RoomGridFit roomGridFit(const RoomGridRule& rule, int count, double height, double width);
// The column count of the compact fallback.
int roomGridColumns(double width);
// The whole number nearest to a third of `side` (halves away from zero), clamped to 32..112.
double roomTileAvatarSize(double side);

}  // namespace ravok::voice
