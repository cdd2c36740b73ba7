#pragma once
// The device's one connection to an SFU room, for a one-to-one call and for a voice channel alike:
// joins with every frame encrypted end to end under per-participant keys, publishes the
// microphone, reports who is in the room and speaking, what the room's fate is, and offers the
// microphone, speaker, deafening and volume controls. The room media owner makes one controller
// and drives it; the room runtime (room_runtime.h) is all it touches of the SFU client.
//
// Joining runs in numbered attempts: connect() raises the generation and every asynchronous step
// of the attempt is followed by a comparison; a disconnect() (or the next connect() after it)
// supersedes the attempt, which then stops or, once it has a room, abandons it. connect() and
// disconnect() never wait for each other. A leave is given 4 s and then goes on in the background
// in RoomLeaves, which makes the next join wait for it (20 s at most).
//
// The room's fate comes on broadcast streams, each value handed to the listeners asynchronously
// (on a later turn of the event loop) in the order published; a value published while nobody
// listens is lost: connectionLosses (the room is lost: an unexpected disconnect, a reconnect grace
// of 30 s spent, the own encryption failing), reconnectingChanges, roomRestarts (back after a full
// reconnect), roomEndings (removed by the SFU, room deleted), remoteSharesChanges and
// roomPresenceChanges. changed() tells observers that something of the controller changed.
//
// Main thread; timers on the given clock. Failures of a join's steps reach the caller of
// connect() unchanged; failures that end nothing are logged as one plain line. Keys never reach a
// log.

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/base/clock.h"
#include "core/calls/media/media_engine.h"
#include "core/calls/occupant_kinds.h"
#include "core/calls/room_leaves.h"
#include "core/calls/room_presence.h"
#include "core/calls/room_runtime.h"
#include "core/calls/settled_share_size.h"
#include "core/calls/share_publish_settings.h"
#include "core/calls/sharing_frame.h"
#include "core/calls/track_coverage.h"
#include "core/crypto/secret_bytes.h"

namespace ravok::calls {

enum class CallConnectionState { disconnected, connecting, connected };

// Everything a join needs: what the token response gave and the user's device choices.
struct RoomJoin {
  bool autoGainControl = true;
  crypto::SecretBytes ownKey;  // the own frame key, 32 bytes
  int keyIndex = 0;            // the key version modulo 16
  QList<media::IceServer> iceServers;
  std::optional<QString> microphone;
  NoiseSuppressionLevel noiseSuppression = NoiseSuppressionLevel::medium;
  std::optional<QString> speaker;
  QString token;
  QString url;
};

// The levels of the own microphone, 0.0 .. 1.0, every 100 ms while anybody listens. Listeners of
// one stream share one timer; a reading is skipped while the previous one still runs.
class MicrophoneLevels {
 public:
  using Reader = std::function<QCoro::Task<double>()>;
  MicrophoneLevels(Clock& clock, Reader reader);

  [[nodiscard]] Subscription listen(std::function<void(double level)> onLevel);

  static constexpr Millis interval{100};

