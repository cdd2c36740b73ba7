// Audio device picks over the real room media on the fake layer: the lists without the system's
// "default" entry, the ticks, and picks that only remember or move the live room.

#include <gtest/gtest.h>

#include "core/roommedia/device_picks.h"
#include "room_media_fixture.h"

namespace ravok::roommedia::test {
namespace {

using calls::media::DeviceKind;

TEST_F(RoomMediaTest, AudioPicksListTickAndPickThroughTheRoomMedia) {
  RoomDevice& me = roomDevice();
  me.engine.devices = {{"default", "Default", DeviceKind::audioInput}, {"", "Unnamed", DeviceKind::audioInput},
                       {"mic-1", "USB", DeviceKind::audioInput},       {"default", "Default", DeviceKind::audioOutput},
                       {"out-1", "Headset", DeviceKind::audioOutput},  {"cam-1", "Camera", DeviceKind::videoInput}};
  LiveKitMicrophoneDevices microphones(runtimeDevices(me.runtime));
  LiveKitSpeakerDevices speakers(runtimeDevices(me.runtime));
  AudioDevicePicks picks(microphones, me.microphone, speakers, me.speaker, me.media);
  int chosenChanges = 0;
  Subscription chosen = picks.listenChosen([&] { ++chosenChanges; });

  const QList<MicrophoneDevice> mics = drive(picks.microphones());
  EXPECT_EQ(mics, QList<MicrophoneDevice>({{"mic-1", "USB"}}));
  EXPECT_EQ(drive(picks.speakers()), QList<SpeakerDevice>({{"out-1", "Headset"}}));
  EXPECT_EQ(picks.tickedMicrophone(mics), std::nullopt);

  // No room is live: the pick is only remembered, and the lists stay as they were.
  EXPECT_EQ(drive(picks.pickMicrophone("mic-1")), ChoiceOutcome::onlyRemembered);
  EXPECT_EQ(picks.tickedMicrophone(mics), "mic-1");
  EXPECT_EQ(drive(picks.microphones()), mics);
  EXPECT_EQ(chosenChanges, 1);
  // A chosen device that was unplugged ticks nothing: the system default shows.
  me.engine.devices.removeAt(2);
  EXPECT_EQ(picks.tickedMicrophone(drive(picks.microphones())), std::nullopt);

  const auto lease = me.media.joinChannel(QStringLiteral("v1"), 0, {}, seedOf('a'));
  drive(lease->up());
  EXPECT_EQ(drive(picks.pickSpeaker("nowhere")), ChoiceOutcome::wouldNotTake);
  EXPECT_EQ(drive(picks.pickSpeaker("out-1")), ChoiceOutcome::moved);
  EXPECT_EQ(chosenChanges, 3);
  EXPECT_TRUE(micSettingsReachable());
  EXPECT_EQ(kMicSettingsUri, "ms-settings:privacy-microphone");
}

TEST_F(RoomMediaTest, TheCameraChooserSwitchesTheLiveCameraAndStopsAPreviewOnce) {
  RoomDevice& me = roomDevice();
  me.engine.devices = {{"cam-1", "Camera", DeviceKind::videoInput}};
  LiveKitCameraChooser chooser(me.media, me.runtime);
  EXPECT_FALSE(chooser.isPublishingCamera());
  EXPECT_FALSE(drive(chooser.switchLiveCamera(QStringLiteral("cam-1"))));  // only remembered
  EXPECT_EQ(me.camera.deviceId(), "cam-1");

  std::unique_ptr<CameraPreview> preview = drive(chooser.openPreview(QStringLiteral("cam-1")));
  ASSERT_TRUE(preview->track());
  drive(preview->stop());
  EXPECT_TRUE(preview->track()->isStopped());
  drive(preview->stop());
  EXPECT_TRUE(preview->isStopped());
}

}  // namespace
}  // namespace ravok::roommedia::test
