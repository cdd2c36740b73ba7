/*
 * Declares three handles on the one LiveKitRoomMedia: a lease that carries a room's keys, state
 * and outcome, a view for reading and adjusting what the room shows and plays, and camera verbs
 * tied to a call. All three reach the media through a QPointer, which turns null when the media is
 * destroyed, so each may be kept longer than the media. Holding a handle does not mean holding the
 * room: holding() asks the media each time whether this lease is the current one.
 */
#pragma once
// The room media's own lease (behind RoomLease), its views and its call camera; the room's units
// alone include this.

#include <vector>

#include "core/roommedia/livekit_room_media.h"

namespace ravok::roommedia {

// shared_from_this() works only on an object that a shared_ptr already owns, so a lease has to be
// created into one.
class LiveKitRoomMedia::Lease final : public RoomLease, public std::enable_shared_from_this<Lease> {
 public:
  // The three values setRemoteKey takes, kept together while a key waits in pendingKeys.
  struct PendingKey {
    qint64 keyVersion = 0;
    crypto::SecretBytes seed;
    calls::RoomIdentity who;
  };

  Lease(LiveKitRoomMedia* media, QString roomKey, QString tokenKey, bool channel)
      : media(media), roomKeyValue(std::move(roomKey)), tokenKey(std::move(tokenKey)), channel(channel) {}

  QString roomKey() const override { return roomKeyValue; }
  bool isChannel() const override { return channel; }
  std::optional<LeaseEnd> end() const override { return endValue; }
  // Waits on the completer and starts nothing itself; the same goes for ended() below.
  QCoro::Task<void> up() override { return upResult.wait(); }
  QCoro::Task<LeaseEnd> ended() override { return endedResult.wait(); }
  QCoro::Task<void> release() override;

  QCoro::Task<bool> setMuted(bool muted) override;
  bool isMuted() const override;
  QCoro::Task<void> setDeafened(bool deafened) override;
  QCoro::Task<void> setOwnKey(crypto::SecretBytes seed, qint64 keyVersion) override;
  QCoro::Task<void> setRemoteKey(calls::RoomIdentity who, crypto::SecretBytes seed, qint64 keyVersion) override;
  void checkUnlockedSound(calls::OccupantKinds kinds) override;
  // A reference to a member, as with restarted(), so it must not be used after the lease is gone.
  RoomStream<bool>& reconnecting() override { return reconnectingStream; }
  RoomStream<std::monostate>& restarted() override { return restartedStream; }

  QCoro::Task<void> startCamera() override;
  QCoro::Task<void> stopCamera() override;
  QCoro::Task<void> switchCamera() override;
  QCoro::Task<void> setLocalCameraPaused(bool paused) override;

  QCoro::Task<bool> startShare(calls::ShareQuality quality, bool withSound, calls::CaptureSource source) override;
  // The source comes before the quality here, while startShare and applyShareSize take the quality
  // first.
  QCoro::Task<void> switchShareMonitor(calls::CaptureSource source, calls::ShareQuality quality) override;
  QCoro::Task<bool> setShareSound(bool on, calls::CaptureSource source) override;
  QCoro::Task<void> applyShareSize(calls::ShareQuality quality, calls::CaptureSource source) override;
  QCoro::Task<void> setLocalSharePaused(bool paused) override;
  QCoro::Task<void> stopShare() override;

  Subscription listenLocalShareEnds(std::function<void()> onEnd) override;
  Subscription listenLocalShareSizes(std::function<void(const calls::ShareFrameSize&)> onSize) override;
  QCoro::Task<QList<calls::CaptureSource>> listSources() override;
  QCoro::Task<std::optional<calls::CaptureSource>> requestScreenCapture() override;
  QCoro::Task<bool> requestScreenRecording() override;
  QCoro::Task<std::optional<QByteArray>> screenPicture(QString sourceId) override;