 private:
  struct State;
  static void read(std::shared_ptr<State> state);
  static QCoro::Task<void> reading(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

class LiveKitRoomController final : public QObject {
  Q_OBJECT
 public:
  static constexpr Millis leaveBudget{4000};
  static constexpr Millis reconnectGrace{30000};

  LiveKitRoomController(RoomRuntime& runtime, RoomLeaves& leaves, Clock& clock = Clock::system(),
                        QObject* parent = nullptr);
  ~LiveKitRoomController() override;

  CallConnectionState connectionState() const { return state_; }
  // The room of the current or last successful attempt, and its own participant once connected.
  std::shared_ptr<media::MediaRoom> room() const { return room_; }
  std::shared_ptr<media::LocalParticipant> localParticipant() const { return local_; }
  bool isMuted() const { return muted_; }
  bool isDeafened() const { return deafened_; }
  bool talkGateOpen() const { return talkGateOpen_; }
  bool isReconnecting() const { return reconnecting_; }
  bool autoGainControl() const { return autoGainControl_; }
  NoiseSuppressionLevel noiseSuppressionLevel() const { return noiseSuppression_; }
  std::optional<QString> speakerChoice() const { return speakerChoice_; }
  std::optional<OccupantKinds> occupantKinds() const { return occupantKinds_; }
  const RoomPresence& roomPresence() const { return presence_; }
  QList<RemoteShare> remoteShares() const { return remoteShares_; }

  // Joins (see the attempt's steps in the source). Returns at once while connecting or connected.
  // Completes when the attempt ends: the caller reads connectionState() and treats anything but
  // connected as a failed join; a failing step's error is passed on.
  QCoro::Task<void> connect(RoomJoin join);
  // Leaves the room (4 s at most) and resets the controller. Talk gate, automatic gain control
  // and the noise-suppression level survive it.
  QCoro::Task<void> disconnect();

  // With a key provider and a room: installs the own key under the index, then encrypts own frames
  // under it. Otherwise nothing.
  void setOwnKey(crypto::ByteView key, int index, const QString& ownIdentity);
  // With a key provider: installs a participant's key under the index.
  void setRemoteKey(crypto::ByteView key, int index, const QString& identity);
  // None while disconnected (nothing changes); else stores the level and answers the engine.
  QCoro::Task<std::optional<NoiseSuppressionOutcome>> setNoiseSuppressionLevel(NoiseSuppressionLevel level);

  media::RoomOptions buildRoomOptions(bool autoGainControl, std::shared_ptr<media::FrameKeyProvider> e2ee) const;
  static media::AudioCaptureOptions microphoneCapture(bool autoGainControl);
  // Keeps the occupant kinds of a voice room and admits the tracks present now.
  void checkUnlockedSound(OccupantKinds kinds);

  // --- the microphone, the speaker, deafening and volumes ---
  QCoro::Task<void> setMuted(bool muted, std::optional<QString> microphone);
  void setTalkGate(bool open);
  // True when the live microphone track moved; false when there is none.
  QCoro::Task<bool> switchMicrophone(std::optional<QString> deviceId);
  // True when a live, unmuted microphone track was captured anew with the setting.
  QCoro::Task<bool> setMicrophoneAgc(bool on);
  // A stream of its own on every call.
  std::shared_ptr<MicrophoneLevels> microphoneLevels();
  // False while disconnected; else true once the output is selected (a failure passes on).
  QCoro::Task<bool> switchSpeaker(std::optional<QString> deviceId);
  void setDeafened(bool deafened);
  void setShareHeard(bool heard, const QString& sharer);
  QCoro::Task<void> setShareSoundVolume(QString sharer, double volume);
  // The identities whose microphone track took the volume (every device of the user); empty
  // without a room.
  QCoro::Task<QSet<QString>> setParticipantVolume(QString userId, double volume);

  // --- the camera and the screen share ---
  std::shared_ptr<media::LocalTrack> localCameraTrack() const { return camera_; }
  std::shared_ptr<media::LocalTrack> localShareTrack() const { return share_; }
  bool shareSoundPublished() const { return bool(shareSound_); }
  std::optional<CaptureSource> framedSource() const { return framedSource_; }
  // The ring around a shared source (the host's channel; tests give their own), and the capturer's
  // id of the app's own window, which the source list leaves out.
  void setSharingFrame(SharingFrame frame) { sharingFrame_ = std::move(frame); }
  void setOwnWindowId(std::function<std::optional<QString>()> ownWindowId) { ownWindowId_ = std::move(ownWindowId); }

  // Makes the camera track when there is none, and publishes it when a room is connected; a camera
  // started without a room is published by the next join.
  QCoro::Task<void> startCamera(std::optional<QString> deviceId);
  QCoro::Task<void> stopCamera();
  QCoro::Task<void> setLocalCameraPaused(bool paused);
  QCoro::Task<void> switchCamera();
  // False without a camera track; else restarts it on that device.
  QCoro::Task<bool> switchCameraTo(QString deviceId);
  // Stops or resumes receiving that participant's camera.
  QCoro::Task<void> setCameraPaused(QString identity, bool paused);

  // True when the share runs with its sound; false when it runs without, or was not started (no
  // room, or a share runs). Capture and publish failures pass on, the ring hidden and the made
  // tracks stopped.
  QCoro::Task<bool> startScreenShare(ShareQuality quality, bool withSound, CaptureSource source);
  // Moves the running share to another source; a failure frames the previous source again.
  QCoro::Task<void> switchShareMonitor(CaptureSource source, ShareQuality quality);
  // New encodings for a shared window that settled on a new size; the capture is not restarted.
  QCoro::Task<void> applyShareSize(ShareQuality quality, CaptureSource source);
  QCoro::Task<void> stopScreenShare();
  // True when share sound is now published; never fails (the share runs on without sound).
  QCoro::Task<bool> setShareSound(bool on, CaptureSource source);
  QCoro::Task<void> setLocalSharePaused(bool paused);
  QCoro::Task<void> setSharePaused(QString identity, bool paused);
  QCoro::Task<QList<CaptureSource>> listSources();
  // A JPEG of the source at its own size, or none.
  QCoro::Task<std::optional<QByteArray>> screenPicture(QString sourceId);
  // A phone's question: the desktop's engine answers with an error, passed on.
  QCoro::Task<std::optional<CaptureSource>> requestScreenCapture();
  // Nothing to ask for on the desktop.
  QCoro::Task<bool> requestScreenRecording() { co_return true; }
  // The settled sizes of the shared window.
  SettledShareSize& localShareSizes() { return settledShareSize_; }
  // The own share ended outside the app; the desktop never publishes on it.
  Broadcast<std::monostate>& localShareEnds() { return localShareEnds_; }

  static media::VideoPublishOptions cameraPublishOptions();
  static media::VideoPublishOptions sharePublishOptions(const SharePublishSettings& settings);
  static media::AudioPublishOptions shareSoundPublishOptions();
  static media::ScreenCaptureOptions shareCaptureOptions(const CaptureSource& source,
                                                         const SharePublishSettings& settings);

  Broadcast<std::monostate>& connectionLosses() { return connectionLosses_; }
  Broadcast<bool>& reconnectingChanges() { return reconnectingChanges_; }
  Broadcast<std::monostate>& roomRestarts() { return roomRestarts_; }
  Broadcast<RoomEnding>& roomEndings() { return roomEndings_; }
  Broadcast<QList<RemoteShare>>& remoteSharesChanges() { return remoteSharesChanges_; }
  Broadcast<RoomPresence>& roomPresenceChanges() { return roomPresenceChanges_; }

 signals:
  void changed();

 private:
  enum class StepEnd { go, stop, abandon };
  struct Attempt;

  bool superseded(int attempt) const { return generation_ != attempt; }
  QCoro::Task<StepEnd> joinSteps(int attempt, RoomJoin& join, std::shared_ptr<Attempt> made);
  QCoro::Task<void> abandon(std::shared_ptr<Attempt> made);
  void releaseHold(Attempt& made);
  QCoro::Task<void> leave(std::shared_ptr<media::MediaRoom> room);
  void forgetRoomEvents();
  QCoro::Task<NoiseSuppressionOutcome> tellNoiseSuppression(NoiseSuppressionLevel level);
  QCoro::Task<void> enableMicrophone(std::shared_ptr<media::MediaRoom> room, std::optional<QString> microphone);
  void applyTalkGate();
  void admitTracks();
  void resetSession();

  // Room events, presence and reconnection.
  void listenForRoomEvents(const std::shared_ptr<media::MediaRoom>& room);
  void onRoomEvent(const media::RoomEvent& event);
  void onRoomChanged();
  void refreshPresence();
  void refreshRemoteShares();
  void refreshTracks();
  RoomPresence readPresence();
  void openReconnectWindow();
  void closeReconnectWindow();
  void setReconnecting(bool reconnecting);
  void onReconnectGraceExpired();
  void onRoomDisconnected(media::DisconnectReason reason);
  void onFrameCryptorState(const media::room_events::TrackCryptorState& event);
  void onTrackSubscribed(const media::room_events::TrackSubscribed& event);

  // Video.
  QCoro::Task<void> publishCamera(std::shared_ptr<media::LocalTrack> track,
                                  std::shared_ptr<media::LocalParticipant> participant);
  QCoro::Task<void> applyEncodings(const VideoLayerPlan& plan, std::shared_ptr<media::LocalTrack> track);
  QCoro::Task<std::shared_ptr<media::LocalTrack>> captureShareSound(CaptureSource source);
  QCoro::Task<bool> publishShareSound(std::shared_ptr<media::LocalTrack> track);
  QCoro::Task<void> stopShareSound();
  void watchShareSize(const std::shared_ptr<media::LocalTrack>& track);
  void unwatchShareSize();
  QCoro::Task<void> showFrame(CaptureSource source);
  void hideFrame();
  QCoro::Task<void> dropVideo();

  // Audio.
  void tellDeafened();
  QCoro::Task<double> readMicrophoneLevel();
  void settleOnSystemDefault(const std::shared_ptr<media::LocalTrack>& track);
  std::shared_ptr<media::LocalTrack> microphoneTrack() const;
  SpeakingHold& speakingHold();

  template <typename T>
  void publishLater(Broadcast<T>& stream, T value) {
    QMetaObject::invokeMethod(
        this, [&stream, value] { stream.publish(value); }, Qt::QueuedConnection);
  }

  RoomRuntime& runtime_;
  RoomLeaves& leaves_;
  Clock& clock_;

  int generation_ = 0;
  std::shared_ptr<media::MediaRoom> room_;
  std::shared_ptr<media::LocalParticipant> local_;
  CallConnectionState state_ = CallConnectionState::disconnected;
  std::optional<OccupantKinds> occupantKinds_;
  std::optional<QString> speakerChoice_;
  NoiseSuppressionLevel noiseSuppression_ = NoiseSuppressionLevel::medium;
  bool autoGainControl_ = true;
  bool muted_ = false;
  bool deafened_ = false;
  bool talkGateOpen_ = true;
  bool deafenMarkSent_ = false;
  bool reconnecting_ = false;
  bool fullReconnectSeen_ = false;
  TimerHandle reconnectTimer_;
  std::shared_ptr<CallKeyProvider> keyProvider_;
  Subscription roomEvents_;
  Subscription roomChanges_;
  QList<RemoteShare> remoteShares_;
  RoomPresence presence_;
  std::unique_ptr<SpeakingHold> speakingHold_;
  QSet<QString> heardShareSounds_;
  QSet<QString> refusedVolumeTracks_;

  std::shared_ptr<media::LocalTrack> camera_;
  std::shared_ptr<media::LocalTrack> share_;
  std::shared_ptr<media::LocalTrack> shareSound_;
  std::shared_ptr<media::LocalTrack> shareSoundCarrier_;
  Subscription shareSizeWatch_;
  std::optional<CaptureSource> framedSource_;
  SettledShareSize settledShareSize_;
  SharingFrame sharingFrame_{MethodChannel(QString::fromLatin1(sharingFrameChannel))};
  std::function<std::optional<QString>()> ownWindowId_;
  Broadcast<std::monostate> localShareEnds_;

  Broadcast<std::monostate> connectionLosses_;
  Broadcast<bool> reconnectingChanges_;
  Broadcast<std::monostate> roomRestarts_;
  Broadcast<RoomEnding> roomEndings_;
  Broadcast<QList<RemoteShare>> remoteSharesChanges_;
  Broadcast<RoomPresence> roomPresenceChanges_;
};

}  // namespace ravok::calls
