// The microphone test over the fake engine's local peer pair: it never runs beside a room, a
// call stops it with a last 0.0, quick changes leave one loopback, a receiver without a track
// fails the start, and the loopback plays at the output volume.

#include "core/roommedia/microphone_test.h"
#include "room_media_fixture.h"

namespace ravok::roommedia::test {
namespace {

using calls::media::AudioCaptureOptions;

// The list is read when the ask is made, so a test that changes listed changes the next answer and
// not one already given.
class ListedMicrophones final : public MicrophoneDevices {
 public:
  QCoro::Task<QList<MicrophoneDevice>> audioInputs() override { co_return QList<MicrophoneDevice>(listed); }
  QList<MicrophoneDevice> listed;
};

class MicrophoneTestTest : public RoomMediaTest {
 protected:
  void SetUp() override {
    for (const char* id : {"a", "b", "c"}) microphones.listed.append({QString::fromLatin1(id), QString()});
  }
  // The tracks still open, by their microphone (none: the system's default).
  QList<std::optional<QString>> openTracks() {
    QList<std::optional<QString>> open;
    for (const auto& track : me.engine.tracks) {
      // The engine keeps stopped tracks in its list, so they are skipped here. std::get throws for
      // a track that was not made with audio options, so this helper fits only tests that open
      // microphones.
      if (!track->isStopped()) open.append(std::get<AudioCaptureOptions>(track->captureOptions()).deviceId);
    }
    return open;
  }
  // The peer pair owns the track. A new loopback brings a new pair, so ask again after each change
  // instead of keeping the pointer.
  ravok::test::FakeRemoteTrack* received() {
    return me.engine.lastPeerPair
               ? static_cast<ravok::test::FakeRemoteTrack*>(me.engine.lastPeerPair->receivedTrack().get())
               : nullptr;
  }

  // Members are built from top to bottom and each takes references to earlier ones, so this order
  // must stay. The test object comes last and is destroyed first.
  RoomDevice& me = roomDevice();
  settings::OutputVolumeService volume{me.store};
  ListedMicrophones microphones;
  HighPreparation preparation{me.noise, me.noiseSuppression,
                              [](QString) -> QCoro::Task<QByteArray> { co_return QByteArray(); }};
  NoiseSuppressionLevels levels{me.noiseSuppression, me.media, me.noise, preparation, clock};
  MicrophoneTest test{me.noise,    levels,     {me.microphone, me.speaker, volume, me.autoGainControl},
                      microphones, me.runtime, me.media,
                      clock};
};

TEST_F(MicrophoneTestTest, ItWaitsForAFreeRoomShowsLevelsAndACallStopsIt) {
  const auto voice = me.media.joinChannel(QStringLiteral("v1"), 0, {}, seedOf('a'));
  drive(voice->up());
  test.start();
  EXPECT_FALSE(test.running()) << "a voice channel holds the room";
  drive(voice->release());
  settle();

  QList<double> levelsSeen;
  Subscription s = test.levels().listen([&](double level) { levelsSeen.append(level); });
  test.start();
  settle();
  ASSERT_TRUE(test.running());
  ASSERT_EQ(me.engine.tracks.size(), 1);
  // The level changes after the start, and one 100 ms step of the fake clock is enough to bring
  // 0.4 to the listener.
  me.engine.tracks.last()->audioLevel = 0.4;
  clock.advance(Millis(100));
  settle();
  ASSERT_FALSE(levelsSeen.isEmpty());
  EXPECT_DOUBLE_EQ(levelsSeen.last(), 0.4);

  // The call's up() is not awaited before the checks: joining alone has to stop the test and close
  // its track.
  const auto call = me.media.joinCall(QStringLiteral("call-1"), QStringLiteral("conv-1"), seedOf('b'));
  settle();
  EXPECT_FALSE(test.running());
  EXPECT_EQ(levelsSeen.last(), 0.0);
  EXPECT_TRUE(openTracks().isEmpty());
  const int seen = levelsSeen.size();
  clock.advance(Millis(500));
  settle();
  EXPECT_EQ(levelsSeen.size(), seen) << "no level after the stop";
  drive(call->up());
}

TEST_F(MicrophoneTestTest, QuickMicrophoneChangesLeaveOneLoopbackForTheLastChoice) {
  drive(me.microphone.setDeviceId(QStringLiteral("gone")));
  test.start();
  settle();
  EXPECT_EQ(openTracks(), (QList<std::optional<QString>>{std::nullopt})) << "an unlisted microphone: the default";
  // Nothing settles fully between the choices, so a change can arrive while the loopback for the
  // one before is still being made. Only c may stay open.
  for (const char* id : {"a", "b", "c"}) drive(me.microphone.setDeviceId(QString::fromLatin1(id)));
  settle();
  EXPECT_EQ(openTracks(), (QList<std::optional<QString>>{QStringLiteral("c")}));
  EXPECT_TRUE(test.running());
  EXPECT_FALSE(test.failed());
}

TEST_F(MicrophoneTestTest, AReceiverWithoutATrackFailsTheStartAfterFiveSeconds) {
  me.engine.peerPairsDeliver = false;
  test.start();
  settle();
  // 4900 ms is just short of the limit and the next 100 ms reach 5000, so the two checks pin the
  // limit from both sides.
  clock.advance(Millis(4900));
  settle();
  EXPECT_TRUE(test.running());
  clock.advance(Millis(100));
  settle();
  EXPECT_FALSE(test.running());
  EXPECT_TRUE(test.failed());
  EXPECT_TRUE(openTracks().isEmpty());
  // The next start clears the failure.
  me.engine.peerPairsDeliver = true;
  test.start();
  settle();
  EXPECT_FALSE(test.failed());
  EXPECT_TRUE(test.running());
}

TEST_F(MicrophoneTestTest, TheLoopbackPlaysAtTheOutputVolumeOnTheChosenSpeaker) {
  // The volume is set before the start, so 2.0 must come from the stored value; the later 0.5 has
  // to reach a loopback that already plays.
  drive(volume.setVolume(2.0));
  test.start();
  settle();
  ASSERT_NE(received(), nullptr);
  EXPECT_DOUBLE_EQ(received()->volume, 2.0);
  ASSERT_TRUE(me.engine.selectedOutput.has_value());
  EXPECT_EQ(me.engine.selectedOutput->deviceId, "default");
  drive(volume.setVolume(0.5));
  settle();
  EXPECT_DOUBLE_EQ(received()->volume, 0.5);
  // Another speaker: a loopback made on it, still at the volume.
  me.engine.devices.append({QStringLiteral("spk2"), QString(), calls::media::DeviceKind::audioOutput});
  drive(me.speaker.setDeviceId(QStringLiteral("spk2")));
  settle();
  EXPECT_EQ(me.engine.selectedOutput->deviceId, "spk2");
  // One open track means that the loopback on the first speaker was closed when the new one was
  // made.
  EXPECT_EQ(openTracks().size(), 1);
  EXPECT_DOUBLE_EQ(received()->volume, 0.5);
  test.stop();
  EXPECT_FALSE(test.running());
}

}  // namespace
}  // namespace ravok::roommedia::test
