#pragma once
// Our interface to the SFU client and the WebRTC stack as a whole: rooms made from room options,
// local tracks from capture options, the audio engine, devices and the output choice, desktop
// capture sources with thumbnails, and a local pair of peer connections (the microphone test).
// One engine serves the process.
//
// Threads and failures as in media_room.h: main thread only; tasks complete and events arrive on
// the main thread; failures are std::exceptions with an English text.
//
// Frame encryption is ours in every engine: a room made with a key provider encrypts every own
// frame with FrameCryptor under the provider's keys and decrypts every received frame likewise
// (frame_crypto.h); the engine's own frame-key scheme, if it has one, is never used.
//
// Hook points: an engine consults the room's MediaHooks where the coverage rules must apply
// (ravok_covered_codecs.h, ravok_start_bitrate.h). The defaults give every answer the video start
// bit rate and change nothing else.

#include <QByteArray>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/calls/media/frame_crypto.h"
#include "core/calls/media/media_room.h"
#include "core/calls/media/ravok_start_bitrate.h"

namespace ravok::calls::media {

// What the engine asks of the app at the points where frame-encryption coverage is decided.
class MediaHooks {
 public:
  virtual ~MediaHooks() = default;

  // The codec preferences of a video transceiver of a frame-encrypted room, before they are
  // applied; the answer is applied (a failure to apply is only logged by the engine).
  virtual QList<CodecCapability> videoCodecPreferences(QList<CodecCapability> offered) { return offered; }
  // The video codec settled for a new publication, and again a different codec that the SFU
  // answers with, before it is adopted: an error text fails the publication with that text.
  virtual std::optional<QString> refuseCodec(const QString& codec) {
    Q_UNUSED(codec);
    return std::nullopt;
  }
  // Before a subscription request for a publication without a track: false sends nothing.
  virtual bool maySubscribe(RemoteParticipant& participant, RemotePublication& publication) {
    Q_UNUSED(participant);
    Q_UNUSED(publication);
    return true;
  }
  // A track arrives for a publication, before it is attached and started: false refuses it (it
  // is never attached; its media stays off).
  virtual bool trackArriving(RemoteParticipant& participant, RemotePublication& publication, RemoteTrack& track) {
    Q_UNUSED(participant);
    Q_UNUSED(publication);
    Q_UNUSED(track);
    return true;
  }
  // After every update of a publication's track information (TrackInfoUpdated follows).
  virtual void trackInfoUpdated(RemoteParticipant& participant, RemotePublication& publication) {
    Q_UNUSED(participant);
    Q_UNUSED(publication);
  }
  // A received track's cryptor changed state, before TrackCryptorState is published.
  virtual void remoteCryptorState(RemoteParticipant& participant, RemotePublication& publication, RemoteTrack& track,
                                  FrameCryptorState state) {
    Q_UNUSED(participant);
    Q_UNUSED(publication);
    Q_UNUSED(track);
    Q_UNUSED(state);
  }
  // A remote session description, before it is set: by default an answer gets the video start
  // bit rate, so that every room's publisher sets it whoever made the room.
  virtual QString remoteDescription(SdpType type, QString sdp) { return withVideoStartBitrate(type, sdp); }
};

struct RoomOptions {
  VideoCaptureOptions defaultCameraCapture;
  ScreenCaptureOptions defaultScreenCapture;
  AudioCaptureOptions defaultMicrophoneCapture;
  VideoPublishOptions defaultVideoPublish;
  AudioPublishOptions defaultAudioPublish;
  bool adaptiveStream = true;
  bool dynacast = true;
  // Every frame encrypted under these keys; none: no frame encryption.
  std::shared_ptr<FrameKeyProvider> frameKeys;
  // None: the defaults of MediaHooks.
  std::shared_ptr<MediaHooks> hooks;
};

// Two peer connections of this process, the first sending one track to the second.
class LocalPeerPair {
 public:
  virtual ~LocalPeerPair() = default;
  // Adds the track to the sender and exchanges offer, answer and candidates; completes when both
  // descriptions are set. The received track follows on trackReceived().
  virtual QCoro::Task<void> connect(std::shared_ptr<LocalTrack> track) = 0;
  virtual std::shared_ptr<RemoteTrack> receivedTrack() const = 0;
  virtual Broadcast<std::shared_ptr<RemoteTrack>>& trackReceived() = 0;
  // Statistics: "inbound-rtp" of the receiver and "media-source" of the sender carry "audioLevel".
  virtual QCoro::Task<QList<StatsReport>> receiverStats() = 0;
  virtual QCoro::Task<QList<StatsReport>> senderStats() = 0;
  virtual QCoro::Task<void> close() = 0;
};

class MediaEngine {
 public:
  virtual ~MediaEngine() = default;

  // Whether frame encryption works on this platform.
  virtual bool frameEncryptionAvailable() const = 0;

  virtual std::unique_ptr<MediaRoom> createRoom(RoomOptions options) = 0;

  // Marks the audio engine's input and output unavailable (held) or available again. Releasing
  // starts the engine and throws when it will not start.
  virtual void setAudioEngineHeld(bool held) = 0;

  virtual QCoro::Task<QList<MediaDevice>> listDevices() = 0;
  // Plays remote audio on this output.
  virtual QCoro::Task<void> selectAudioOutput(MediaDevice device) = 0;

  virtual QCoro::Task<std::shared_ptr<LocalTrack>> createAudioTrack(AudioCaptureOptions options) = 0;
  virtual QCoro::Task<std::shared_ptr<LocalTrack>> createCameraTrack(VideoCaptureOptions options) = 0;
  struct ScreenShareTracks {
    std::shared_ptr<LocalTrack> video;
    std::shared_ptr<LocalTrack> audio;  // none when the source's sound cannot be captured
  };
  virtual QCoro::Task<ScreenShareTracks> createScreenShareTracks(ScreenCaptureOptions options, bool withAudio) = 0;

  // Screens first, then windows, each in the capturer's order.
  virtual QCoro::Task<QList<DesktopSource>> desktopSources() = 0;
  // A JPEG of one source; a width and height of 0 ask for the source's own size.
  virtual QCoro::Task<std::optional<QByteArray>> sourceThumbnail(QString sourceId, int width, int height) = 0;
  virtual QList<Display> displays() const = 0;

  virtual QCoro::Task<std::unique_ptr<LocalPeerPair>> createLocalPeerPair() = 0;
};

}  // namespace ravok::calls::media
