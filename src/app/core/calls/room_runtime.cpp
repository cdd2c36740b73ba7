/*
 * Carries out the call controller's room, key, microphone, speaker and capture requests on one
 * media engine, and passes noise suppression on to its own engine. Much of it forwards directly;
 * the logic lies in counting holds on the audio engine, in falling back when a chosen microphone
 * is not listed, and in publishing a microphone that starts silenced. Requests that have no
 * meaning on this platform either do nothing or fail with an error through their task.
 */
#include "core/calls/room_runtime.h"

#include <stdexcept>

#include "core/calls/participant_audio.h"

namespace ravok::calls {

using namespace media;

namespace {

// The SFU client's key provider as the controller sees it: one key per participant identity (no
// shared key), never ratcheted by the client, decryption that never gives up, a ring of 16 and
// frames discarded while a cryptor has no key; all of it is how FrameCryptor works.
class BaseKeyProviderAdapter final : public CallKeyProvider {
 public:
  BaseKeyProviderAdapter() : keys_(std::make_shared<FrameKeyProvider>()) {}

  void setKey(crypto::ByteView key, int index, const QString& identity) override {
    keys_->setKey(identity, index, key);
  }
  // Hands out the same object that setKey writes to, so keys set afterwards land in the provider
  // the receiver already holds.
  std::shared_ptr<FrameKeyProvider> e2eeOptions() const override { return keys_; }

