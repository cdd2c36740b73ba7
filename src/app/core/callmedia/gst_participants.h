/*
 * Mirrors the remote and local sides of a room as plain objects with cached state. The room
 * creates participants and publications and updates them through the setters below. Those setters
 * store values and do nothing else: they raise no event and send nothing, so the caller posts the
 * event that belongs to the change. The coroutine overrides go the other way, carrying a request
 * from the application. Publications are shared pointers, so an event can still hand one out after
 * it has left its participant's list.
 */
#pragma once
// The participants and publications of a GStreamer room, as the call engine sees them. They hold
// what the SFU last said of them; requests go through their room (a weak link: once the room is
// closed or gone, requests fail with "the room is closed" or do nothing).
//
// Threads: main thread only.

#include <QPointer>
#include <memory>

#include "core/callmedia/gst_tracks.h"
#include "core/calls/media/media_room.h"

namespace ravok::callmedia {

class GstRoom;

// A remote track as announced, whether or not its media is being received. It outlives any single
// track object: track() is null until the room admits the media, and null again once the room has
// taken it away.
class GstRemotePublication final : public calls::media::RemotePublication {
 public:
  GstRemotePublication(GstRoom* room, QString publisherIdentity, QString sid, calls::media::PublicationInfo info,
                       bool muted);

  QString sid() const override { return sid_; }
  calls::media::PublicationInfo info() const override { return info_; }
  bool isMuted() const override { return muted_; }
  std::shared_ptr<calls::media::RemoteTrack> track() const override { return track_; }
  bool isSubscribed() const override { return subscribed_; }
  // No permission is tracked per publication, so this is a constant and says nothing about the
  // current subscription.
  bool subscriptionAllowed() const override { return true; }
  QCoro::Task<void> setSubscribed(bool subscribed) override;
  bool isEnabled() const override { return enabled_; }
  QCoro::Task<void> setEnabled(bool enabled) override;

  // --- for the room ---
  const QString& publisher() const { return publisher_; }
  void setInfo(calls::media::PublicationInfo info) { info_ = std::move(info); }
  void setMuted(bool muted) { muted_ = muted; }
  // Null detaches the track. The room reads the old pointer first, since the event about the ended
  // subscription still has to carry it.
  void setTrack(std::shared_ptr<GstRemoteTrack> track) { track_ = std::move(track); }
  std::shared_ptr<GstRemoteTrack> remoteTrack() const { return track_; }
  void setSubscribedFlag(bool subscribed) { subscribed_ = subscribed; }

 private:
  // Becomes null by itself when the room is destroyed, so a publication the application still
  // holds is left without a dangling pointer.
  QPointer<GstRoom> room_;
  QString publisher_;
  QString sid_;
  calls::media::PublicationInfo info_;
  bool muted_ = false;
  // A new publication starts unsubscribed; the flag is separate from track_, which is set later,
  // when the media arrives and is admitted.
  bool subscribed_ = false;
  bool enabled_ = true;
  std::shared_ptr<GstRemoteTrack> track_;
};

class GstRemoteParticipant final : public calls::media::RemoteParticipant {
 public:
  GstRemoteParticipant(QString sid, QString identity) : sid_(std::move(sid)), identity_(std::move(identity)) {}

  QString identity() const override { return identity_; }
  QMap<QString, QString> attributes() const override { return attributes_; }
  bool isSpeaking() const override { return speaking_; }
  QList<std::shared_ptr<calls::media::RemotePublication>> publications() const override;

  // --- for the room ---
  const QString& sid() const { return sid_; }
  void setAttributes(QMap<QString, QString> attributes) { attributes_ = std::move(attributes); }
  void setSpeaking(bool speaking) { speaking_ = speaking; }
  // The room edits this list directly. Its entries are unique by sid, because applyParticipant
  // appends one only after publication() has found none.
  QList<std::shared_ptr<GstRemotePublication>> ownPublications;
  // Gives null for an unknown sid, which the room uses as the test for a newly published track.
  std::shared_ptr<GstRemotePublication> publication(const QString& sid) const;

 private:
  QString sid_;
  QString identity_;
  QMap<QString, QString> attributes_;
  bool speaking_ = false;
};

// A published local track. Kind, source and mute state are read from the track at each call, so
// there is no second copy to keep in step; the track must therefore not be null.
class GstLocalPublication final : public calls::media::LocalPublication {
 public:
  GstLocalPublication(QString sid, std::shared_ptr<GstLocalTrack> track)
      : sid_(std::move(sid)), track_(std::move(track)) {}

  QString sid() const override { return sid_; }
  calls::media::TrackKind kind() const override { return track_->kind(); }
  calls::media::TrackSource source() const override { return track_->source(); }
  bool isMuted() const override { return track_->isMuted(); }
  std::shared_ptr<calls::media::LocalTrack> track() const override { return track_; }

  const std::shared_ptr<GstLocalTrack>& localTrack() const { return track_; }
  void setSid(QString sid) { sid_ = std::move(sid); }
  // The codec it was published with as asked ("opus", "vp8", "vp9"): the same again after a reconnect.
  const QString& codec() const { return codec_; }
  void setCodec(QString codec) { codec_ = std::move(codec); }

 private:
  QString sid_;
  std::shared_ptr<GstLocalTrack> track_;
  QString codec_;
};

class GstLocalParticipant final : public calls::media::LocalParticipant {
 public:
  GstLocalParticipant(GstRoom* room, QString sid, QString identity);

  QString identity() const override { return identity_; }
  bool isSpeaking() const override { return speaking_; }
  QList<std::shared_ptr<calls::media::LocalPublication>> publications() const override;
  QCoro::Task<std::shared_ptr<calls::media::LocalPublication>> publishAudio(
      std::shared_ptr<calls::media::LocalTrack> track, calls::media::AudioPublishOptions options) override;
  QCoro::Task<std::shared_ptr<calls::media::LocalPublication>> publishVideo(
      std::shared_ptr<calls::media::LocalTrack> track, calls::media::VideoPublishOptions options) override;
  QCoro::Task<void> unpublish(QString trackId) override;
  QCoro::Task<void> setMicrophoneEnabled(bool enabled, calls::media::AudioCaptureOptions options) override;
  QMap<QString, QString> attributes() const override { return attributes_; }
  QCoro::Task<void> setAttributes(QMap<QString, QString> attributes) override;

  // --- for the room ---
  const QString& sid() const { return sid_; }
  void setSid(QString sid) { sid_ = std::move(sid); }
  void setSpeaking(bool speaking) { speaking_ = speaking; }
  // Stores what the SFU reported. setAttributes above is the application's request and a
  // coroutine; this one replaces the whole map at once, so keys absent from the new map are gone.
  void setAttributesFromSfu(QMap<QString, QString> attributes) { attributes_ = std::move(attributes); }
  QList<std::shared_ptr<GstLocalPublication>> ownPublications;

 private:
  QPointer<GstRoom> room_;
  QString sid_;
  QString identity_;
  QMap<QString, QString> attributes_;
  bool speaking_ = false;
};

}  // namespace ravok::callmedia
