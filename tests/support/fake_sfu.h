#pragma once
// An in-process SFU and media engine for tests. Rooms of one FakeSfu see each other's
// participants and publications; local tracks send numbered frames that go through the real frame
// cryptor at the sender, the SFU and the real cryptor at every subscriber, where a frame counts as
// received only once it decrypted. The SFU can be scripted (connect failures and holds, leaves
// that hang, removals, deleted rooms, lost connections, reconnects, active speakers) and turned
// hostile (every frame passes a filter that may drop, hold, alter or copy it, and frames can be
// injected). Devices, the desktop capturer and the local peer pair are fakes with settable answers.
//
// Like a real engine, rooms publish their events from the event loop, never inside the call that
// caused them: run FakeSfu::settle() (or any event processing) before looking. Frames move at once.

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/calls/media/media_engine.h"

namespace ravok::test {

namespace media = calls::media;

// A door that a fake operation waits at while it is closed.
class FakeGate : public QObject {
  Q_OBJECT
 public:
  bool isOpen() const { return open_; }
  void close() { open_ = false; }
  void open();
  QCoro::Task<void> pass();

 signals:
  void opened();

 private:
  bool open_ = true;
};

// A frame between two participants: its sender, the subscriber it goes to, the publication.
struct WireFrame {
  QString from;
  QString to;
  QString trackSid;
  QByteArray bytes;
};

// The payload of numbered frame `number` of a codec: a head like the codec's (the VP8 keyframe
// bit, an Opus table of contents), the number, then filler up to `size` bytes (at least 5).
QByteArray numberedPayload(media::FrameCodec codec, quint32 number, int size, bool keyframe);
std::optional<quint32> numberOf(const QByteArray& payload);

class FakeRoom;
class FakeLocalTrack;
class FakeLocalParticipant;
class FakeRemoteParticipant;
class FakeRemotePublication;
class FakeRemoteTrack;

class FakeSfu {
 public:
  FakeSfu() = default;
  FakeSfu(const FakeSfu&) = delete;
  FakeSfu& operator=(const FakeSfu&) = delete;

  // The token that joins `room` as `identity`.
  static QString token(const QString& room, const QString& identity);

  // --- scripts ---
  // The next connect fails with this text.
  std::optional<QString> nextConnectFailure;
  // Connects wait here; leaves (disconnect) wait at leaveGate.
  FakeGate connectGate;
  FakeGate leaveGate;
  // A video publication, once made, waits here before its task completes.
  FakeGate publishGate;
  // Every forwarded frame passes here first: false drops it; it may be changed.
  std::function<bool(WireFrame&)> frameFilter;

  void removeParticipant(const QString& identity);  // Disconnected(participantRemoved) for it
  void deleteRoom(const QString& room);             // Disconnected(roomDeleted) for everybody
  void dropConnection(const QString& identity);     // Disconnected(other)
  // A resume (ReconnectAttempt, Resuming) or a full reconnect (ReconnectAttempt, Reconnecting).
  void beginReconnect(const QString& identity, bool full);
  void finishReconnect(const QString& identity);  // Reconnected
  void setActiveSpeakers(const QString& room, const QStringList& identities);
  // The publisher's declared track information changes (codecs, encryption).
  void declareTrackInfo(const QString& identity, const QString& trackSid, const media::PublicationInfo& info);

  // Delivers bytes to a subscriber as if forwarded (replays, forgeries).
  void inject(const WireFrame& frame);
  // Every frame the SFU was given, before the filter.
  QList<WireFrame> forwarded;

  // Runs queued room events until none are left.
  static void settle();

  // --- for the rooms ---
  void join(FakeRoom* room);
  void leave(FakeRoom* room);
  void published(FakeRoom* room, const QString& trackSid);
  void unpublished(FakeRoom* room, const QString& trackSid);
  void mutedChanged(FakeRoom* room, const QString& trackSid, bool muted);
  void attributesChanged(FakeRoom* room, const QMap<QString, QString>& changed);
  void forward(FakeRoom* room, const QString& trackSid, const QByteArray& bytes);
  QList<FakeRoom*> roomsOf(const QString& room) const;
  FakeRoom* roomOf(const QString& identity) const;

 private:
  std::map<QString, QList<QPointer<FakeRoom>>> rooms_;
};

class FakeLocalTrack final : public media::LocalTrack, public std::enable_shared_from_this<FakeLocalTrack> {
 public:
  FakeLocalTrack(QString id, media::TrackKind kind, media::TrackSource source, media::CaptureOptions options);