 private:
  std::shared_ptr<FrameKeyProvider> keys_;
};

}  // namespace

LiveKitRoomRuntime::LiveKitRoomRuntime(MediaEngine& engine, NoiseSuppressionEngine& noiseSuppression)
    : engine_(engine), noiseSuppression_(noiseSuppression) {}

std::shared_ptr<CallKeyProvider> LiveKitRoomRuntime::createKeyProvider() {
  return std::make_shared<BaseKeyProviderAdapter>();
}

std::shared_ptr<MediaRoom> LiveKitRoomRuntime::createRoom(RoomOptions options) {
  return engine_.createRoom(std::move(options));
}

void LiveKitRoomRuntime::setAudioEngineHeld(bool held) {
  if (held) {
    // Holds are counted, and the engine hears of the first and the last alone: two holds and two
    // releases reach it as one true and one false.
    if (holds_++ == 0) engine_.setAudioEngineHeld(true);
    return;
  }
  // A release without a hold is ignored; otherwise the count would go negative and the next hold
  // would not reach the engine.
  if (holds_ == 0) return;
  if (--holds_ == 0) engine_.setAudioEngineHeld(false);
}

QCoro::Task<bool> LiveKitRoomRuntime::listsMicrophone(QString deviceId) {
  QList<MediaDevice> devices;
  try {
    devices = co_await engine_.listDevices();
  } catch (const std::exception&) {
    // A failed listing counts as not listed, so enableMicrophone goes on without a chosen device
    // instead of failing.
    co_return false;
  }
  for (const MediaDevice& device : devices) {
    if (device.kind == DeviceKind::audioInput && device.deviceId == deviceId) co_return true;
  }
  co_return false;
}

QCoro::Task<void> LiveKitRoomRuntime::enableMicrophone(std::shared_ptr<MediaRoom> room, bool autoGainControl,
                                                       std::optional<QString> deviceId, bool silenced) {
  if (deviceId) {
    const bool listed = co_await listsMicrophone(*deviceId);
    if (!listed) deviceId.reset();
  }
  // Starts from the room's own capture defaults and replaces just the gain control and the device;
  // an empty device id leaves the choice open.
  AudioCaptureOptions capture = room->options().defaultMicrophoneCapture;
  capture.autoGainControl = autoGainControl;
  capture.deviceId = deviceId;
  const std::shared_ptr<LocalParticipant> local = room->localParticipant();
  // The silenced path is for a first publication. Where the participant already has a microphone
  // publication, the call below enables that one and no second track is made.
  if (silenced && local && !microphoneIn(local->publications())) {
    co_await publishSilenced(room, capture);
    co_return;
  }
  if (!local) throw std::runtime_error("the room is not connected");
  // The desktop's browser check never answers that the microphone was refused: the failure
  // passes on as it is.
  co_await local->setMicrophoneEnabled(true, capture);
}

QCoro::Task<void> LiveKitRoomRuntime::publishSilenced(std::shared_ptr<MediaRoom> room, AudioCaptureOptions capture) {
  const std::shared_ptr<LocalTrack> track = co_await engine_.createAudioTrack(capture);
  // Silenced before it is published, so no sound from the microphone goes out between publishing
  // and a later mute.
  track->setSilenced(true);
  // Read after the track was created, since the room may have lost its participant during that
  // wait; the check inside the try then still stops the track.
  const std::shared_ptr<LocalParticipant> local = room->localParticipant();
  const AudioPublishOptions publish = room->options().defaultAudioPublish;
  // The failure is carried out of the handler because C++ does not allow co_await inside a catch
  // block, and stopping the track has to be awaited.
  std::exception_ptr failure;
  try {
    if (!local) throw std::runtime_error("the room is not connected");
    co_await local->publishAudio(track, publish);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  try {
    // An unpublished track has no other user here, so it is stopped before the error goes on. A
    // failure to stop is dropped so that the caller gets the publishing error.
    co_await track->stop();
  } catch (const std::exception&) {
  }
  std::rethrow_exception(failure);
}

QCoro::Task<void> LiveKitRoomRuntime::selectSpeaker(QString deviceId, std::shared_ptr<MediaRoom> room) {
  Q_UNUSED(room);
  // The default output is selected without looking it up, so it works even when the device list
  // does not name it. Any other id must be listed as an output, or the call fails.
  if (deviceId == QLatin1String("default")) {
    MediaDevice output{QStringLiteral("default"), QString(), DeviceKind::audioOutput};
    co_await engine_.selectAudioOutput(output);
    co_return;
  }
  const QList<MediaDevice> devices = co_await engine_.listDevices();
  for (const MediaDevice& device : devices) {
    if (device.kind == DeviceKind::audioOutput && device.deviceId == deviceId) {
      co_await engine_.selectAudioOutput(device);
      co_return;
    }
  }
  throw std::runtime_error(QStringLiteral("the chosen speaker is not listed: %1").arg(deviceId).toStdString());
}

void LiveKitRoomRuntime::sendUnderKeyIndex(MediaRoom& room, int index) {
  // A room without frame encryption is left untouched, so callers need not check first.
  if (room.usesFrameEncryption()) room.setOwnKeyIndex(index);
}

QCoro::Task<NoiseSuppressionOutcome> LiveKitRoomRuntime::setNoiseSuppressionLevel(NoiseSuppressionLevel level) {
  return noiseSuppression_.setLevel(level);
}

QCoro::Task<void> LiveKitRoomRuntime::reopenAudioEngine(std::function<bool()> stillWanted) {
  Q_UNUSED(stillWanted);
  throw std::runtime_error("the audio engine has no gate to reopen here: iOS and the Mac alone");
  // Not reached, but its presence makes the function a coroutine: the error is then stored in the
  // task and appears when it is awaited, not at the call.
  co_return;
}

QCoro::Task<void> LiveKitRoomRuntime::reopenAudioSession() { co_return; }

QCoro::Task<std::shared_ptr<LocalTrack>> LiveKitRoomRuntime::createCameraTrack(VideoCaptureOptions options) {
  return engine_.createCameraTrack(std::move(options));
}

QCoro::Task<MediaEngine::ScreenShareTracks> LiveKitRoomRuntime::createScreenShareTracks(ScreenCaptureOptions options,
                                                                                        bool withAudio) {
  return engine_.createScreenShareTracks(std::move(options), withAudio);
}

QCoro::Task<QList<DesktopSource>> LiveKitRoomRuntime::desktopSources() { return engine_.desktopSources(); }

QCoro::Task<QList<MediaDevice>> LiveKitRoomRuntime::listDevices() { return engine_.listDevices(); }

QCoro::Task<std::shared_ptr<LocalTrack>> LiveKitRoomRuntime::createAudioTrack(AudioCaptureOptions options) {
  return engine_.createAudioTrack(std::move(options));
}

QCoro::Task<std::unique_ptr<LocalPeerPair>> LiveKitRoomRuntime::createLocalPeerPair() {
  return engine_.createLocalPeerPair();
}

QCoro::Task<std::optional<QByteArray>> LiveKitRoomRuntime::sourceThumbnail(QString sourceId, int width, int height) {
  return engine_.sourceThumbnail(std::move(sourceId), width, height);
}

QList<Display> LiveKitRoomRuntime::displays() const { return engine_.displays(); }

QCoro::Task<void> LiveKitRoomRuntime::requestFullScreenCapture() {
  throw std::runtime_error("full-screen capture permission is asked for on phones alone");
  // Keeps this a coroutine, as in reopenAudioEngine, so the error arrives through the task.
  co_return;
}

}  // namespace ravok::calls
