#pragma once
// The Linux media engine: rooms on GStreamer's webrtcbin (gst_room.h), local tracks from
// PulseAudio, a camera (or a test pattern where there is none) and the X screen, devices from
// GStreamer's device monitor, desktop sources with JPEG thumbnails, and the microphone test's
// local pair. Frame encryption is always ours (frame_crypto.h). The SFU's signalling connections
// take the TLS settings the engine is made with: the app hands over those of its service clients
// (network::appServiceTlsConfiguration()), so that a CA the app is told to trust holds for the SFU too.
//
// Threads: main thread only; device and thumbnail work runs on worker threads and completes on
// the main thread. Failures: std::runtime_error with an English text.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <memory>
#include <optional>

#include "core/callmedia/engine_seams.h"
#include "core/calls/media/media_engine.h"

namespace ravok::callmedia {

class GstRoom;

class GstMediaEngine final : public QObject, public calls::media::MediaEngine {
  Q_OBJECT
 public:
  explicit GstMediaEngine(QSslConfiguration signalTls, EngineSeams seams = {}, QObject* parent = nullptr);
  ~GstMediaEngine() override;

  bool frameEncryptionAvailable() const override { return true; }
  std::unique_ptr<calls::media::MediaRoom> createRoom(calls::media::RoomOptions options) override;
  void setAudioEngineHeld(bool held) override;
  bool isAudioEngineHeld() const { return held_; }
  QCoro::Task<QList<calls::media::MediaDevice>> listDevices() override;
  QCoro::Task<void> selectAudioOutput(calls::media::MediaDevice device) override;
  QCoro::Task<std::shared_ptr<calls::media::LocalTrack>> createAudioTrack(
      calls::media::AudioCaptureOptions options) override;
  QCoro::Task<std::shared_ptr<calls::media::LocalTrack>> createCameraTrack(
      calls::media::VideoCaptureOptions options) override;
  QCoro::Task<ScreenShareTracks> createScreenShareTracks(calls::media::ScreenCaptureOptions options,
                                                         bool withAudio) override;
  QCoro::Task<QList<calls::media::DesktopSource>> desktopSources() override;
  QCoro::Task<std::optional<QByteArray>> sourceThumbnail(QString sourceId, int width, int height) override;
  QList<calls::media::Display> displays() const override;
  QCoro::Task<std::unique_ptr<calls::media::LocalPeerPair>> createLocalPeerPair() override;

 private:
  std::shared_ptr<const EngineSeams> seams_;
  QSslConfiguration signalTls_;
  std::optional<calls::media::MediaDevice> output_;
  // The rooms made here, for an output chosen while they play.
  QList<QPointer<GstRoom>> rooms_;
  bool held_ = false;
};

}  // namespace ravok::callmedia