  QString id() const override { return id_; }
  media::TrackKind kind() const override { return kind_; }
  media::TrackSource source() const override { return source_; }
  Subscription watchFrameSize(std::function<void(int, int)> onSize) override;
  bool isMuted() const override { return muted_; }
  QCoro::Task<void> setMuted(bool muted) override;
  bool isSilenced() const override { return silenced_; }
  void setSilenced(bool silenced) override { silenced_ = silenced; }
  bool isStopped() const override { return stopped_; }
  QCoro::Task<void> stop() override;
  QCoro::Task<void> restart(media::CaptureOptions options) override;
  media::CaptureOptions captureOptions() const override { return options_; }
  void setCaptureOptions(media::CaptureOptions options) override;
  QCoro::Task<void> switchDevice(QString deviceId) override;
  QCoro::Task<void> switchFacing() override;
  std::optional<media::SenderParameters> senderParameters() const override { return sender_; }
  QCoro::Task<void> setSenderParameters(media::SenderParameters parameters) override;
  QCoro::Task<QList<media::StatsReport>> senderStats() override;

  // Sends `count` numbered frames of `size` bytes on every publication of the track (none while
  // stopped, muted or silenced); the first video frame is a keyframe. Answers how many frames
  // left the sender (encrypted, or plain without frame encryption).
  int sendFrames(int count, int size = 100);
  void emitFrameSize(int width, int height) { frameSizes_.publish({width, height}); }

  double audioLevel = 0.0;
  int restarts = 0;
  std::optional<QString> restartFailure;  // the next restarts fail with this text
  FakeGate* stopGate = nullptr;           // stopping waits here
  int facingSwitches = 0;

  // --- for the participant ---
  void attach(FakeRoom* room, const QString& sid, media::FrameCodec codec);
  void detach(const QString& sid);
  void setSender(std::optional<media::SenderParameters> sender) { sender_ = std::move(sender); }
  media::FrameCryptor* cryptorOf(const QString& sid);

 private:
  struct Sending {
    QPointer<FakeRoom> room;
    QString sid;
    media::FrameCodec codec;
    std::unique_ptr<media::FrameCryptor> cryptor;
  };
  QString id_;
  media::TrackKind kind_;
  media::TrackSource source_;
  media::CaptureOptions options_;
  bool muted_ = false;
  bool silenced_ = false;
  bool stopped_ = false;
  quint32 nextNumber_ = 0;
  std::optional<media::SenderParameters> sender_;
  std::vector<Sending> sending_;
  Broadcast<std::pair<int, int>> frameSizes_;
};

class FakeRemoteTrack final : public media::RemoteTrack {
 public:
  FakeRemoteTrack(QString sid, media::TrackKind kind, media::TrackSource source,
                  std::unique_ptr<media::FrameCryptor> cryptor);

  QString id() const override { return sid_; }
  media::TrackKind kind() const override { return kind_; }
  media::TrackSource source() const override { return source_; }
  Subscription watchFrameSize(std::function<void(int, int)> onSize) override;
  bool isMediaEnabled() const override { return mediaEnabled_; }
  void setMediaEnabled(bool enabled) override;
  QCoro::Task<void> setVolume(double volume) override;
  media::FrameCryptorState cryptorState() const override;
  QCoro::Task<QList<media::StatsReport>> receiverStats() override;

  // Decrypts (with frame encryption) and counts a frame; answers the cryptor's result.
  media::FrameCryptor::Result receive(const QByteArray& bytes);

  QList<quint32> received;  // numbers of the frames that decrypted, in arrival order
  QList<quint32> played;    // those that arrived while the media was on
  double volume = 1.0;
  double audioLevel = 0.0;
  bool failSwitching = false;
  bool failVolume = false;

 private:
  QString sid_;
  media::TrackKind kind_;
  media::TrackSource source_;
  std::unique_ptr<media::FrameCryptor> cryptor_;
  bool mediaEnabled_ = true;
  Broadcast<std::pair<int, int>> frameSizes_;
};

class FakeRemotePublication final : public media::RemotePublication,
                                    public std::enable_shared_from_this<FakeRemotePublication> {
 public:
  FakeRemotePublication(FakeRoom* room, QString publisher, QString sid, media::PublicationInfo info, bool muted);

  QString sid() const override { return sid_; }
  media::PublicationInfo info() const override { return info_; }
  bool isMuted() const override { return muted_; }
  std::shared_ptr<media::RemoteTrack> track() const override { return track_; }
  bool isSubscribed() const override { return subscribed_; }
  bool subscriptionAllowed() const override { return allowed; }
  QCoro::Task<void> setSubscribed(bool subscribed) override;
  bool isEnabled() const override { return enabled_; }
  QCoro::Task<void> setEnabled(bool enabled) override;

  std::shared_ptr<FakeRemoteTrack> fakeTrack() const { return track_; }
  bool allowed = true;

  // --- for the room ---
  void subscribe();
  void drop();
  void setInfo(media::PublicationInfo info) { info_ = std::move(info); }
  void setMuted(bool muted) { muted_ = muted; }
  const QString& publisher() const { return publisher_; }

 private:
  QPointer<FakeRoom> room_;
  QString publisher_;
  QString sid_;
  media::PublicationInfo info_;
  bool muted_;
  bool subscribed_ = false;
  bool enabled_ = true;
  std::shared_ptr<FakeRemoteTrack> track_;
};

class FakeRemoteParticipant final : public media::RemoteParticipant {
 public:
  explicit FakeRemoteParticipant(QString identity) : identity_(std::move(identity)) {}
  QString identity() const override { return identity_; }
  QMap<QString, QString> attributes() const override { return attributes_; }
  bool isSpeaking() const override { return speaking_; }
  QList<std::shared_ptr<media::RemotePublication>> publications() const override;

