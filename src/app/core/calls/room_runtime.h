#pragma once
// The one place where the call engine touches the SFU client's key provider, room construction,
// audio engine and output device (RoomRuntime), and its view of the key provider
// (CallKeyProvider). LiveKitRoomRuntime serves them over a MediaEngine; one runtime and one
// engine serve the process.
//
// The audio engine's hold is counted: every attempt to join holds it while the join runs and
// releases only its own hold, so that an attempt that is superseded or fails never lets go of the
// hold a newer attempt took; the engine is held while any hold is outstanding and starts when the
// last one goes.
//
// Main thread. Failures are std::exceptions with an English text; keys never reach a log.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/calls/media/media_engine.h"
#include "core/calls/noise_suppression_engine.h"
#include "core/crypto/secret_bytes.h"

namespace ravok::calls {

// The frame-encryption keys of one room: a ring of 16 per participant identity.
class CallKeyProvider {
 public:
  virtual ~CallKeyProvider() = default;
  // Installs raw key bytes for one identity under one index (0..15) and makes that index the
  // identity's latest: own publications made afterwards encrypt under it.
  virtual void setKey(crypto::ByteView key, int index, const QString& identity) = 0;
  // The frame-encryption options of a room (GCM with these keys).
  virtual std::shared_ptr<media::FrameKeyProvider> e2eeOptions() const = 0;
};

class RoomRuntime {
 public:
  virtual ~RoomRuntime() = default;

  virtual std::shared_ptr<CallKeyProvider> createKeyProvider() = 0;
  // A new room, not yet connected.
  virtual std::shared_ptr<media::MediaRoom> createRoom(media::RoomOptions options) = 0;
  // Holds (true) or releases (false) the audio engine's input and output; counted (above). A
  // release that starts the engine throws when it will not start.
  virtual void setAudioEngineHeld(bool held) = 0;
  // Publishes the microphone, or unmutes its publication; with `publishSilenced` and no microphone
  // publication yet, publishes it silenced. A device the system does not list falls back to the
  // system default.
  virtual QCoro::Task<void> enableMicrophone(std::shared_ptr<media::MediaRoom> room, bool autoGainControl,
                                             std::optional<QString> deviceId, bool publishSilenced) = 0;
  // Plays remote audio on this output ("default": the system's). Fails with "the chosen speaker
  // is not listed: <id>" for an output the system does not list.
  virtual QCoro::Task<void> selectSpeaker(QString deviceId, std::shared_ptr<media::MediaRoom> room) = 0;
  // Encrypts the own frames under the key at `index` from now on.
  virtual void sendUnderKeyIndex(media::MediaRoom& room, int index) = 0;
  virtual QCoro::Task<NoiseSuppressionOutcome> setNoiseSuppressionLevel(NoiseSuppressionLevel level) = 0;
  // Mobile builds reopen their audio engine and session here; the desktop has neither to reopen.
  virtual QCoro::Task<void> reopenAudioEngine(std::function<bool()> stillWanted) = 0;
  virtual QCoro::Task<void> reopenAudioSession() = 0;

  // --- video: the camera, screen shares and the desktop's sources ---
  virtual QCoro::Task<std::shared_ptr<media::LocalTrack>> createCameraTrack(media::VideoCaptureOptions options) = 0;
  virtual QCoro::Task<media::MediaEngine::ScreenShareTracks> createScreenShareTracks(
      media::ScreenCaptureOptions options, bool withAudio) = 0;
  virtual QCoro::Task<QList<media::DesktopSource>> desktopSources() = 0;
  // A JPEG of one source; a width and height of 0 ask for its own size.
  virtual QCoro::Task<std::optional<QByteArray>> sourceThumbnail(QString sourceId, int width, int height) = 0;
  virtual QList<media::Display> displays() const = 0;
  // Audio inputs, audio outputs and cameras, in the stack's order.
  virtual QCoro::Task<QList<media::MediaDevice>> listDevices() = 0;
  // --- the microphone test: a local track sent between two peer connections of this process ---
  virtual QCoro::Task<std::shared_ptr<media::LocalTrack>> createAudioTrack(media::AudioCaptureOptions options) = 0;
  virtual QCoro::Task<std::unique_ptr<media::LocalPeerPair>> createLocalPeerPair() = 0;
  // Permission to capture the whole screen: a phone's question; the desktop answers with an error.
  virtual QCoro::Task<void> requestFullScreenCapture() = 0;
};

class LiveKitRoomRuntime final : public RoomRuntime {
 public:
  LiveKitRoomRuntime(media::MediaEngine& engine, NoiseSuppressionEngine& noiseSuppression);

  std::shared_ptr<CallKeyProvider> createKeyProvider() override;
  std::shared_ptr<media::MediaRoom> createRoom(media::RoomOptions options) override;
  void setAudioEngineHeld(bool held) override;
  QCoro::Task<void> enableMicrophone(std::shared_ptr<media::MediaRoom> room, bool autoGainControl,
                                     std::optional<QString> deviceId, bool publishSilenced) override;
  QCoro::Task<void> selectSpeaker(QString deviceId, std::shared_ptr<media::MediaRoom> room) override;
  void sendUnderKeyIndex(media::MediaRoom& room, int index) override;
  QCoro::Task<NoiseSuppressionOutcome> setNoiseSuppressionLevel(NoiseSuppressionLevel level) override;
  QCoro::Task<void> reopenAudioEngine(std::function<bool()> stillWanted) override;
  QCoro::Task<void> reopenAudioSession() override;
  QCoro::Task<std::shared_ptr<media::LocalTrack>> createCameraTrack(media::VideoCaptureOptions options) override;
  QCoro::Task<media::MediaEngine::ScreenShareTracks> createScreenShareTracks(media::ScreenCaptureOptions options,
                                                                             bool withAudio) override;
  QCoro::Task<QList<media::DesktopSource>> desktopSources() override;
  QCoro::Task<std::optional<QByteArray>> sourceThumbnail(QString sourceId, int width, int height) override;
  QList<media::Display> displays() const override;
  QCoro::Task<QList<media::MediaDevice>> listDevices() override;
  QCoro::Task<std::shared_ptr<media::LocalTrack>> createAudioTrack(media::AudioCaptureOptions options) override;
  QCoro::Task<std::unique_ptr<media::LocalPeerPair>> createLocalPeerPair() override;
  QCoro::Task<void> requestFullScreenCapture() override;

  // Holds outstanding (tests).
  int audioEngineHolds() const { return holds_; }

 private:
  QCoro::Task<bool> listsMicrophone(QString deviceId);
  QCoro::Task<void> publishSilenced(std::shared_ptr<media::MediaRoom> room, media::AudioCaptureOptions capture);

  media::MediaEngine& engine_;
  NoiseSuppressionEngine& noiseSuppression_;
  int holds_ = 0;
};

}  // namespace ravok::calls
