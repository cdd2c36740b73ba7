// The room's tiles and grid fit: the fit's worked examples, the compact column count, paging, the
// tile derivation inside and outside the room, the picture kind and the two sharing lines.

#include <gtest/gtest.h>

#include "features/voice/room_tiles.h"
#include "shared/voice/voice_lines.h"

namespace ravok::voice::test {
namespace {

// One row of the fit table: the rule and the room to fill, then the expected fit as columns, tile
// width, tile height and whether it scrolls, and the avatar size that follows from it.
struct FitCase {
  // Kept as text so that a failing row can print which rule it used.
  const char* rule;
  int count;
  double width;
  double height;
  RoomGridFit fit;
  double avatar;
};

TEST(RoomGridFitTest, TheWorkedExamplesFitAsDescribed) {
  // Tiles are 10 apart. Four wide tiles in 1000×600 make two columns of (1000 − 10) / 2 = 495, and
  // 495 × 9 / 16 = 278.4375 high; two rows need 566.875 and fit. Sixteen in 800×300 take five
  // columns of 152, whose four rows need 372, so they scroll. A compact room shares out its height
  // instead: three in 400×700 get (700 − 20) / 3, rounded down to 226.
  const FitCase cases[] = {
      {"wide", 4, 1000, 600, {2, 495, 278.4375, false}, 93}, {"wide", 1, 1000, 600, {1, 720, 405, false}, 112},
      {"wide", 0, 1000, 600, {1, 720, 405, false}, 112},     {"wide", 16, 1000, 600, {4, 242, 136.125, false}, 45},
      {"wide", 16, 800, 300, {5, 152, 85.5, true}, 32},      {"wide", 3, 300, 100, {2, 145, 81.5625, true}, 32},
      {"compact", 3, 400, 700, {1, 400, 226, false}, 75},    {"compact", 6, 400, 700, {2, 195, 226, false}, 65},
      {"compact", 1, 400, 700, {1, 400, 533, false}, 112},   {"compact", 12, 360, 600, {2, 175, 98.4375, true}, 33},
  };
  for (const FitCase& c : cases) {
    // The QByteArray compares the text and not the pointers. Any name other than "wide" selects
    // the compact rule.
    const RoomGridRule rule = QByteArray(c.rule) == "wide" ? RoomGridRule::wide() : RoomGridRule::compact();
    // Height comes before width in this call, the reverse of the order in the table.
    const RoomGridFit fit = roomGridFit(rule, c.count, c.height, c.width);
    EXPECT_EQ(fit, c.fit) << c.rule << " " << c.count << " in " << c.width << "×" << c.height << ": " << fit.columns
                          << " of " << fit.tileWidth << "×" << fit.tileHeight << (fit.scrolls ? ", scrolls" : "");
    // A third of the tile's shorter side, rounded and kept between 32 and 112: 195×226 gives 65,
    // while 405 / 3 = 135 is cut to 112.
    EXPECT_EQ(fit.avatarSize(), c.avatar) << c.rule << " " << c.count;
  }
}

TEST(RoomGridFitTest, TheCompactColumnCountFollowsTheWidth) {
  // A width of zero or less falls back to two columns, although a real width of 200 gives just
  // one.
  const std::pair<double, int> cases[] = {{0, 2}, {-5, 2}, {300, 2}, {700, 3}, {1000, 4}, {200, 1}};
  for (const auto& [width, columns] : cases) EXPECT_EQ(roomGridColumns(width), columns) << width;
  // 139.5 / 3 = 46.5, which becomes 47.
  EXPECT_EQ(roomTileAvatarSize(139.5), 47);  // halves away from zero
  EXPECT_EQ(roomTileAvatarSize(10), 32);
  EXPECT_EQ(roomTileAvatarSize(1000), 112);
}

// The display name stays empty and every flag keeps its default, so each test sets only what it is
// about.
sync::VoiceOccupant occupant(const char* id) {
  sync::VoiceOccupant o;
  o.userId = QString::fromLatin1(id);
  o.username = o.userId;
  return o;
}

TEST(RoomTilesTest, SeventeenPeoplePageAsSixteenAndOne) {
  RoomTileInputs in;
  for (int i = 0; i < 17; ++i) in.occupants << occupant(QStringLiteral("u%1").arg(i).toLatin1().constData());
  const QList<RoomTile> tiles = buildRoomTiles(in);
  EXPECT_EQ(roomPage(tiles, 0).size(), 16);
  EXPECT_EQ(roomPage(tiles, 1).size(), 1);
  EXPECT_EQ(roomPage(tiles, 1).front().occupant.userId, QStringLiteral("u16"));
  // A page past the end is empty and does not fall back to the last one.
  EXPECT_TRUE(roomPage(tiles, 2).isEmpty());
  EXPECT_EQ(roomPageCount(17), 2);
  EXPECT_EQ(roomPageCount(16), 1);
  // An empty room still counts as one page.
  EXPECT_EQ(roomPageCount(0), 1);
}

TEST(RoomTilesTest, InsideTheRoomTilesCarryTheLivePresenceAndOutsideOnlyTheRostersFlags) {
  RoomTileInputs in;
  sync::VoiceOccupant ada = occupant("ada");
  ada.isSharing = true;  // the roster says so
  sync::VoiceOccupant bo = occupant("bo");
  bo.serverMuted = true;
  in.occupants = {occupant("me"), ada, bo, occupant("cy")};
  in.selfUserId = QStringLiteral("me");
  in.mutedForMe = {QStringLiteral("cy")};
  in.presence.selfSpeaking = true;
  calls::RoomParticipant boDevice;
  // The part before the colon matches the occupant's id, which is how a device finds its tile.
  boDevice.identity = QStringLiteral("bo:1");
  boDevice.speaking = true;
  // bo is muted by the server, muted on the device and reported as speaking, all at once. The mute
  // has to win.
  boDevice.muted = true;
  calls::RoomParticipant cyDevice;
  cyDevice.identity = QStringLiteral("cy:4");
  cyDevice.speaking = true;
  cyDevice.cameraOn = true;
  in.presence.participants = {boDevice, cyDevice};
  calls::RemoteShare share;
  share.identity = QStringLiteral("cy");  // no ":": the whole identity is the user
  share.width = 1600;
  share.height = 900;
  in.remoteShares = {share};
  in.ownMuted = true;
  in.ownCameraOn = true;
  in.ownCameraFacing = roommedia::CameraFacing::front;

  const QList<RoomTile> inside = buildRoomTiles(in);
  ASSERT_EQ(inside.size(), 4);
  EXPECT_TRUE(inside[0].isSelf);
  EXPECT_TRUE(inside[0].isMuted);
  EXPECT_TRUE(inside[0].isSpeaking);
  EXPECT_EQ(inside[0].cameraFacing, roommedia::CameraFacing::front);
  EXPECT_FALSE(inside[1].isSharing) << "inside, only a share the room carries counts";
  EXPECT_FALSE(inside[2].isSpeaking) << "a server-muted speaker is not marked speaking";
  EXPECT_TRUE(inside[2].isMuted);
  EXPECT_TRUE(inside[3].isSharing);
  EXPECT_EQ(inside[3].shareAspect, 1600.0 / 900.0);
  // The identity comes from the device in the presence, "cy:4", and not from the share, which
  // carries only "cy".
  EXPECT_EQ(inside[3].participantIdentity, QStringLiteral("cy:4"));
  EXPECT_TRUE(inside[3].isMutedForMe);
  EXPECT_TRUE(inside[3].isSpeaking);

  // The same people without presence, shares or own flags. What the tiles still show can come only
  // from the roster and the list of those muted for the user.
  RoomTileInputs out;
  out.occupants = in.occupants;
  out.selfUserId = in.selfUserId;
  out.mutedForMe = in.mutedForMe;
  out.outside = true;
  const QList<RoomTile> outside = buildRoomTiles(out);
  EXPECT_TRUE(outside[1].isSharing);
  EXPECT_FALSE(outside[3].isSharing);
  EXPECT_TRUE(outside[3].isMutedForMe);
  // The user's own mute was part of the live inputs, so from outside it is not known.
  EXPECT_FALSE(outside[0].isMuted);
  EXPECT_FALSE(outside[3].isSpeaking);
  EXPECT_TRUE(anyoneSharingInRoom(outside));
}

TEST(RoomTilesTest, ThePictureKindPrefersTheCameraOnlyOnTheFocusedTile) {
  RoomTile tile;
  tile.isSharing = true;
  tile.isCameraOn = true;
  // The three flags are traced by changing one at a time. The share wins by default, the second
  // flag turns that round in favour of the camera, and a false third flag takes the camera out
  // again.
  EXPECT_EQ(tile.pictureKind(true, false, true), RoomTilePictureKind::share);
  EXPECT_EQ(tile.pictureKind(true, true, true), RoomTilePictureKind::camera);
  EXPECT_EQ(tile.pictureKind(true, true, false), RoomTilePictureKind::share);
  EXPECT_EQ(tile.pictureKind(false, false, true), RoomTilePictureKind::camera);
  tile.isCameraOn = false;
  // The flag alone is not enough: with the tile's camera off there is no picture left but the
  // avatar.
  EXPECT_EQ(tile.pictureKind(false, false, true), RoomTilePictureKind::avatar);
  tile.showsPlacard = true;
  // The placard comes before a share that could be shown.
  EXPECT_EQ(tile.pictureKind(true, false, true), RoomTilePictureKind::placard);
}

TEST(VoiceLinesTest, WhoSharesIsNamedOrCountedAndOneselfOnlyWithoutTheOwnId) {
  const l10n::AppLocalizations en = l10n::AppLocalizations::lookup(QStringLiteral("en"));
  const l10n::AppLocalizations tr = l10n::AppLocalizations::lookup(QStringLiteral("tr"));
  sync::VoiceOccupant me = occupant("me");
  me.displayName = QStringLiteral("Mina");
  me.isSharing = true;
  // With the own id given, a user who is the only one sharing leaves nobody to name, so there is
  // no line at all.
  EXPECT_EQ(sharingByOthersLine(en, {me}, QStringLiteral("me")), std::nullopt);
  // Without the id the user counts like anyone else, and is named by display name and not by
  // username.
  EXPECT_EQ(sharingByOthersLine(en, {me}), QStringLiteral("Mina is sharing"));
  EXPECT_EQ(sharingByOthersLine(tr, {me}), QStringLiteral("Mina paylaşıyor"));
  QList<sync::VoiceOccupant> three;
  for (const char* id : {"a", "b", "c"}) {
    sync::VoiceOccupant o = occupant(id);
    o.isSharing = true;
    three << o;
  }
  // Four people share, but the own id takes one out of the count.
  EXPECT_EQ(sharingByOthersLine(en, three + QList{me}, QStringLiteral("me")), QStringLiteral("3 people are sharing"));
  EXPECT_EQ(sharingByOthersLine(tr, three), QStringLiteral("3 kişi paylaşıyor"));
  EXPECT_TRUE(anyoneSharing(three));
  EXPECT_FALSE(anyoneSharing({occupant("x")}));
}

}  // namespace
}  // namespace ravok::voice::test