  std::shared_ptr<FakeRemotePublication> publication(const QString& sid) const;
  QList<std::shared_ptr<FakeRemotePublication>> fakePublications;
  QMap<QString, QString> attributes_;
  bool speaking_ = false;

 private:
  QString identity_;
};

class FakeLocalPublication final : public media::LocalPublication {
 public:
  FakeLocalPublication(QString sid, std::shared_ptr<FakeLocalTrack> track) : sid_(std::move(sid)), track_(track) {}
  QString sid() const override { return sid_; }
  media::TrackKind kind() const override { return track_->kind(); }
  media::TrackSource source() const override { return track_->source(); }
  bool isMuted() const override { return track_->isMuted(); }
  std::shared_ptr<media::LocalTrack> track() const override { return track_; }
  std::shared_ptr<FakeLocalTrack> fakeTrack() const { return track_; }

  QString codec;  // the codec it is sent in
  std::optional<media::VideoPublishOptions> videoOptions;
  std::optional<media::AudioPublishOptions> audioOptions;

 private:
  QString sid_;
  std::shared_ptr<FakeLocalTrack> track_;
};

class FakeLocalParticipant final : public media::LocalParticipant {
 public:
  FakeLocalParticipant(FakeRoom* room, QString identity) : room_(room), identity_(std::move(identity)) {}
  QString identity() const override { return identity_; }
  bool isSpeaking() const override { return speaking; }
  QList<std::shared_ptr<media::LocalPublication>> publications() const override;
  QCoro::Task<std::shared_ptr<media::LocalPublication>> publishAudio(std::shared_ptr<media::LocalTrack> track,
                                                                     media::AudioPublishOptions options) override;
  QCoro::Task<std::shared_ptr<media::LocalPublication>> publishVideo(std::shared_ptr<media::LocalTrack> track,
                                                                     media::VideoPublishOptions options) override;
  QCoro::Task<void> unpublish(QString trackId) override;
  QCoro::Task<void> setMicrophoneEnabled(bool enabled, media::AudioCaptureOptions options) override;
  QMap<QString, QString> attributes() const override { return attributes_; }
  QCoro::Task<void> setAttributes(QMap<QString, QString> attributes) override;

  std::shared_ptr<FakeLocalPublication> publication(const QString& sid) const;
  QList<std::shared_ptr<FakeLocalPublication>> fakePublications;
  bool speaking = false;

 private:
  std::shared_ptr<FakeLocalPublication> publish(std::shared_ptr<FakeLocalTrack> track, const QString& codec);

  QPointer<FakeRoom> room_;
  QString identity_;
  QMap<QString, QString> attributes_;
};

class FakeRoom final : public QObject, public media::MediaRoom {
  Q_OBJECT
 public:
  FakeRoom(FakeSfu& sfu, media::RoomOptions options);
  ~FakeRoom() override;

  QCoro::Task<void> connect(QString url, QString token, media::ConnectOptions options) override;
  QCoro::Task<void> disconnect() override;
  media::RoomConnectionState connectionState() const override { return state_; }
  std::shared_ptr<media::LocalParticipant> localParticipant() const override { return local_; }
  QList<std::shared_ptr<media::RemoteParticipant>> remoteParticipants() const override;
  bool usesFrameEncryption() const override { return bool(options_.frameKeys); }
  void setOwnKeyIndex(int index) override;
  Broadcast<media::RoomEvent>& events() override { return events_; }
  Broadcast<media::RoomChanged>& changes() override { return changes_; }

  const media::RoomOptions& options() const override { return options_; }
  media::MediaHooks& hooks() { return *hooks_; }
  std::optional<QString> url;
  std::optional<media::ConnectOptions> connectOptions;
  QString roomName;
  std::shared_ptr<FakeLocalParticipant> fakeLocal() const { return local_; }
  std::shared_ptr<FakeRemoteParticipant> remote(const QString& identity) const;
  std::optional<int> ownKeyIndex;
  QList<media::CodecCapability> lastVideoCodecPreferences;
  QString lastRemoteAnswer;
  // Every event published, in order (for tests that look at the whole history).
  QList<media::RoomEvent> history;

