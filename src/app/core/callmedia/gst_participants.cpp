/*
 * Gives callers the participants and publications of a room and passes their requests on to
 * GstRoom, which does the actual work. Each request first checks that the room is there and open.
 * On a closed room, changes to a remote publication are silently dropped, while the local
 * participant's operations throw std::runtime_error. Publishing also settles the codec, bit rate
 * and video layer before the room gets the track.
 */
#include "core/callmedia/gst_participants.h"

#include "core/callmedia/gst_room.h"

namespace ravok::callmedia {

using namespace calls::media;

GstRemotePublication::GstRemotePublication(GstRoom* room, QString publisherIdentity, QString sid, PublicationInfo info,
                                           bool muted)
    : room_(room),
      publisher_(std::move(publisherIdentity)),
      sid_(std::move(sid)),
      info_(std::move(info)),
      muted_(muted) {}

QCoro::Task<void> GstRemotePublication::setSubscribed(bool subscribed) {
  if (!room_ || !room_->isOpen()) co_return;
  co_await room_->requestSubscription(*this, subscribed);
}

QCoro::Task<void> GstRemotePublication::setEnabled(bool enabled) {
  if (!room_ || !room_->isOpen()) co_return;
  // Set before the request is awaited, so it holds the wanted state while the request is still
  // under way. With the room closed it keeps its old value.
  enabled_ = enabled;
  co_await room_->requestEnabled(*this, enabled);
}

QList<std::shared_ptr<RemotePublication>> GstRemoteParticipant::publications() const {
  // Builds a new list of base-class pointers: the publications are shared with the caller, but
  // changing the list leaves ownPublications as it was.
  return QList<std::shared_ptr<RemotePublication>>(ownPublications.begin(), ownPublications.end());
}

// Searches in order and returns null when no publication has this sid.
std::shared_ptr<GstRemotePublication> GstRemoteParticipant::publication(const QString& sid) const {
  for (const auto& publication : ownPublications) {
    if (publication->sid() == sid) return publication;
  }
  return nullptr;
}

GstLocalParticipant::GstLocalParticipant(GstRoom* room, QString sid, QString identity)
    : room_(room), sid_(std::move(sid)), identity_(std::move(identity)) {}

QList<std::shared_ptr<LocalPublication>> GstLocalParticipant::publications() const {
  return QList<std::shared_ptr<LocalPublication>>(ownPublications.begin(), ownPublications.end());
}

QCoro::Task<std::shared_ptr<LocalPublication>> GstLocalParticipant::publishAudio(std::shared_ptr<LocalTrack> track,
                                                                                 AudioPublishOptions options) {
  if (!room_ || !room_->isOpen()) throw std::runtime_error("the room is closed");
  // Audio is always sent as Opus and has no layer, hence the nullopt.
  co_return co_await room_->publish(std::move(track), QStringLiteral("opus"), options.maxBitrate, std::nullopt);
}

QCoro::Task<std::shared_ptr<LocalPublication>> GstLocalParticipant::publishVideo(std::shared_ptr<LocalTrack> track,
                                                                                 VideoPublishOptions options) {
  if (!room_ || !room_->isOpen()) throw std::runtime_error("the room is closed");
  VideoLayerPreset layer;
  // Kept in a local because the get_if pointers below point into it. The track is dereferenced
  // here, so it must not be null.
  const CaptureOptions capture = track->captureOptions();
  if (const auto* camera = std::get_if<VideoCaptureOptions>(&capture)) {
    layer = VideoLayerPreset{camera->width, camera->height, camera->frameRate, camera->maxBitrate};
  } else if (const auto* screen = std::get_if<ScreenCaptureOptions>(&capture)) {
    layer = VideoLayerPreset{screen->width, screen->height, screen->encodingFrameRate, screen->encodingMaxBitrate};
  }
  // The publication's own encoding names the frame rate and bit rate of its one layer.
  if (options.encoding) {
    // Only positive values replace the capture's own: a camera at 30 frames and 1,500,000 bit/s
    // with an encoding of 15 and 0 is published at 15 frames and 1,500,000 bit/s. The picture size
    // comes from the capture either way.
    if (options.encoding->frameRate > 0) layer.frameRate = options.encoding->frameRate;
    if (options.encoding->maxBitrate > 0) layer.maxBitrate = options.encoding->maxBitrate;
  }
  co_return co_await room_->publish(std::move(track), options.codec, layer.maxBitrate, layer);
}

QCoro::Task<void> GstLocalParticipant::unpublish(QString trackId) {
  if (!room_ || !room_->isOpen()) throw std::runtime_error("the room is closed");
  co_await room_->unpublish(trackId);
}

// Turning the microphone off mutes its track and leaves it published; the options are then
// ignored. Without a microphone publication, turning it off does nothing.
QCoro::Task<void> GstLocalParticipant::setMicrophoneEnabled(bool enabled, AudioCaptureOptions options) {
  if (!room_ || !room_->isOpen()) throw std::runtime_error("the room is closed");
  if (enabled) {
    co_await room_->enableMicrophone(options);
    co_return;
  }
  for (const auto& publication : ownPublications) {
    if (publication->source() == TrackSource::microphone) co_await publication->localTrack()->setMuted(true);
  }
}

QCoro::Task<void> GstLocalParticipant::setAttributes(QMap<QString, QString> attributes) {
  if (!room_ || !room_->isOpen()) throw std::runtime_error("the room is closed");
  co_await room_->sendAttributes(std::move(attributes));
}

}  // namespace ravok::callmedia
