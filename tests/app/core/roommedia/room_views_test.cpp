// Views of the one room, presence queries, device choices and the call camera.

#include "room_media_fixture.h"

namespace ravok::roommedia::test {
namespace {

using calls::RoomParticipant;
using calls::RoomPresence;

// Every participant gets hasAudio set, so tests differ only in the three flags they pass. An
// identity is written as the user id, a colon and the device, as in "u:1".
RoomParticipant person(const QString& identity, bool muted = false, bool speaking = false, bool deafened = false) {
  RoomParticipant p;
  p.identity = identity;
  p.muted = muted;
  p.speaking = speaking;
  p.deafened = deafened;
  p.hasAudio = true;
  return p;
}

TEST(RoomPresenceQueriesTest, UsersWithSeveralDevices) {
  // User u has two devices here, u:1 muted and u:2 unmuted and speaking. One unmuted device is
  // enough for the user to count as unmuted, and byUserId answers with the first match in list
  // order, u:1.
  const RoomPresence oneMuted{{person("u:1", true), person("u:2", false, true), person("w:1", false, false, true)}};
  EXPECT_FALSE(oneMuted.isMuted("u"));
  EXPECT_TRUE(oneMuted.isHeard("u")) << "the unmuted device speaks";
  EXPECT_EQ(oneMuted.byUserId("u")->identity, "u:1");
  EXPECT_TRUE(oneMuted.isDeafened("w"));
  const RoomPresence bothMuted{{person("u:1", true), person("u:2", true, true)}};
  EXPECT_TRUE(bothMuted.isMuted("u"));
  EXPECT_FALSE(bothMuted.isHeard("u")) << "a muted speaker is not heard";
  // A user without any device in the room is neither muted nor deafened. A rule of "all devices
  // are muted" would be true for an empty set, so the unknown user needs its own answer.
  EXPECT_FALSE(bothMuted.isMuted("x"));
  EXPECT_FALSE(bothMuted.isDeafened("x"));
  EXPECT_EQ(bothMuted.byUserId("x"), std::nullopt);

  // The compared presence moves the speaking from u:2 to u:1 and also passes true as the second
  // member. The identities and their muted and deafened flags still match, so the two count as the
  // same.
  EXPECT_TRUE(oneMuted.sameApartFromSpeaking(
      RoomPresence{{person("u:1", true, true), person("u:2"), person("w:1", false, false, true)}, true}));
  EXPECT_FALSE(oneMuted.sameApartFromSpeaking(bothMuted));
}

TEST(PresenceApartFromSpeakingTest, SpeakingAloneIsNotPassedOn) {
  StagedView view;
  view.now = RoomPresence{{person("u:1")}};
  QList<RoomPresence> heard;
  bool done = false;
  // The view's present state is set before listening, and the first presence shown differs from it
  // in speaking only, so nothing reaches the first callback. The second callback runs when the
  // source stream closes.
  Subscription s = listenPresenceApartFromSpeaking(
      view, [&](const RoomPresence& p) { heard.append(p); }, [&] { done = true; });
  view.show(RoomPresence{{person("u:1", false, true)}, true});
  EXPECT_TRUE(heard.isEmpty());
  // Compared with the presence shown just before, u:1 is now muted while still speaking, so this
  // one is passed on and the count becomes 1.
  view.show(RoomPresence{{person("u:1", true, true)}});
  EXPECT_EQ(heard.size(), 1) << "a muted flag passes";
  view.presences.close();
  EXPECT_TRUE(done);
  EXPECT_TRUE(NoRoomView::instance().roomPresenceChanges().isClosed());
}

TEST_F(RoomMediaTest, AVoiceViewWhileACallHoldsTheRoomIsEmpty) {
  RoomDevice& me = roomDevice();
  auto& peerOfCall = peer(QStringLiteral("bob:1"), 'p');
  Q_UNUSED(peerOfCall);
  RoomView& voiceView = me.media.view(QStringLiteral("v1"));
  EXPECT_EQ(&voiceView, &me.media.view(QStringLiteral("v1"))) << "one view per key";
  QList<RoomPresence> voiceSaw;
  // Listening begins before the call is joined, so whatever the call's start publishes to the
  // voice view is caught. The loop at the end accepts no presence at all, or only empty ones.
  Subscription s = voiceView.roomPresenceChanges().listen([&](const RoomPresence& p) { voiceSaw.append(p); });

  // The fixture's peer sits in room "c9": the call's token names it.
  const auto call = me.media.joinCall(QStringLiteral("c9"), QStringLiteral("c9"), seedOf('a'));
  drive(call->up());
  settle();
  RoomView& callView = me.media.view(QStringLiteral("c9"));
  // The same room is read through three views. The one keyed "c9" and the keyless one see its
  // single participant, while the one keyed "v1" reads as empty because another key holds the
  // room.
  EXPECT_EQ(callView.roomPresence().participants.size(), 1);
  EXPECT_EQ(me.media.view(std::nullopt).roomPresence().participants.size(), 1) << "a keyless view is always live";
  EXPECT_TRUE(voiceView.roomPresence().participants.isEmpty());
  EXPECT_TRUE(voiceView.remoteShares().isEmpty());
  EXPECT_EQ(voiceView.localCameraTrack(), nullptr);
  // The volume is set by user id and the answer is the set of device identities it reached: none
  // through the voice view, and "bob:1" for "bob" through the call's view.
  EXPECT_TRUE(drive(voiceView.setParticipantVolume(QStringLiteral("bob"), 0.5)).isEmpty());
  EXPECT_EQ(drive(callView.setParticipantVolume(QStringLiteral("bob"), 0.5)), QSet<QString>{"bob:1"});
  for (const RoomPresence& p : voiceSaw) EXPECT_TRUE(p.participants.isEmpty());
}

TEST_F(RoomMediaTest, TheCallCameraRunsBeforeItsRoomAndIsPublishedThere) {
  RoomDevice& me = roomDevice();
  const auto camera = me.media.callCamera(QStringLiteral("c1"));
  // No room is up at this point, so the track comes from the camera start alone. The view keyed by
  // the same call already shows it.
  drive(camera->startCamera());
  const auto preview = me.media.controller().localCameraTrack();
  ASSERT_TRUE(preview);
  EXPECT_EQ(me.media.view(QStringLiteral("c1")).localCameraTrack(), preview) << "the preview before the room";

  const auto call = me.media.joinCall(QStringLiteral("c1"), QStringLiteral("conv-1"), seedOf('a'));
  drive(call->up());
  settle();
  // The pointers are compared, so this proves that the join went on with the very same track and
  // did not open the camera a second time.
  EXPECT_EQ(me.media.controller().localCameraTrack(), preview) << "the camera keeps running";
  EXPECT_EQ(me.room()->fakeLocal()->fakePublications.size(), 2) << "and the join publishes it";

  // A voice channel takes the room: the call's view shows no camera, and the camera stopped
  // with the call's room.
  const auto voice = me.media.joinChannel(QStringLiteral("v1"), 0, {}, seedOf('b'));
  drive(voice->up());
  EXPECT_EQ(me.media.view(QStringLiteral("c1")).localCameraTrack(), nullptr);
  // The test's own pointer keeps the track alive after the view has stopped showing it, so the
  // fake's stopped flag can still be read.
  EXPECT_TRUE(std::dynamic_pointer_cast<ravok::test::FakeLocalTrack>(preview)->isStopped());
}

TEST_F(RoomMediaTest, AWantedCallCameraStartsWithItsRoomOrIsGivenUp) {
  RoomDevice& me = roomDevice();
  const auto voice = me.media.joinChannel(QStringLiteral("v1"), 0, {}, seedOf('a'));
  drive(voice->up());

  // Wanted while the voice channel holds the room; the call's room comes up and starts it.
  const auto c1 = me.media.callCamera(QStringLiteral("c1"));
  // The task is kept and not driven, because it cannot finish while the voice channel holds the
  // room. Driving it here would wait for a room that only the later joinCall brings up.
  auto starting = c1->startCamera();
  settle();
  EXPECT_FALSE(starting.isReady());
  const auto call = me.media.joinCall(QStringLiteral("c1"), QStringLiteral("conv-1"), seedOf('b'));
  drive(call->up());
  drive(std::move(starting));
  EXPECT_TRUE(me.media.controller().localCameraTrack());

  // The four ways a wanted camera is given up.
  const auto c2 = me.media.callCamera(QStringLiteral("c2"));
  const auto c3 = me.media.callCamera(QStringLiteral("c3"));
  // Only one camera can be wanted at a time. Asking for c3's camera fails c2's waiting start, and
  // c3's own stopCamera then fails the start that c3 had waiting.
  auto first = c2->startCamera();
  auto second = c3->startCamera();
  EXPECT_EQ(failureOf(std::move(first)), "the call's camera: another call's camera was asked for");
  drive(c3->stopCamera());
  EXPECT_EQ(failureOf(std::move(second)), "the call's camera: stopped before the call's room came up");

  const auto c4 = me.media.callCamera(QStringLiteral("c4"));
  auto third = c4->startCamera();
  // The room that comes up belongs to channel v2 and not to call c4, so the waiting start ends
  // with an error instead of staying pending.
  const auto other = me.media.joinChannel(QStringLiteral("v2"), 0, {}, seedOf('c'));
  drive(other->up());
  EXPECT_EQ(failureOf(std::move(third)), "the call's camera: another room took the device's one room");

  // The gate is closed before the join, and the lease is released without being driven up, so the
  // call ends while c5's camera is still waiting.
  me.callDesk.gate(QStringLiteral("conv-5")).close();
  const auto early = me.media.joinCall(QStringLiteral("c5"), QStringLiteral("conv-5"), seedOf('d'));
  const auto c5 = me.media.callCamera(QStringLiteral("c5"));
  auto fourth = c5->startCamera();
  drive(early->release());
  EXPECT_EQ(failureOf(std::move(fourth)), "the call's camera: the call ended before its room came up");
}

TEST_F(RoomMediaTest, ChoicesAreRememberedAndMovedIntoAHeldRoom) {
  RoomDevice& me = roomDevice();
  me.engine.devices = {{QStringLiteral("mic-2"), QStringLiteral("USB"), calls::media::DeviceKind::audioInput}};
  // No room is held yet, so the choice is stored and the answer is onlyRemembered. The same
  // choices can get other answers once a lease is up.
  EXPECT_EQ(drive(me.media.choose(MicrophoneChoice{QStringLiteral("mic-2")})), ChoiceOutcome::onlyRemembered);
  EXPECT_EQ(me.microphone.deviceId(), "mic-2");
  EXPECT_EQ(drive(me.media.choose(CameraChoice{QStringLiteral("cam")})), ChoiceOutcome::onlyRemembered);

  const auto lease = me.media.joinChannel(QStringLiteral("v1"), 0, {}, seedOf('a'));
  drive(lease->up());
  EXPECT_EQ(drive(me.media.choose(CameraChoice{std::nullopt})), ChoiceOutcome::onlyRemembered);
  EXPECT_EQ(me.camera.deviceId(), std::nullopt);
  // With a room held, a speaker that is missing from the engine's devices is refused. The outcome
  // tells only what the room did, since the choice is stored either way.
  EXPECT_EQ(drive(me.media.choose(SpeakerChoice{QStringLiteral("nowhere")})), ChoiceOutcome::wouldNotTake)
      << "an unlisted speaker";
  EXPECT_EQ(me.speaker.deviceId(), "nowhere") << "still remembered";

  // The scripted answer decides the outcome: "mediumInstead" gives wouldNotTake although high
  // stays stored, and "unavailable" has an outcome of its own.
  me.pluginAnswer = QStringLiteral("mediumInstead");
  EXPECT_EQ(drive(me.media.choose(NoiseSuppressionChoice{NoiseSuppressionLevel::high})), ChoiceOutcome::wouldNotTake);
  EXPECT_EQ(me.noiseSuppression.level(), NoiseSuppressionLevel::high);
  me.pluginAnswer = QStringLiteral("unavailable");
  EXPECT_EQ(drive(me.media.choose(NoiseSuppressionChoice{NoiseSuppressionLevel::medium})), ChoiceOutcome::unavailable);
}

TEST_F(RoomMediaTest, HighNoiseSuppressionJoinsAsMediumUntilReady) {
  RoomDevice& me = roomDevice();
  // High is stored before the join while readiness has not been reported, so the room starts at
  // medium and heldBack tells that the stored level is not yet in use.
  drive(me.noiseSuppression.setLevel(NoiseSuppressionLevel::high));
  const auto lease = me.media.joinChannel(QStringLiteral("v1"), 0, {}, seedOf('a'));
  drive(lease->up());
  EXPECT_EQ(me.media.controller().noiseSuppressionLevel(), NoiseSuppressionLevel::medium);
  EXPECT_TRUE(me.media.heldBack());
  // Reporting readiness raises the level in the running room, without a new join, and clears
  // heldBack.
  me.readiness.set(calls::HighReadiness::ready);
  settle();
  EXPECT_FALSE(me.media.heldBack());
  EXPECT_EQ(me.media.controller().noiseSuppressionLevel(), NoiseSuppressionLevel::high);
}

}  // namespace
}  // namespace ravok::roommedia::test