  // --- for the SFU and the objects of this room ---
  bool isOpen() const { return state_ != media::RoomConnectionState::disconnected && !closing_; }
  void post(media::RoomEvent event);
  void setState(media::RoomConnectionState state) { state_ = state; }
  void closeBySfu(media::DisconnectReason reason);
  void peerJoined(FakeRoom* other, bool announce);
  void peerLeft(const QString& identity);
  void peerPublished(FakeRoom* publisherRoom, const QString& trackSid, bool announce);
  // A frame forwarded to this room's participant: decrypted, counted, its cryptor state reported.
  void deliver(const WireFrame& frame);
  QString nextSid() { return QStringLiteral("TR_%1").arg(++sids_); }
  FakeSfu& sfu() { return sfu_; }

 private:
  FakeSfu& sfu_;
  media::RoomOptions options_;
  std::shared_ptr<media::MediaHooks> hooks_;
  media::RoomConnectionState state_ = media::RoomConnectionState::disconnected;
  bool closing_ = false;
  std::shared_ptr<FakeLocalParticipant> local_;
  QList<std::shared_ptr<FakeRemoteParticipant>> remotes_;
  Broadcast<media::RoomEvent> events_;
  Broadcast<media::RoomChanged> changes_;
  int sids_ = 0;
};

class FakeLocalPeerPair final : public media::LocalPeerPair {
 public:
  QCoro::Task<void> connect(std::shared_ptr<media::LocalTrack> track) override;
  std::shared_ptr<media::RemoteTrack> receivedTrack() const override { return received_; }
  Broadcast<std::shared_ptr<media::RemoteTrack>>& trackReceived() override { return trackReceived_; }
  QCoro::Task<QList<media::StatsReport>> receiverStats() override;
  QCoro::Task<QList<media::StatsReport>> senderStats() override;
  QCoro::Task<void> close() override;

  bool deliverTrack = true;  // false: the receiver never gets the track
  bool closed = false;

 private:
  std::shared_ptr<media::LocalTrack> sent_;
  std::shared_ptr<FakeRemoteTrack> received_;
  Broadcast<std::shared_ptr<media::RemoteTrack>> trackReceived_;
  QObject context_;
};

class FakeMediaEngine final : public media::MediaEngine {
 public:
  explicit FakeMediaEngine(FakeSfu& sfu) : sfu_(sfu) {}

  bool frameEncryptionAvailable() const override { return frameEncryption; }
  std::unique_ptr<media::MediaRoom> createRoom(media::RoomOptions options) override;
  void setAudioEngineHeld(bool held) override;
  QCoro::Task<QList<media::MediaDevice>> listDevices() override;
  QCoro::Task<void> selectAudioOutput(media::MediaDevice device) override;
  QCoro::Task<std::shared_ptr<media::LocalTrack>> createAudioTrack(media::AudioCaptureOptions options) override;
  QCoro::Task<std::shared_ptr<media::LocalTrack>> createCameraTrack(media::VideoCaptureOptions options) override;
  QCoro::Task<ScreenShareTracks> createScreenShareTracks(media::ScreenCaptureOptions options, bool withAudio) override;
  QCoro::Task<QList<media::DesktopSource>> desktopSources() override;
  QCoro::Task<std::optional<QByteArray>> sourceThumbnail(QString sourceId, int width, int height) override;
  QList<media::Display> displays() const override { return displayList; }
  QCoro::Task<std::unique_ptr<media::LocalPeerPair>> createLocalPeerPair() override;

  bool frameEncryption = true;
  bool audioEngineHeld = false;
  QList<bool> heldChanges;
  bool failEngineStart = false;
  QList<media::MediaDevice> devices;
  bool failListing = false;
  std::optional<media::MediaDevice> selectedOutput;
  std::optional<QString> captureFailure;       // every capture fails with this text
  std::optional<QString> shareCaptureFailure;  // screen and window captures fail with this text
  bool shareSoundAvailable = true;
  QList<media::DesktopSource> sources;
  QMap<QString, QByteArray> thumbnails;
  QList<media::Display> displayList;
  QList<FakeRoom*> rooms;  // every room made, in order (owned by the caller)
  QList<std::shared_ptr<FakeLocalTrack>> tracks;
  FakeLocalPeerPair* lastPeerPair = nullptr;
  bool failPeerPair = false;
  bool peerPairsDeliver = true;  // false: every new pair's receiver never gets the track

 private:
  QCoro::Task<void> checkCapture();
  std::shared_ptr<FakeLocalTrack> makeTrack(media::TrackKind kind, media::TrackSource source,
                                            media::CaptureOptions options);
  FakeSfu& sfu_;
  int tracks_ = 0;
};

}  // namespace ravok::test
