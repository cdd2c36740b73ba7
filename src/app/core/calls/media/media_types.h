#pragma once
// The values that cross the media layer: kinds and sources of tracks, frame-cryptor states,
// connection options, capture and publish options, sender encodings, devices and capture sources.
// Plain values with equality; any thread.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <chrono>
#include <optional>

namespace ravok::calls::media {

using Millis = std::chrono::milliseconds;

enum class TrackKind { audio, video };
enum class TrackSource { unknown, camera, microphone, screenShare, screenShareAudio };

// How a publication declares its frames encrypted.
enum class EncryptionType { none, gcm, custom };

// What the frame cryptor of one track last reported. `fresh` is the state before its first frame.
// keyRatcheted is never reported by our cryptor (keys are never ratcheted by the media layer) but
// is a state the rules must treat.
enum class FrameCryptorState { fresh, ok, encryptionFailed, decryptionFailed, missingKey, keyRatcheted, internalError };
QString toString(FrameCryptorState state);

enum class RoomConnectionState { disconnected, connecting, connected, reconnecting };

// Why the SFU closed the room for this participant.
enum class DisconnectReason { participantRemoved, roomDeleted, other };

struct IceServer {
  QStringList urls;
  QString username;
  QString credential;
  bool operator==(const IceServer&) const = default;
};

// The five waits of a connection.
struct ConnectTimeouts {
  Millis signalConnect{10000};   // the signalling connection to the SFU and its join reply
  Millis eventDebounce{20};      // coalescing of participant and track updates
  Millis peerConnection{10000};  // the peer connections reaching "connected"
  Millis iceRestart{10000};      // an ICE restart during a resume
  Millis publish{10000};         // the SFU acknowledging a publication
  bool operator==(const ConnectTimeouts&) const = default;
};

struct ConnectOptions {
  bool autoSubscribe = true;
  QList<IceServer> iceServers;
  int protocolVersion = 0;  // 0: the engine's own
  ConnectTimeouts timeouts;
  bool operator==(const ConnectOptions&) const = default;
};

struct AudioCaptureOptions {
  std::optional<QString> deviceId;  // none: the system default
  bool echoCancellation = true;
  bool noiseSuppression = true;
  bool autoGainControl = true;
  bool highPassFilter = true;
  bool typingNoiseDetection = true;
  bool operator==(const AudioCaptureOptions&) const = default;
};

enum class CameraFacing { front, back };

struct VideoCaptureOptions {
  std::optional<QString> deviceId;  // none: the camera facing the user
  int width = 1280;
  int height = 720;
  int frameRate = 30;
  int maxBitrate = 1700000;
  CameraFacing facing = CameraFacing::front;
  bool autoFocus = true;
  bool autoExposure = true;
  bool operator==(const VideoCaptureOptions&) const = default;
};

struct ScreenCaptureOptions {
  std::optional<QString> sourceId;
  double maxFrameRate = 15;
  int width = 1920;
  int height = 1080;
  int encodingFrameRate = 15;
  int encodingMaxBitrate = 2500000;
  bool operator==(const ScreenCaptureOptions&) const = default;
};

// One simulcast layer as a publication asks for it.
struct VideoLayerPreset {
  int width = 0;
  int height = 0;
  int frameRate = 0;
  int maxBitrate = 0;
  bool operator==(const VideoLayerPreset&) const = default;
};

enum class DegradationPreference { balanced, maintainFramerate, maintainResolution };

struct VideoPublishOptions {
  QString codec = QStringLiteral("vp8");
  bool simulcast = true;
  std::optional<VideoLayerPreset> encoding;  // the top layer's frame rate and bit rate
  QList<VideoLayerPreset> cameraLayers;
  QList<VideoLayerPreset> screenShareLayers;
  std::optional<QString> backupCodec;
  DegradationPreference degradation = DegradationPreference::balanced;
  bool operator==(const VideoPublishOptions&) const = default;
};

struct AudioPublishOptions {
  int maxBitrate = 96000;
  bool dtx = false;
  bool red = true;
  bool preConnectBuffer = false;
  bool operator==(const AudioPublishOptions&) const = default;
};

enum class EncodingPriority { veryLow, low, medium, high };

// One encoding of a video sender, as the sender holds it.
struct RtpEncoding {
  std::optional<QString> rid;
  bool active = true;
  std::optional<double> scaleResolutionDownBy;
  std::optional<int> maxFramerate;
  std::optional<int> maxBitrate;
  std::optional<int> minBitrate;
  std::optional<QString> scalabilityMode;
  std::optional<int> numTemporalLayers;
  EncodingPriority priority = EncodingPriority::low;
  bool operator==(const RtpEncoding&) const = default;
};

struct SenderParameters {
  QList<RtpEncoding> encodings;
  bool operator==(const SenderParameters&) const = default;
};

// A codec as a transceiver offers it.
struct CodecCapability {
  QString mimeType;  // "video/VP8"
  int clockRate = 90000;
  QString sdpFmtpLine;
  bool operator==(const CodecCapability&) const = default;
};

// What a remote publication declares of itself.
struct PublicationInfo {
  TrackKind kind = TrackKind::audio;
  TrackSource source = TrackSource::unknown;
  EncryptionType encryption = EncryptionType::none;
  QString mimeType;
  QStringList simulcastMimeTypes;  // of its simulcast codecs in the track information
  std::optional<int> width;
  std::optional<int> height;
  bool operator==(const PublicationInfo&) const = default;
};

enum class DeviceKind { audioInput, audioOutput, videoInput };

struct MediaDevice {
  QString deviceId;
  QString label;
  DeviceKind kind = DeviceKind::audioInput;
  bool operator==(const MediaDevice&) const = default;
};

// A screen or window that can be captured.
struct DesktopSource {
  QString id;
  QString name;
  bool isWindow = false;
  QByteArray thumbnail;  // JPEG; empty when none was made
  bool operator==(const DesktopSource&) const = default;
};

struct Display {
  QString id;
  int width = 0;
  int height = 0;
  double pixelRatio = 1.0;
  bool operator==(const Display&) const = default;
};

// One statistics report of a peer connection: its type ("inbound-rtp", "media-source", ...) and
// its members ("audioLevel" among them).
struct StatsReport {
  QString type;
  QMap<QString, QVariant> values;
};

}  // namespace ravok::calls::media
