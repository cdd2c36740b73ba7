#pragma once
// The voice controls' end-to-end steps, run by the call flow's tests over Ana and Ben in a room
// (voice_controls_flow_test.cpp): what they need of the flow's devices.

#include <QVector>
#include <memory>

#include "call_client.h"
#include "core/calls/noise_suppression_engine.h"
#include "core/calls/room_runtime.h"
#include "core/roommedia/livekit_room_media.h"
#include "core/roommedia/microphone_test.h"
#include "core/settings/simple_settings.h"

namespace ravok::callmedia::test {

class VoiceFlow {
 public:
  virtual ~VoiceFlow() = default;
  virtual roommedia::LiveKitRoomMedia& mediaA() = 0;
  virtual std::shared_ptr<roommedia::RoomLease> leaseA() = 0;
  // What Ben decoded of Ana's track so far.
  virtual QVector<qint16> heardAtB() = 0;
  virtual calls::NoiseSuppressionEngine& noiseA() = 0;
  virtual settings::NoiseSuppressionService& noiseSettingA() = 0;
  virtual roommedia::MicrophoneTest::Settings audioSettingsA(settings::OutputVolumeService& volume) = 0;
  virtual calls::RoomRuntime& runtimeA() = 0;
  // Ana begins to join a call (the room is in use from then on).
  virtual void joinCallAtA() = 0;
};

// Push-to-talk through the X11 watcher and XTest, Ctrl+Shift+M in Ana's window, and the figure
// of a key press against an unmute; Ana and Ben are in a voice channel.
void pushToTalkAndTogglesFlow(VoiceFlow& flow);
// The microphone test with no room, stopped by a call.
void microphoneTestFlow(VoiceFlow& flow);

}  // namespace ravok::callmedia::test