  // The media when it still exists and this lease holds its room.
  LiveKitRoomMedia* holding() const { return media && media->holds(*this) ? media.data() : nullptr; }
  // The media, or a LeaseEnded / "the room is not this lease's yet" failure.
  LiveKitRoomMedia& mustHold() const;

  // Does not own the media. Test it for null before each use, as holding() does before it asks the
  // media.
  QPointer<LiveKitRoomMedia> media;
  // Constant like tokenKey and channel: a lease belongs to one room for its whole life, and
  // another room needs another lease.
  const QString roomKeyValue;
  const QString tokenKey;  // the channel id, or the call's conversation id
  const bool channel;
  calls::OccupantKinds kinds;
  crypto::SecretBytes ownSeed;
  // Belongs to ownSeed; setOwnKey takes the two as a pair, so they have to change together.
  qint64 ownVersion = 0;
  std::optional<calls::RoomIdentity> identity;
  bool roomUp = false;
  // The vector merges nothing by itself, so two key versions of the same participant can stand in
  // it side by side.
  std::vector<PendingKey> pendingKeys;
  // end() reads this at once while ended() waits on endedResult. Code that ends the lease has to
  // set both, or the two would disagree.
  std::optional<LeaseEnd> endValue;
  Completer<void> upResult;
  Completer<LeaseEnd> endedResult;
  RoomStream<bool> reconnectingStream;
  RoomStream<std::monostate> restartedStream;
};

// A room key's view: live while a lease of that key holds the room (always, without a key).
class LiveKitRoomMedia::View final : public RoomView {
 public:
  View(LiveKitRoomMedia* media, std::optional<QString> roomKey) : media(media), key(std::move(roomKey)) {}

  bool live() const;

  calls::RoomPresence roomPresence() const override;
  RoomStream<calls::RoomPresence>& roomPresenceChanges() override;
  QList<calls::RemoteShare> remoteShares() const override;
  RoomStream<QList<calls::RemoteShare>>& remoteSharesChanges() override;
  std::shared_ptr<calls::media::LocalTrack> localShareTrack() const override;
  std::shared_ptr<calls::media::LocalTrack> localCameraTrack() const override;
  QCoro::Task<QSet<QString>> setParticipantVolume(QString userId, double volume) override;
  QCoro::Task<void> setCameraPaused(QString identity, bool paused) override;
  QCoro::Task<void> setSharePaused(QString identity, bool paused) override;
  // The flag comes first here, unlike in setCameraPaused and setSharePaused, which begin with the
  // identity.
  QCoro::Task<void> setShareHeard(bool heard, QString sharer) override;
  QCoro::Task<void> setShareSoundVolume(QString sharer, double volume) override;

  QPointer<LiveKitRoomMedia> media;
  // None means whichever room is held; LiveKitCameraChooser asks for such a view to see whether
  // the own camera is published.
  const std::optional<QString> key;

 private:
  // Null until made, like shares_, so check it before handing out a reference to the stream.
  std::unique_ptr<RoomStream<calls::RoomPresence>> presence_;
  std::unique_ptr<RoomStream<QList<calls::RemoteShare>>> shares_;
  // Both subscriptions are declared after the streams and so are destroyed before them.
  Subscription presenceSource_;
  Subscription sharesSource_;
};

// Offers the same four camera verbs as a lease, but is made from a call id instead of a room key,
// and holds no lease of its own.
class LiveKitRoomMedia::CallCamera final : public CameraVerbs {
 public:
  CallCamera(LiveKitRoomMedia* media, QString callId) : media(media), callId(std::move(callId)) {}

  QCoro::Task<void> startCamera() override;
  QCoro::Task<void> stopCamera() override;
  QCoro::Task<void> switchCamera() override;
  QCoro::Task<void> setLocalCameraPaused(bool paused) override;

  bool inItsRoom() const;
  bool ownsCamera() const;

  QPointer<LiveKitRoomMedia> media;
  const QString callId;
};

}  // namespace ravok::roommedia
