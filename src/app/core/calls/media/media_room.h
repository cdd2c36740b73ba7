#pragma once
// Our interface to an SFU room: the own participant with its published tracks, the remote
// participants with their publications and received tracks, and the typed events of the room. A
// real engine and the tests' in-process fake implement it; the call engine sees nothing else of
// the SFU client and the WebRTC stack.
//
// Threads: every method is called on the main thread; the engine completes every task and
// publishes every event and change notification on the main thread, in the order things happened,
// never from inside the call that caused them (a publication's event arrives after publish()'s
// task completes, not during it). Media frames flow on the engine's own threads.
//
// Lifetimes: participants, publications and tracks are shared objects that stay valid while held;
// they compare by identity. Once disconnect() has begun, the room publishes nothing more (no
// Disconnected either), its objects go inert (requests on them fail with a StateError "the room is
// closed" or do nothing), and tasks of the old connection still complete on the main thread:
// callers compare their own generation after every wait.
//
// Failures: tasks fail with std::exception carrying an English text; a publication that the
// hooks refuse fails with that text.

#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/calls/media/media_types.h"

namespace ravok::calls::media {

class LocalTrack;
class RemoteTrack;
struct RoomOptions;

// The capture options of a local track, of the kind that made it.
using CaptureOptions = std::variant<AudioCaptureOptions, VideoCaptureOptions, ScreenCaptureOptions>;

class MediaTrack {
 public:
  virtual ~MediaTrack() = default;
  // The track id of a local track, the track sid of a remote one.
  virtual QString id() const = 0;
  virtual TrackKind kind() const = 0;
  virtual TrackSource source() const = 0;
  // Video: every change of the size of the frames this track renders (width and height above 0);
  // a remote track tells a new watcher the size of its frames first, once it has any.
  virtual Subscription watchFrameSize(std::function<void(int width, int height)> onSize) = 0;
};

class LocalTrack : public MediaTrack {
 public:
  // Muting tells the SFU (the publication shows muted) and stops the media.
  virtual bool isMuted() const = 0;
  virtual QCoro::Task<void> setMuted(bool muted) = 0;
  // Silencing stops the frames without touching the publication; un-silencing resumes them
  // unless the track is muted.
  virtual bool isSilenced() const = 0;
  virtual void setSilenced(bool silenced) = 0;
  virtual bool isStopped() const = 0;
  virtual QCoro::Task<void> stop() = 0;
  // Captures anew with other options of the same kind; a publication stays.
  virtual QCoro::Task<void> restart(CaptureOptions options) = 0;
  virtual CaptureOptions captureOptions() const = 0;
  // Replaces the options without capturing anew: they take effect at the next restart, or when a
  // muted track is unmuted. Options of another kind throw.
  virtual void setCaptureOptions(CaptureOptions options) = 0;
  // Another audio input or camera.
  virtual QCoro::Task<void> switchDevice(QString deviceId) = 0;
  // A camera turns to face the other way.
  virtual QCoro::Task<void> switchFacing() = 0;
  // The sender's encodings; none until the track is published. A video sender of a Linux engine
  // has exactly one encoding (no simulcast): setting another count fails.
  virtual std::optional<SenderParameters> senderParameters() const = 0;
  virtual QCoro::Task<void> setSenderParameters(SenderParameters parameters) = 0;
  // Statistics of the sender ("media-source" with "audioLevel" for audio).
  virtual QCoro::Task<QList<StatsReport>> senderStats() = 0;
};

class RemoteTrack : public MediaTrack {
 public:
  // Switched off, the track's media reaches no decoder output; frames still decrypt, so the
  // cryptor's state keeps being reported.
  virtual bool isMediaEnabled() const = 0;
  // May throw when the track cannot be switched.
  virtual void setMediaEnabled(bool enabled) = 0;
  // Audio playback gain (1.0 unchanged); the callers clamp it.
  virtual QCoro::Task<void> setVolume(double volume) = 0;
  virtual FrameCryptorState cryptorState() const = 0;
  virtual QCoro::Task<QList<StatsReport>> receiverStats() = 0;
};

class LocalPublication {
 public:
  virtual ~LocalPublication() = default;
  virtual QString sid() const = 0;
  virtual TrackKind kind() const = 0;
  virtual TrackSource source() const = 0;
  virtual bool isMuted() const = 0;
  virtual std::shared_ptr<LocalTrack> track() const = 0;
};

class RemotePublication {
 public:
  virtual ~RemotePublication() = default;
  virtual QString sid() const = 0;
  // As last declared by the publisher; TrackInfoUpdated follows every change.
  virtual PublicationInfo info() const = 0;
  virtual bool isMuted() const = 0;
  // The received track, or none before it arrived (or after an unsubscription).
  virtual std::shared_ptr<RemoteTrack> track() const = 0;
  // Whether this participant asked for the track.
  virtual bool isSubscribed() const = 0;
  // Whether the publisher allows this participant to receive it.
  virtual bool subscriptionAllowed() const = 0;
  // Asks for the track (TrackSubscribed follows when it arrives) or gives it up (the track is
  // detached and TrackUnsubscribed follows).
  virtual QCoro::Task<void> setSubscribed(bool subscribed) = 0;
  // Asks the SFU to forward (enabled) or hold back the media while the subscription stays.
  virtual bool isEnabled() const = 0;
  virtual QCoro::Task<void> setEnabled(bool enabled) = 0;
};

class RemoteParticipant {
 public:
  virtual ~RemoteParticipant() = default;
  virtual QString identity() const = 0;
  virtual QMap<QString, QString> attributes() const = 0;
  // Counted among the active speakers by the SFU.
  virtual bool isSpeaking() const = 0;
  // In the order published.
  virtual QList<std::shared_ptr<RemotePublication>> publications() const = 0;
};

class LocalParticipant {
 public:
  virtual ~LocalParticipant() = default;
  virtual QString identity() const = 0;
  virtual bool isSpeaking() const = 0;
  virtual QList<std::shared_ptr<LocalPublication>> publications() const = 0;
  virtual QCoro::Task<std::shared_ptr<LocalPublication>> publishAudio(std::shared_ptr<LocalTrack> track,
                                                                      AudioPublishOptions options) = 0;
  virtual QCoro::Task<std::shared_ptr<LocalPublication>> publishVideo(std::shared_ptr<LocalTrack> track,
                                                                      VideoPublishOptions options) = 0;
  virtual QCoro::Task<void> unpublish(QString trackId) = 0;
  // Publishes a microphone with these options, or unmutes the existing microphone publication;
  // false mutes it.
  virtual QCoro::Task<void> setMicrophoneEnabled(bool enabled, AudioCaptureOptions options) = 0;
  virtual QMap<QString, QString> attributes() const = 0;
  virtual QCoro::Task<void> setAttributes(QMap<QString, QString> attributes) = 0;
};

// --- events ---

namespace room_events {
struct LocalTrackPublished {
  std::shared_ptr<LocalPublication> publication;
};
struct LocalTrackUnpublished {
  std::shared_ptr<LocalPublication> publication;
};
struct TrackPublished {
  std::shared_ptr<RemoteParticipant> participant;
  std::shared_ptr<RemotePublication> publication;
};
struct TrackUnpublished {
  std::shared_ptr<RemoteParticipant> participant;
  std::shared_ptr<RemotePublication> publication;
};
struct TrackInfoUpdated {
  std::shared_ptr<RemoteParticipant> participant;
  std::shared_ptr<RemotePublication> publication;
};
struct TrackSubscribed {
  std::shared_ptr<RemoteParticipant> participant;
  std::shared_ptr<RemotePublication> publication;
  std::shared_ptr<RemoteTrack> track;
};
struct TrackUnsubscribed {
  std::shared_ptr<RemoteParticipant> participant;
  std::shared_ptr<RemotePublication> publication;
  std::shared_ptr<RemoteTrack> track;
};
// A publication of any participant (the own one included) was muted or unmuted.
struct TrackMuted {
  QString identity;
  QString publicationSid;
};
struct TrackUnmuted {
  QString identity;
  QString publicationSid;
};
struct ParticipantConnected {
  std::shared_ptr<RemoteParticipant> participant;
};
struct ParticipantDisconnected {
  std::shared_ptr<RemoteParticipant> participant;
};
struct ParticipantAttributesChanged {
  QString identity;
  QMap<QString, QString> changed;
};
// The identities the SFU counts as speaking now (the own identity among them when it speaks).
struct ActiveSpeakersChanged {
  QStringList identities;
};
struct ReconnectAttempt {};
struct Resuming {};
struct Reconnecting {};  // a full reconnect: a new session with the SFU
struct Reconnected {};
// The frame cryptor of one track reported a new state. `identity` is the sending participant (the
// own identity for an own track, then `local` is set).
struct TrackCryptorState {
  QString identity;
  bool local = false;
  QString publicationSid;
  FrameCryptorState state = FrameCryptorState::fresh;
};
struct Disconnected {
  DisconnectReason reason = DisconnectReason::other;
};
}  // namespace room_events

using RoomEvent =
    std::variant<room_events::LocalTrackPublished, room_events::LocalTrackUnpublished, room_events::TrackPublished,
                 room_events::TrackUnpublished, room_events::TrackInfoUpdated, room_events::TrackSubscribed,
                 room_events::TrackUnsubscribed, room_events::TrackMuted, room_events::TrackUnmuted,
                 room_events::ParticipantConnected, room_events::ParticipantDisconnected,
                 room_events::ParticipantAttributesChanged, room_events::ActiveSpeakersChanged,
                 room_events::ReconnectAttempt, room_events::Resuming, room_events::Reconnecting,
                 room_events::Reconnected, room_events::TrackCryptorState, room_events::Disconnected>;

// Anything of the room changed (participants, publications, tracks, mutes, attributes).
struct RoomChanged {};

class MediaRoom {
 public:
  virtual ~MediaRoom() = default;

  // Joins the room at `url` with the SFU access token. Fails with the engine's error text.
  virtual QCoro::Task<void> connect(QString url, QString token, ConnectOptions options) = 0;
  // Leaves the room (may take a while; callers bound the wait).
  virtual QCoro::Task<void> disconnect() = 0;
  virtual RoomConnectionState connectionState() const = 0;

  // None until connected.
  virtual std::shared_ptr<LocalParticipant> localParticipant() const = 0;
  // In a stable order: the order in which they joined.
  virtual QList<std::shared_ptr<RemoteParticipant>> remoteParticipants() const = 0;

  // The options the room was made from (its capture and publishing defaults among them).
  virtual const RoomOptions& options() const = 0;
  // Whether the room was made with a key provider (every frame encrypted).
  virtual bool usesFrameEncryption() const = 0;
  // Moves every own publication to the key at `index` (0..15). A publication made later starts
  // at the index the key provider last set for the own identity.
  virtual void setOwnKeyIndex(int index) = 0;

  virtual Broadcast<RoomEvent>& events() = 0;
  virtual Broadcast<RoomChanged>& changes() = 0;
};

}  // namespace ravok::calls::media
