// The room's audio controls: volumes and their arithmetic, a refused volume logged once,
// deafening with its mark, share sounds, the microphone's mute, device, gain and level meter.

#include "room_controller_fixture.h"

namespace ravok::calls::test {
namespace {

class RoomAudioTest : public RoomControllerTest {
 protected:
  // The copy `me` receives of a track `identity` published, counted in order of publishing: peer()
  // publishes a microphone, so that is 0. Nothing here checks for null, so the remote must already
  // be known.
  std::shared_ptr<FakeRemoteTrack> heard(Device& me, const QString& identity, int index = 0) {
    return me.room()->remote(identity)->fakePublications[index]->fakeTrack();
  }
};

TEST(ParticipantAudio, VolumeArithmetic) {
  const struct {
    double user, output, playback;
  } rows[] = {{2.0, 2.0, 4.0}, {3.0, 1.0, 2.0}, {0.5, 0.0, 0.0}, {1.0, 1.0, 1.0}, {-1.0, 1.0, 0.0}};
  // Row two shows where the cap sits: 3.0 * 1.0 would fit under 4.0, yet 2.0 comes out, so the
  // user's factor is cut to 2.0 before it is multiplied. A negative factor ends at 0.0.
  for (const auto& row : rows) EXPECT_DOUBLE_EQ(playbackVolume(row.user, row.output), row.playback);
  EXPECT_DOUBLE_EQ(clampPlaybackVolume(5.0), 4.0);
  EXPECT_DOUBLE_EQ(clampPlaybackVolume(-1.0), 0.0);
  // NaN compares false with every bound, so a plain min/max clamp could let it through; here it
  // falls back to the normal volume, 1.0.
  EXPECT_DOUBLE_EQ(clampPlaybackVolume(std::nan("")), 1.0);
  EXPECT_DOUBLE_EQ(clampOutputVolume(2.5), 2.0);
}

// A user with two devices takes the volume on both; the volume is clamped to 0..4.
TEST_F(RoomAudioTest, AParticipantsVolumeGoesOnEachOfTheirDevices) {
  peer("bob:1", 'b');
  peer("bob:2", 'c');
  peer("cat:1", 'd');
  Device& me = joined();
  // Dan stays in the room without a microphone. peers.back() is already dan here, because C++17
  // evaluates the callee, with its call of peer(), before the argument.
  drive(peer("dan:1", 'e').room->localParticipant()->unpublish(peers.back()->microphone()->id()));
  settle();
  const struct { double asked, set; } rows[] = {{5.0, 4.0}, {-1.0, 0.0}, {1.5, 1.5}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.asked);
    EXPECT_EQ(drive(me.controller.setParticipantVolume("bob", row.asked)), (QSet<QString>{"bob:1", "bob:2"}));
    EXPECT_DOUBLE_EQ(heard(me, "bob:1")->volume, row.set);
    EXPECT_DOUBLE_EQ(heard(me, "bob:2")->volume, row.set);
    EXPECT_DOUBLE_EQ(heard(me, "cat:1")->volume, 1.0);
  }
  EXPECT_TRUE(drive(me.controller.setParticipantVolume("dan", 1.0)).isEmpty()) << "no microphone: skipped";
  drive(me.controller.disconnect());
  EXPECT_TRUE(drive(me.controller.setParticipantVolume("bob", 1.0)).isEmpty());
}

TEST_F(RoomAudioTest, ARefusedVolumeIsLoggedOnceUntilItGoesOn) {
  peer("bob:1", 'b');
  Device& me = joined();
  const auto track = heard(me, "bob:1");
  track->failVolume = true;
  ravok::test::LogCapture log;
  // Three refusals in a row must add one log line, so a volume that is set again and again cannot
  // flood the log.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(drive(me.controller.setParticipantVolume("bob", 0.5)).isEmpty());
  const QString refused =
      QStringLiteral("the volume would not go on audio track %1: the volume cannot be set").arg(track->id());
  EXPECT_EQ(log.lines.count(refused), 1);
  track->failVolume = false;
  EXPECT_EQ(drive(me.controller.setParticipantVolume("bob", 0.5)), QSet<QString>{"bob:1"});
  drive(me.controller.setParticipantVolume("bob", 0.7));
  const QString wentOn = QStringLiteral("the volume went on audio track %1 after it was refused").arg(track->id());
  EXPECT_EQ(log.lines.count(wentOn), 1);
  track->failVolume = true;
  drive(me.controller.setParticipantVolume("bob", 0.5));
  EXPECT_EQ(log.lines.count(refused), 2) << "refused anew after it went on";
}

// Deafening switches off every received sound and tells the room ("true", then the empty text);
// undeafening switches on the microphones and only the share sounds the user listens to.
TEST_F(RoomAudioTest, DeafeningAndShareSounds) {
  for (const bool listening : {false, true}) {
    SCOPED_TRACE(listening);
    // Both passes use the identities bob:1 and me:1, so the rooms of the first pass go before the
    // new ones join.
    peers.clear();
    devices.clear();
    Peer& bob = peer("bob:1", 'b');
    auto share = drive(peerEngine.createScreenShareTracks(media::ScreenCaptureOptions{}, true));
    drive(bob.room->localParticipant()->publishAudio(share.audio, media::AudioPublishOptions{}));
    Device& me = joined();
    const auto microphone = me.room()->remote("bob:1")->fakePublications[0];
    const auto sound = me.room()->remote("bob:1")->fakePublications[1];
    // Chosen before the deafening, so the pass with false can show that undeafening restores this
    // choice and does not switch everything on.
    me.controller.setShareHeard(listening, "bob:1");
    settle();
    EXPECT_EQ(sound->isEnabled(), listening);
    int notified = 0;
    QObject::connect(&me.controller, &LiveKitRoomController::changed, [&] { ++notified; });

    me.controller.setDeafened(true);
    settle();
    EXPECT_TRUE(me.controller.isDeafened());
    EXPECT_FALSE(microphone->isEnabled());
    EXPECT_FALSE(sound->isEnabled());
    EXPECT_EQ(bob.fake->remote("me:1")->attributes().value("deafened"), "true");
    EXPECT_GE(notified, 1);

    me.controller.setDeafened(false);
    settle();
    EXPECT_TRUE(microphone->isEnabled());
    EXPECT_EQ(sound->isEnabled(), listening);
    const auto attributes = me.controller.localParticipant()->attributes();
    ASSERT_TRUE(attributes.contains("deafened")) << "the empty text, not absent";
    EXPECT_EQ(attributes.value("deafened"), "");
    // The default "absent" tells a missing mark from an empty one; a plain value() would give the
    // empty text for both.
    EXPECT_EQ(bob.fake->remote("me:1")->attributes().value("deafened", "absent"), "");

    // The mark, once sent, goes again after every reconnection.
    bob.fake->remote("me:1")->attributes_.insert("deafened", "stale");
    // Bob's copy now reads "stale", so the empty text can come back only if the mark is sent
    // again.
    sfu.beginReconnect("me:1", false);
    settle();
    sfu.finishReconnect("me:1");
    settle();
    EXPECT_EQ(bob.fake->remote("me:1")->attributes().value("deafened"), "");

    const auto volumeTrack = sound->fakeTrack();
    // 3.0 ends as 2.0, where a participant's volume may reach 4.0. In the pass with listening
    // false the sound is switched off and still takes the volume.
    drive(me.controller.setShareSoundVolume("bob:1", 3.0));
    EXPECT_DOUBLE_EQ(volumeTrack->volume, 2.0);
  }
}

TEST_F(RoomAudioTest, MuteWithTheSameValueDoesNothingAndUnmutingPublishesOnTheChosenDevice) {
  Device& me = joined();
  me.engine.devices = {{QStringLiteral("mic"), QStringLiteral("Microphone"), media::DeviceKind::audioInput}};
  int notified = 0;
  QObject::connect(&me.controller, &LiveKitRoomController::changed, [&] { ++notified; });
  // joined() leaves the microphone unmuted, so this asks for the present state and must not signal
  // a change.
  drive(me.controller.setMuted(false, std::nullopt));
  EXPECT_EQ(notified, 0);
  drive(me.controller.setMuted(true, std::nullopt));
  EXPECT_TRUE(me.controller.isMuted());
  EXPECT_TRUE(me.microphone()->isMuted());
  EXPECT_EQ(notified, 1);
  // With the track gone, the unmute has nothing to switch back on and must publish a new
  // microphone, opened on the device passed to it.
  drive(me.controller.localParticipant()->unpublish(me.microphone()->id()));
  settle();
  drive(me.controller.setMuted(false, QStringLiteral("mic")));
  ASSERT_TRUE(me.microphone());
  EXPECT_FALSE(me.microphone()->isMuted());
  EXPECT_EQ(std::get<media::AudioCaptureOptions>(me.microphone()->captureOptions()).deviceId, "mic");
}

// Moved to the system default, the track names no device and follows the system from then on;
// gain set while muted waits for the unmute.
TEST_F(RoomAudioTest, TheMicrophonesDeviceAndGain) {
  Device& me = device();
  EXPECT_FALSE(drive(me.controller.switchMicrophone(QStringLiteral("mic"))));
  drive(me.controller.connect(me.join()));
  EXPECT_TRUE(drive(me.controller.switchMicrophone(QStringLiteral("mic"))));
  EXPECT_EQ(std::get<media::AudioCaptureOptions>(me.microphone()->captureOptions()).deviceId, "mic");
  EXPECT_TRUE(drive(me.controller.switchMicrophone(std::nullopt)));
  EXPECT_EQ(std::get<media::AudioCaptureOptions>(me.microphone()->captureOptions()),
            me.room()->options().defaultMicrophoneCapture);

  const int restarts = me.microphone()->restarts;
  // A live track takes the new gain by one restart, counted from the number above because the
  // device switches may have restarted it too.
  EXPECT_TRUE(drive(me.controller.setMicrophoneAgc(false)));
  EXPECT_EQ(me.microphone()->restarts, restarts + 1);
  EXPECT_FALSE(std::get<media::AudioCaptureOptions>(me.microphone()->captureOptions()).autoGainControl);
  drive(me.controller.setMuted(true, std::nullopt));
  // False means not applied yet: there is no restart while muted, but the choice is kept and the
  // unmute puts it on the track.
  EXPECT_FALSE(drive(me.controller.setMicrophoneAgc(true)));
  EXPECT_EQ(me.microphone()->restarts, restarts + 1);
  drive(me.controller.setMuted(false, std::nullopt));
  EXPECT_TRUE(std::get<media::AudioCaptureOptions>(me.microphone()->captureOptions()).autoGainControl);
  EXPECT_TRUE(me.controller.autoGainControl());
}

// The meter reads every 100 ms while listened to, 0.0 while muted; two listeners share one timer,
// and each call makes a stream of its own.
TEST_F(RoomAudioTest, TheMicrophoneLevelMeter) {
  Device& me = joined();
  me.microphone()->audioLevel = 0.25;
  // Other timers may already be pending on the shared clock, so the meter's are counted from this
  // number.
  const int timers = clock.pendingTimers();
  const auto levels = me.controller.microphoneLevels();
  QList<double> first;
  QList<double> second;
  Subscription a = levels->listen([&](double level) { first.append(level); });
  Subscription b = levels->listen([&](double level) { second.append(level); });
  EXPECT_EQ(clock.pendingTimers(), timers + 1);
  settle();
  // 200 ms give two ticks at 100 ms. The first listener has a third value because one reading is
  // taken as listening begins, which the second joined too late to get.
  clock.advance(Millis(200));
  settle();
  EXPECT_EQ(first, (QList<double>{0.25, 0.25, 0.25}));
  EXPECT_EQ(second, (QList<double>{0.25, 0.25}));

  me.microphone()->audioLevel = 1.7;
  clock.advance(Millis(100));
  settle();
  EXPECT_EQ(first.last(), 1.0);
  drive(me.controller.setMuted(true, std::nullopt));
  clock.advance(Millis(100));
  settle();
  EXPECT_EQ(first.last(), 0.0);

  const auto other = me.controller.microphoneLevels();
  Subscription c = other->listen([](double) {});
  EXPECT_EQ(clock.pendingTimers(), timers + 2);
  // Cancelling a and b ends the first stream's timer, cancelling c the other's; a timer left
  // running would keep the count above the starting number.
  a.cancel();
  b.cancel();
  c.cancel();
  EXPECT_EQ(clock.pendingTimers(), timers);
}

}  // namespace
}  // namespace ravok::calls::test
