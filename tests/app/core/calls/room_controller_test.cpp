// The room controller's join and leave on the fake layer: each step a leave can cut into, the
// attempt's own hold of the audio engine, leaves that outlive their session, the microphone
// behind a shut talk gate, the speaker, the noise-suppression level and the connection options.

#include "room_controller_fixture.h"

namespace ravok::calls::test {
namespace {

using media::IceServer;

class RoomJoinTest : public RoomControllerTest {};

TEST_F(RoomJoinTest, AJoinPublishesTheMicrophoneUnderTheOwnKeyAndIsHeard) {
  ravok::test::LogCapture log;
  Peer& bob = peer("bob:1", 'b');
  Device& me = device();
  Heard<RoomPresence> presence(me.controller.roomPresenceChanges());
  int notified = 0;
  QObject::connect(&me.controller, &LiveKitRoomController::changed, [&] { ++notified; });
  RoomJoin join = me.join(3);
  join.noiseSuppression = NoiseSuppressionLevel::high;
  drive(me.controller.connect(std::move(join)));
  settle();
  EXPECT_EQ(me.controller.connectionState(), CallConnectionState::connected);
  EXPECT_GE(notified, 2);
  EXPECT_EQ(me.pluginLevel, "high");
  EXPECT_EQ(me.runtime.steps, (QList<int>{4, 5, 6, 11, 12, 13}));
  EXPECT_FALSE(me.engine.audioEngineHeld);
  EXPECT_EQ(me.engine.heldChanges, (QList<bool>{true, false}));
  ASSERT_EQ(presence.values.size(), 1);
  EXPECT_EQ(presence.values.first().participants.first().identity, "bob:1");

  bob.keys->setKey("me:1", 3, keyOf('a'));
  me.controller.setRemoteKey(keyOf('b'), 0, "bob:1");
  ASSERT_TRUE(me.microphone());
  EXPECT_EQ(me.microphone()->sendFrames(4), 4);
  EXPECT_EQ(bob.fake->remote("me:1")->fakePublications.first()->fakeTrack()->received, (QList<quint32>{1, 2, 3, 4}));
  EXPECT_EQ(sfu.forwarded.last().bytes.back(), char(3)) << "the key index closes every frame";
  bob.microphone()->sendFrames(2);
  settle();
  EXPECT_EQ(me.room()->remote("bob:1")->fakePublications.first()->fakeTrack()->played.size(), 1)
      << "the first frame decrypts while the track is held";

  // The own key moves: frames go under the new index.
  bob.keys->setKey("me:1", 4, keyOf('c'));
  me.controller.setOwnKey(keyOf('c'), 4, "me:1");
  me.microphone()->sendFrames(1);
  EXPECT_EQ(sfu.forwarded.last().bytes.back(), char(4));
  EXPECT_EQ(bob.fake->remote("me:1")->fakePublications.first()->fakeTrack()->received.size(), 5);
  drive(me.controller.disconnect());

  // No key reaches the log, in any of the usual spellings.
  ASSERT_FALSE(log.lines.isEmpty());
  for (const char c : {'a', 'b', 'c'}) {
    for (const QByteArray& spelled : {keyOf(c), keyOf(c).toHex(), keyOf(c).toBase64()}) {
      for (const QString& line : log.lines) {
        EXPECT_FALSE(line.contains(QString::fromLatin1(spelled.left(16)))) << line.toStdString();
      }
    }
  }
}

// A leave at every step where the join waits or calls out: the attempt ends without a room, the
// controller is disconnected and no hold of the audio engine is left behind; a join then succeeds.
TEST_F(RoomJoinTest, ALeaveAtEachStepLeavesNoRoomAndNoHold) {
  for (const int step : {3, 4, 5, 6, 8, 11, 12, 13, 14}) {
    SCOPED_TRACE(step);
    devices.clear();
    Device& me = device();
    me.engine.devices = {{QStringLiteral("spk"), QStringLiteral("Speaker"), media::DeviceKind::audioOutput}};
    std::optional<QCoro::Task<void>> leaving;
    const auto leave = [&] { leaving.emplace(me.controller.disconnect()); };
    if (step == 3) {
      // A leave of an earlier session still runs: the join waits for it, and is left meanwhile.
      drive(me.controller.connect(me.join()));
      sfu.leaveGate.close();
      auto first = me.controller.disconnect();
      clock.advance(LiveKitRoomController::leaveBudget);
      drive(std::move(first));
    } else if (step == 8) {
      sfu.connectGate.close();
    } else {
      me.runtime.atStep = [&, step](int now) {
        if (now == step) leave();
      };
    }
    RoomJoin join = me.join();
    join.speaker = QStringLiteral("spk");
    auto connecting = me.controller.connect(std::move(join));
    settle();
    if (step == 3 || step == 8) leave();
    sfu.connectGate.open();
    sfu.leaveGate.open();
    settle();
    ASSERT_TRUE(connecting.isReady());
    ASSERT_TRUE(leaving && leaving->isReady());
    EXPECT_EQ(me.controller.connectionState(), CallConnectionState::disconnected);
    EXPECT_EQ(me.controller.room(), nullptr);
    EXPECT_TRUE(sfu.roomsOf(roomName).isEmpty());
    EXPECT_FALSE(me.engine.audioEngineHeld);
    EXPECT_EQ(me.real.audioEngineHolds(), 0);

    me.runtime.atStep = nullptr;
    drive(me.controller.connect(me.join()));
    EXPECT_EQ(me.controller.connectionState(), CallConnectionState::connected);
    EXPECT_FALSE(me.engine.audioEngineHeld);
    drive(me.controller.disconnect());
  }
}

// A superseded attempt gives back its own hold only: the newer attempt's join still holds the
// engine until its own step 13.
TEST_F(RoomJoinTest, ASupersededAttemptReleasesOnlyItsOwnHold) {
  Device& me = device();
  sfu.connectGate.close();
  auto first = me.controller.connect(me.join());
  settle();
  drive(me.controller.disconnect());
  bool heldAtRelease = false;
  me.runtime.atStep = [&](int step) {
    if (step == 13) heldAtRelease = me.engine.audioEngineHeld;
  };
  auto second = me.controller.connect(me.join());
  settle();
  EXPECT_EQ(me.real.audioEngineHolds(), 2);
  // Both connects go on: the first finds its room closed and fails, the second joins.
  sfu.connectGate.open();
  EXPECT_EQ(failureOf(std::move(first)), "the room is closed");
  drive(std::move(second));
  EXPECT_TRUE(heldAtRelease) << "the first attempt's failure let go of the second's hold";
  EXPECT_EQ(me.engine.heldChanges, (QList<bool>{true, false}));
  EXPECT_EQ(me.controller.connectionState(), CallConnectionState::connected);
  EXPECT_EQ(me.real.audioEngineHolds(), 0);
}

TEST_F(RoomJoinTest, AConnectWhileConnectingOrConnectedChangesNothing) {
  Device& me = device();
  sfu.connectGate.close();
  auto first = me.controller.connect(me.join());
  settle();
  auto again = me.controller.connect(me.join());
  EXPECT_TRUE(again.isReady());
  EXPECT_EQ(me.controller.connectionState(), CallConnectionState::connecting);
  sfu.connectGate.open();
  drive(std::move(first));
  const auto room = me.controller.room();
  drive(me.controller.connect(me.join()));
  EXPECT_EQ(me.controller.room(), room);
  EXPECT_EQ(me.engine.rooms.size(), 1);
  EXPECT_EQ(me.engine.heldChanges, (QList<bool>{true, false}));
}

TEST_F(RoomJoinTest, AFailedRoomConnectionLeavesTheHalfMadeRoomAndReachesTheCaller) {
  Device& me = device();
  sfu.nextConnectFailure = QStringLiteral("the SFU is away");
  QList<CallConnectionState> states;
  QObject::connect(&me.controller, &LiveKitRoomController::changed,
                   [&] { states.append(me.controller.connectionState()); });
  EXPECT_EQ(failureOf(me.controller.connect(me.join())), "the SFU is away");
  EXPECT_EQ(states, (QList<CallConnectionState>{CallConnectionState::connecting, CallConnectionState::disconnected}));
  EXPECT_EQ(me.controller.room(), nullptr);
  EXPECT_EQ(me.engine.heldChanges, (QList<bool>{true, false}));
  EXPECT_FALSE(me.engine.audioEngineHeld);
  drive(me.controller.connect(me.join()));
  EXPECT_EQ(me.controller.connectionState(), CallConnectionState::connected);
}

// An engine that will not start fails the join on the desktop.
TEST_F(RoomJoinTest, AnAudioEngineThatWillNotStartFailsTheJoin) {
  Device& me = device();
  me.engine.failEngineStart = true;
  EXPECT_EQ(failureOf(me.controller.connect(me.join())), "the audio engine would not start");
  EXPECT_EQ(me.controller.connectionState(), CallConnectionState::disconnected);
  EXPECT_TRUE(sfu.roomsOf(roomName).isEmpty());
  EXPECT_EQ(me.real.audioEngineHolds(), 0);
}

// A leave that never completes: the session ends at 4 s without it, and the next join waits for
// it 20 s and then goes on.
TEST_F(RoomJoinTest, ALeaveThatNeverCompletesHoldsTheNextJoin20Seconds) {
  ravok::test::LogCapture log;
  Device& me = device();
  drive(me.controller.connect(me.join()));
  sfu.leaveGate.close();
  auto leaving = me.controller.disconnect();
  settle();
  clock.advance(Millis(3999));
  settle();
  EXPECT_FALSE(leaving.isReady());
  clock.advance(Millis(1));
  settle();
  EXPECT_TRUE(leaving.isReady());
  EXPECT_TRUE(log.lines.contains("room leave still running after 4000 ms; the session ends without it"))
      << log.lines.join('\n').toStdString();
  EXPECT_EQ(me.leaves.running(), 1);

  auto joining = me.controller.connect(me.join());
  settle();
  clock.advance(Millis(19999));
  settle();
  EXPECT_EQ(me.engine.rooms.size(), 1) << "no room made before the wait ends";
  EXPECT_EQ(me.controller.connectionState(), CallConnectionState::connecting);
  clock.advance(Millis(1));
  settle();
  ASSERT_TRUE(joining.isReady());
  EXPECT_EQ(me.controller.connectionState(), CallConnectionState::connected);
  EXPECT_TRUE(log.lines.contains("a room leave was still running after 20000 ms; joining anyway"));

  // When the old leave ends at last, its time is logged and it leaves the registry.
  sfu.leaveGate.open();
  settle();
  EXPECT_EQ(me.leaves.running(), 0);
  EXPECT_TRUE(log.lines.contains("room leave took 24000 ms")) << log.lines.join('\n').toStdString();
}

// With the talk gate shut, the microphone is published (unmuted) but sends nothing until the gate
// opens; its first frame goes under the key index of the join.
TEST_F(RoomJoinTest, AJoinWithTheTalkGateShutSendsNothingUntilItOpens) {
  Peer& bob = peer("bob:1", 'b');
  bob.keys->setKey("me:1", 7, keyOf('a'));
  Device& me = device();
  me.controller.setTalkGate(false);
  drive(me.controller.connect(me.join(7)));
  settle();
  const auto publication = microphoneIn(me.controller.localParticipant()->publications());
  ASSERT_TRUE(publication);
  EXPECT_FALSE(publication->isMuted());
  EXPECT_TRUE(me.microphone()->isSilenced());
  EXPECT_EQ(me.microphone()->sendFrames(10), 0);
  const auto heard = bob.fake->remote("me:1")->fakePublications.first()->fakeTrack();
  EXPECT_TRUE(heard->received.isEmpty());

  me.controller.setTalkGate(true);
  EXPECT_EQ(me.microphone()->sendFrames(1), 1);
  EXPECT_EQ(sfu.forwarded.last().bytes.back(), char(7));
  EXPECT_EQ(heard->received, (QList<quint32>{1}));

  // The gate survives a leave; a muted track stays quiet when the gate opens.
  me.controller.setTalkGate(false);
  drive(me.controller.disconnect());
  EXPECT_FALSE(me.controller.talkGateOpen());
}

TEST_F(RoomJoinTest, TheSpeakerAndTheMicrophoneOnDevicesTheSystemLists) {
  Device& me = device();
  me.engine.devices = {{QStringLiteral("spk"), QStringLiteral("Speaker"), media::DeviceKind::audioOutput},
                       {QStringLiteral("mic"), QStringLiteral("Microphone"), media::DeviceKind::audioInput}};
  // An unknown speaker fails the selection, which the join passes over; a microphone the system
  // does not list gives way to the default.
  EXPECT_EQ(failureOf(me.real.selectSpeaker(QStringLiteral("gone"), nullptr)),
            "the chosen speaker is not listed: gone");
  RoomJoin join = me.join();
  join.speaker = QStringLiteral("gone");
  join.microphone = QStringLiteral("usb-mic");
  drive(me.controller.connect(std::move(join)));
  EXPECT_EQ(me.controller.connectionState(), CallConnectionState::connected);
  EXPECT_FALSE(me.engine.selectedOutput);
  const auto capture = std::get<media::AudioCaptureOptions>(me.microphone()->captureOptions());
  EXPECT_EQ(capture.deviceId, std::nullopt);

  EXPECT_TRUE(drive(me.controller.switchSpeaker(QStringLiteral("default"))));
  EXPECT_EQ(me.engine.selectedOutput,
            (media::MediaDevice{QStringLiteral("default"), QString(), media::DeviceKind::audioOutput}));
  drive(me.controller.switchSpeaker(QStringLiteral("spk")));
  EXPECT_EQ(me.engine.selectedOutput->label, "Speaker");
  drive(me.controller.disconnect());

  // While disconnected the choice stays as it was.
  EXPECT_FALSE(drive(me.controller.switchSpeaker(QStringLiteral("spk"))));
  EXPECT_EQ(me.controller.speakerChoice(), std::nullopt);

  RoomJoin listed = me.join();
  listed.microphone = QStringLiteral("mic");
  drive(me.controller.connect(std::move(listed)));
  EXPECT_EQ(std::get<media::AudioCaptureOptions>(me.microphone()->captureOptions()).deviceId, "mic");
}

// The desktop has no audio engine gate or session to reopen: the engine's refuses, the session's does nothing.
TEST_F(RoomJoinTest, TheDesktopsAnswersToTheReopenCalls) {
  Device& me = device();
  EXPECT_EQ(failureOf(me.real.reopenAudioEngine([] { return true; })),
            "the audio engine has no gate to reopen here: iOS and the Mac alone");
  EXPECT_EQ(failureOf(me.real.reopenAudioSession()), "");
}

TEST_F(RoomJoinTest, TheNoiseSuppressionLevelWhileDisconnectedIsNoneAndKept) {
  Device& me = device();
  EXPECT_EQ(drive(me.controller.setNoiseSuppressionLevel(NoiseSuppressionLevel::high)), std::nullopt);
  EXPECT_EQ(me.controller.noiseSuppressionLevel(), NoiseSuppressionLevel::medium);
  EXPECT_TRUE(me.pluginLevel.isEmpty());

  drive(me.controller.connect(me.join()));
  EXPECT_EQ(me.pluginLevel, "off");
  EXPECT_EQ(drive(me.controller.setNoiseSuppressionLevel(NoiseSuppressionLevel::medium)),
            NoiseSuppressionOutcome::engaged);
  EXPECT_EQ(me.pluginLevel, "medium");
  // A plug-in that is gone answers unavailable, and the join goes on without it.
  me.messenger.setHandler(QString::fromLatin1(noiseSuppressionChannel), ChannelSide::Native, nullptr);
  EXPECT_EQ(drive(me.controller.setNoiseSuppressionLevel(NoiseSuppressionLevel::high)),
            NoiseSuppressionOutcome::unavailable);
  drive(me.controller.disconnect());
  EXPECT_EQ(me.controller.noiseSuppressionLevel(), NoiseSuppressionLevel::high);
}

TEST_F(RoomJoinTest, ConnectionOptionsFollowTheOccupantKindsAndKeepTheIceServers) {
  const QList<IceServer> ice{{{"turn:[2001:db8::1]:3478?transport=tcp", "stun:Example.COM:19302"}, "user", "p@ss"},
                             {{"turns:turn.example:5349"}, "", ""}};
  for (const bool voice : {false, true}) {
    SCOPED_TRACE(voice);
    devices.clear();
    Device& me = device();
    if (voice) me.controller.checkUnlockedSound(OccupantKinds{{"bob"}, {"bot"}});
    RoomJoin join = me.join();
    join.iceServers = ice;
    drive(me.controller.connect(std::move(join)));
    const auto options = me.room()->connectOptions;
    ASSERT_TRUE(options);
    EXPECT_EQ(options->autoSubscribe, !voice);
    EXPECT_EQ(options->iceServers, ice);
    EXPECT_EQ(options->timeouts,
              (media::ConnectTimeouts{Millis(10000), Millis(20), Millis(10000), Millis(10000), Millis(10000)}));
  }
}

TEST_F(RoomJoinTest, TheRoomOptions) {
  Device& me = device();
  const auto keys = std::make_shared<media::FrameKeyProvider>();
  const media::RoomOptions options = me.controller.buildRoomOptions(false, keys);
  EXPECT_EQ(options.defaultCameraCapture, (media::VideoCaptureOptions{std::nullopt, 1280, 720, 30, 1700000}));
  EXPECT_EQ(options.defaultScreenCapture.width, 1920);
  EXPECT_EQ(options.defaultScreenCapture.encodingFrameRate, 15);
  EXPECT_EQ(options.defaultScreenCapture.encodingMaxBitrate, 2500000);
  EXPECT_EQ(options.defaultMicrophoneCapture,
            (media::AudioCaptureOptions{std::nullopt, true, true, false, true, true}));
  EXPECT_EQ(options.defaultVideoPublish.codec, "vp8");
  EXPECT_TRUE(options.defaultVideoPublish.simulcast);
  EXPECT_EQ(options.defaultVideoPublish.backupCodec, "vp8");
  EXPECT_EQ(options.defaultAudioPublish, (media::AudioPublishOptions{96000, false, true, false}));
  EXPECT_TRUE(options.adaptiveStream && options.dynacast);
  EXPECT_EQ(options.frameKeys, keys);
  EXPECT_TRUE(std::dynamic_pointer_cast<TrackCoverage>(options.hooks));
  EXPECT_EQ(LiveKitRoomController::microphoneCapture(true).autoGainControl, true);
}

}  // namespace
}  // namespace ravok::calls::test
