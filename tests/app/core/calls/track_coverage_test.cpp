// What a frame-encrypted room sends and plays: codecs the cryptor covers, tracks held until their
// frames decrypt, publications given up and asked for again as their declarations change, and
// the tracks of a voice room admitted by the kinds of its occupants.

#include "room_controller_fixture.h"

namespace ravok::calls::test {
namespace {

using media::EncryptionType;
using media::PublicationInfo;
using media::TrackKind;
using media::TrackSource;

class TrackCoverageTest : public RoomControllerTest {
 protected:
  std::shared_ptr<ravok::test::FakeRemotePublication> received(Device& me, const QString& identity, int index = 0) {
    const auto participant = me.room()->remote(identity);
    return participant && participant->fakePublications.size() > index ? participant->fakePublications[index] : nullptr;
  }
};

PublicationInfo video(QString mime, QStringList simulcast = {}, EncryptionType encryption = EncryptionType::gcm) {
  PublicationInfo info;
  info.kind = TrackKind::video;
  info.source = TrackSource::camera;
  info.encryption = encryption;
  info.mimeType = std::move(mime);
  info.simulcastMimeTypes = std::move(simulcast);
  return info;
}

// A camera whose declared codecs change under the subscriber: covered codecs are played in any
// letter case; anything else is given up at once and asked for again once it is covered.
TEST_F(TrackCoverageTest, ADeclarationThatStopsBeingCoveredIsGivenUpAndAskedForAgain) {
  Peer& bob = peer("bob:1", 'b');
  const auto camera = drive(peerEngine.createCameraTrack(media::VideoCaptureOptions{}));
  const QString sid = drive(bob.room->localParticipant()->publishVideo(camera, media::VideoPublishOptions{}))->sid();
  Device& me = joined();
  const auto publication = received(me, "bob:1", 1);
  ASSERT_TRUE(publication && publication->track());

  const struct {
    const char* name;
    PublicationInfo info;
    bool played;
  } rows[] = {
      {"VP8", video("video/VP8"), true},
      {"vp9 without prefix", video("vp9"), true},
      {"H.264 in capitals", video("VIDEO/H264"), true},
      {"AV1", video("video/AV1"), false},
      {"no codec declared", video(""), false},
      {"simulcast VP8 and VP9", video("", {"video/VP8", "video/vp9"}), true},
      {"simulcast VP8 and AV1", video("", {"video/VP8", "video/AV1"}), false},
      {"VP8 but not encrypted", video("video/VP8", {}, EncryptionType::none), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    sfu.declareTrackInfo("bob:1", sid, row.info);
    settle();
    EXPECT_EQ(publication->track() != nullptr, row.played);
    EXPECT_EQ(me.controller.roomPresence().participants.first().cameraTrack != nullptr, row.played);
    // Covered again: asked for and received again.
    sfu.declareTrackInfo("bob:1", sid, video("video/VP8"));
    settle();
    EXPECT_TRUE(publication->track());
    EXPECT_TRUE(publication->isSubscribed());
  }
}

// A received track stays silent until its frames decrypt, and falls silent again when a key is
// missing; the frame that brings the news is never played.
TEST_F(TrackCoverageTest, ATrackIsHeldUntilItsFramesDecrypt) {
  Peer& bob = peer("bob:1", 'b');
  Device& me = joined();
  const auto track = received(me, "bob:1")->fakeTrack();
  ASSERT_TRUE(track);
  EXPECT_FALSE(track->isMediaEnabled()) << "held from its arrival";
  bob.microphone()->sendFrames(3);
  settle();
  EXPECT_EQ(track->cryptorState(), media::FrameCryptorState::missingKey);
  EXPECT_TRUE(track->played.isEmpty());

  me.controller.setRemoteKey(keyOf('b'), 0, "bob:1");
  bob.microphone()->sendFrames(3);
  settle();
  EXPECT_EQ(track->received, (QList<quint32>{4, 5, 6}));
  EXPECT_EQ(track->played, (QList<quint32>{5, 6}));

  // Bob moves to a key this device does not have yet.
  bob.keys->setKey("bob:1", 2, keyOf('x'));
  bob.room->setOwnKeyIndex(2);
  bob.microphone()->sendFrames(2);
  settle();
  EXPECT_FALSE(track->isMediaEnabled());
  me.controller.setRemoteKey(keyOf('x'), 2, "bob:1");
  bob.microphone()->sendFrames(2);
  settle();
  EXPECT_EQ(track->played, (QList<quint32>{5, 6, 10}));
}

TEST_F(TrackCoverageTest, OnlyCoveredCodecsAreSent) {
  Device& me = joined();
  const auto camera = drive(me.engine.createCameraTrack(media::VideoCaptureOptions{}));
  media::VideoPublishOptions av1;
  av1.codec = QStringLiteral("av1");
  EXPECT_EQ(failureOf(me.controller.localParticipant()->publishVideo(camera, av1)), "av1 cannot be frame-encrypted");
  drive(me.controller.localParticipant()->publishVideo(camera, media::VideoPublishOptions{}));
  QStringList preferred;
  for (const auto& capability : me.room()->lastVideoCodecPreferences) preferred.append(capability.mimeType);
  EXPECT_EQ(preferred, (QStringList{"video/VP8", "video/VP9", "video/H264", "video/rtx"}));
  EXPECT_TRUE(me.room()->lastRemoteAnswer.contains("x-google-start-bitrate=3000"));
}

// Rooms without frame encryption, so that only the occupant kinds decide: a bot's unencrypted
// track is given up, a known human's asked for, and one of nobody known left as it is.
TEST_F(TrackCoverageTest, OccupantKindsAdmitTracks) {
  for (const bool autoSubscribe : {true, false}) {
    SCOPED_TRACE(autoSubscribe);
    peers.clear();
    for (const char* identity : {"bot:1", "ann:1", "zed:1"}) peer(identity, 'p', false);
    peer("eve:1", 'e', true);  // declared GCM: always asked for
    Peer& me = peer("me:1", 'm', false, autoSubscribe);
    const auto subscribed = [&](const char* identity) {
      return me.fake->remote(identity)->fakePublications.first()->track() != nullptr;
    };
    admitTracks(me.room->remoteParticipants(), OccupantKinds{{"ann", "me"}, {"bot"}});
    settle();
    EXPECT_FALSE(subscribed("bot:1"));
    EXPECT_TRUE(subscribed("ann:1"));
    EXPECT_EQ(subscribed("zed:1"), autoSubscribe) << "left as it was";
    EXPECT_TRUE(subscribed("eve:1"));
  }
}

// With occupant kinds the room is joined without automatic subscription, and the controller asks
// for what they admit: at the join, when somebody joins, and for each new publication.
TEST_F(TrackCoverageTest, AVoiceRoomAsksForWhatItsOccupantsAdmit) {
  Peer& bob = peer("bob:1", 'b');
  Device& me = device();
  me.controller.checkUnlockedSound(OccupantKinds{{"bob", "cat", "me"}, {}});
  drive(me.controller.connect(me.join()));
  settle();
  EXPECT_FALSE(me.room()->connectOptions->autoSubscribe);
  EXPECT_TRUE(received(me, "bob:1")->track());
  peer("cat:1", 'c');
  EXPECT_TRUE(received(me, "cat:1")->track());
  const auto camera = drive(peerEngine.createCameraTrack(media::VideoCaptureOptions{}));
  drive(bob.room->localParticipant()->publishVideo(camera, media::VideoPublishOptions{}));
  settle();
  EXPECT_TRUE(received(me, "bob:1", 1)->track());
  // Kinds end with the session.
  drive(me.controller.disconnect());
  EXPECT_EQ(me.controller.occupantKinds(), std::nullopt);
}

}  // namespace
}  // namespace ravok::calls::test
