// The room's own side: publishing and unpublishing tracks (each a negotiation of the publisher
// connection, one at a time), attributes, subscriptions and track settings.

#include <QRandomGenerator>
#include <QUuid>

#include "core/base/log.h"
#include "core/callmedia/callmedia_log.h"
#include "core/callmedia/gst_room.h"
#include "core/callmedia/sdp_sections.h"
#include "core/callmedia/thread_handoff.h"
#include "core/calls/media/ravok_covered_codecs.h"

namespace ravok::callmedia {

using namespace calls::media;
namespace events = calls::media::room_events;

namespace {

// RTP leaves payload types 96 to 127 for dynamic use, so these three numbers are this side's own
// choice. They must differ from one another, because the payload type is what tells the formats
// apart on one connection.
constexpr int kOpusPayload = 111;
constexpr int kVp8Payload = 96;
constexpr int kVp9Payload = 98;

// Whether this machine can send VP9 (and so, with the same engine elsewhere, others receive it).
bool vp9Available() {
  // The static is filled on the first call and kept for the life of the process, so a plugin
  // installed later isn't noticed until a restart. One missing element of the three is enough for
  // false. gst_element_factory_find returns a reference of its own, hence the unref for each one
  // found.
  static const bool available = [] {
    for (const char* factory : {"vp9enc", "vp9dec", "rtpvp9depay"}) {
      GstElementFactory* found = gst_element_factory_find(factory);
      if (!found) return false;
      gst_object_unref(found);
    }
    return true;
  }();
  return available;
}
// publish() passes this id for audio, and 0 for video, which carries no audio level.
constexpr int kAudioLevelExtension = 1;

// There is no default case, so a compiler that checks switches can point out a new enumerator.
// Until it is handled here it would go out as UNKNOWN.
livekit::TrackSource sourceOf(TrackSource source) {
  switch (source) {
    case TrackSource::camera:
      return livekit::CAMERA;
    case TrackSource::microphone:
      return livekit::MICROPHONE;
    case TrackSource::screenShare:
      return livekit::SCREEN_SHARE;
    case TrackSource::screenShareAudio:
      return livekit::SCREEN_SHARE_AUDIO;
    case TrackSource::unknown:
      break;
  }
  return livekit::UNKNOWN;
}

}  // namespace

// Publishing takes two exchanges with the SFU: first the track is announced and its sid awaited,
// then a sending chain is built and negotiated. Room state can change at each co_await, so the
// checks on self, closing_ and link_ are repeated after it. Failures are thrown and reach the
// caller through the task.
QCoro::Task<std::shared_ptr<LocalPublication>> GstRoom::publish(std::shared_ptr<LocalTrack> track, QString codec,
                                                                int maxBitrate, std::optional<VideoLayerPreset> layer) {
  if (!isOpen() || !local_ || !link_) throw std::runtime_error("the room is closed");
  auto own = std::dynamic_pointer_cast<GstLocalTrack>(track);
  if (!own) throw std::runtime_error("the track was not made by this engine");
  if (sendChains_.count(own->id())) throw std::runtime_error("the track is already published");
  const bool video = own->kind() == TrackKind::video;
  // Video goes as VP8, a share as VP9 when asked for (and this machine has it): both are covered
  // by the cryptor and carried by our packetizer.
  const bool vp9 =
      video && own->source() == TrackSource::screenShare && codec.toLower() == QLatin1String("vp9") && vp9Available();
  // A camera asking for "vp9" gets vp8. A screen share asking for "VP9" gets vp9 if all three
  // elements exist and vp8 otherwise. Audio is opus whatever was asked.
  const QString settled = !video ? QStringLiteral("opus") : vp9 ? QStringLiteral("vp9") : QStringLiteral("vp8");
  if (video) {
    if (usesFrameEncryption()) {
      CodecCapability offered;
      offered.mimeType = vp9 ? QStringLiteral("video/VP9") : QStringLiteral("video/VP8");
      // The hook is offered just the one codec already settled on, so leaving it out of the answer
      // changes nothing and is only logged. A real refusal comes from refuseCodec below, which
      // stops the publication before the SFU has heard of the track.
      const QList<CodecCapability> preferred = hooks_->videoCodecPreferences({offered});
      if (!preferred.contains(offered)) {
        log::debug(logCategory(),
                   QStringLiteral("the video codec preferences could not be applied: %1 is the only codec")
                       .arg(offered.mimeType));
      }
    }
    if (codec.toLower() != settled) {
      log::debug(logCategory(), QStringLiteral("video is sent as %1 instead of %2").arg(settled.toUpper(), codec));
    }
    if (std::optional<QString> refusal = hooks_->refuseCodec(settled)) throw std::runtime_error(refusal->toStdString());
  }

  // This copy identifies the connection the publication began on. Comparing link_ with it after a
  // wait shows whether the room has moved to another connection meanwhile. Holding the shared_ptr
  // also keeps the old address from being reused, which would make the comparison lie.
  const std::shared_ptr<Link> link = link_;
  // The track's own id serves as the client id throughout: as key in pending_->published and
  // sendChains_, and in the offer's map from mid to track.
  const QString cid = own->id();
  livekit::SignalRequest add;
  livekit::AddTrackRequest* request = add.mutable_add_track();
  request->set_cid(cid.toStdString());
  request->set_name(cid.toStdString());
  request->set_type(video ? livekit::VIDEO : livekit::AUDIO);
  request->set_source(sourceOf(own->source()));
  request->set_muted(own->isMuted());
  request->set_disable_dtx(true);
  request->set_disable_red(true);
  request->set_encryption(usesFrameEncryption() ? livekit::Encryption::GCM : livekit::Encryption::NONE);
  if (video && layer) {
    request->set_width(uint32_t(layer->width));
    request->set_height(uint32_t(layer->height));
    auto* one = request->add_layers();
    one->set_width(uint32_t(layer->width));
    one->set_height(uint32_t(layer->height));
    one->set_bitrate(uint32_t(layer->maxBitrate));
  }
  // An entry without a value means asked but not yet acknowledged. The wait below ends when the
  // entry holds a TrackInfo.
  pending_->published[cid] = std::nullopt;
  if (!signal_ || !signal_->send(add)) throw std::runtime_error("the SFU is not connected");
  QPointer<GstRoom> self(this);
  // The condition also becomes true when the room is destroyed or closing, so the wait ends then
  // instead of running to the timeout. self is tested first because the members can't be read once
  // the room is gone. Since true doesn't prove an acknowledgement, the state is checked again
  // afterwards.
  const std::function<bool()> acknowledged = [this, self, cid] {
    return !self || closing_ || (pending_->published.contains(cid) && pending_->published.value(cid).has_value());
  };
  const bool inTime = co_await waitUntil(acknowledged, connectOptions_.timeouts.publish);
  if (!self || closing_ || link_ != link) throw std::runtime_error("the room is closed");
  // take() removes the entry on a timeout too, and yields an empty optional if the key is missing,
  // which ends in the same error.
  const std::optional<livekit::TrackInfo> info = pending_->published.take(cid);
  if (!inTime || !info) throw std::runtime_error("the SFU did not acknowledge the publication in time");
  const QString sid = QString::fromStdString(info->sid());

  SendSettings settings;
  settings.codec = settled;
  settings.stream.payloadType = std::uint8_t(!video ? kOpusPayload : vp9 ? kVp9Payload : kVp8Payload);
  // Setting the lowest bit keeps the SSRC from being 0: a random 0 becomes 1, and 6 becomes 7.
  // negotiatePublisher() later finds this track's section of the offer by this number.
  settings.stream.ssrc = QRandomGenerator::global()->generate() | 1;
  // RTP timestamps count in these units: a 20 ms Opus frame advances by 960, a video frame at 30
  // frames per second by 3000.
  settings.stream.clockRate = video ? 90000 : 48000;
  settings.stream.audioLevelExtension = video ? 0 : kAudioLevelExtension;
  settings.maxBitrate = maxBitrate;
  settings.echoProbeName = echoProbeName_;
  if (layer) settings.layer = *layer;
  std::shared_ptr<FrameCryptor> cryptor;
  if (usesFrameEncryption()) {
    cryptor = std::make_shared<FrameCryptor>(options_.frameKeys, local_->identity(), FrameCryptor::Direction::send,
                                             frameCodecOf(settled));
    // The room's remembered index is applied only if one was set (it starts at -1) and the key
    // provider has no latest index for this identity; otherwise the provider's index stands.
    if (ownKeyIndex_ >= 0 && !options_.frameKeys->latestIndex(local_->identity())) cryptor->setKeyIndex(ownKeyIndex_);
  }
  const QString identity = local_->identity();
  // The callback holds only copies and a weak link, so it neither touches the room directly nor
  // keeps the link alive. postVia brings the event to the main thread and drops it if the link has
  // been cut.
  auto cryptorChanged = [weak = std::weak_ptr<Link>(link_), identity, sid](FrameCryptorState state) {
    postVia(weak, [identity, sid, state](GstRoom& room) {
      room.post(events::TrackCryptorState{identity, true, sid, state});
    });
  };
  std::unique_ptr<SendChain> chain;
  try {
    chain = std::make_unique<SendChain>(pipeline_, *publisher_, own, settings, cryptor, seams_, cryptorChanged);
  } catch (const std::exception& e) {
    own->updatePreviewCapture();
    throw std::runtime_error(std::string("the track could not be sent: ") + e.what());
  }
  // A mute is reported to the SFU and posted as an event at once, without waiting for a reply. The
  // body never suspends, so its captures are needed only during the call. Once the room is closed
  // it does nothing.
  own->attach(chain.get(), [this, self, sid](bool muted) -> QCoro::Task<void> {
    if (!self || !isOpen() || !signal_) co_return;
    livekit::SignalRequest mute;
    mute.mutable_mute()->set_sid(sid.toStdString());
    mute.mutable_mute()->set_muted(muted);
    signal_->send(mute);
    if (muted) {
      post(events::TrackMuted{local_->identity(), sid});
    } else {
      post(events::TrackUnmuted{local_->identity(), sid});
    }
  });
  // The chain must be registered before negotiating, because negotiatePublisher() walks
  // sendChains_ to name the tracks in the offer. Moving the unique_ptr leaves the chain at the
  // same address, so the pointer given to attach() stays valid.
  sendChains_[cid] = std::move(chain);
  try {
    co_await negotiatePublisher();
  } catch (...) {
    // The rollback touches sendChains_ only while the room is still on the same connection, since
    // the map may otherwise hold chains of a newer one. The track is detached first because it was
    // given a raw pointer to the chain that erase() destroys.
    if (self && link_ == link) {
      own->detach(sendChains_[cid].get());
      sendChains_.erase(cid);
    }
    throw;
  }
  if (!self || closing_ || link_ != link) throw std::runtime_error("the room is closed");
  std::shared_ptr<GstLocalPublication> publication;
  for (const auto& existing : local_->ownPublications) {
    // After a reconnect the same track gets a new sid from the SFU. Updating the existing
    // publication keeps the pointers others hold to it valid and avoids a second entry for one
    // track.
    if (existing->localTrack() == own) publication = existing;  // published again after a reconnect
  }
  if (publication) {
    publication->setSid(sid);
  } else {
    publication = std::make_shared<GstLocalPublication>(sid, own);
    local_->ownPublications.append(publication);
  }
  // The codec as requested is kept, not the settled one, so republish() asks for it again and the
  // choice is made afresh.
  publication->setCodec(codec);
  post(events::LocalTrackPublished{publication});
  co_return std::static_pointer_cast<LocalPublication>(publication);
}

// One round of offer and answer for all sending chains together. publish() calls it after adding a
// chain and unpublish() after removing one.
QCoro::Task<void> GstRoom::negotiatePublisher() {
  const std::shared_ptr<Link> link = link_;
  QPointer<GstRoom> self(this);
  auto wait = publisherTurns_.wait();
  // The turn stays in scope for the whole exchange. pending_ has a single slot for the answer, so
  // two overlapping rounds could take each other's. Waiting for the turn can last long enough for
  // the room to close, hence the check that follows.
  const SerialGate::Turn turn = co_await std::move(wait);
  if (!self || closing_ || link_ != link) throw std::runtime_error("the room is closed");
  // Reading the flag also clears it, so one request for an ICE restart affects one offer.
  const bool iceRestart = std::exchange(pending_->iceRestart, false);
  const QString offer = co_await publisher_->createOffer(iceRestart);
  if (!self || closing_ || link_ != link) throw std::runtime_error("the room is closed");
  livekit::SignalRequest request;
  request.mutable_offer()->set_type("offer");
  request.mutable_offer()->set_sdp(offer.toStdString());
  // Each sender's section is the one that names its SSRC.
  QHash<QString, QString> codecByMid;
  const QList<SdpSection> sections = sdpSections(offer);
  for (const auto& [cid, chain] : sendChains_) {
    for (const SdpSection& section : sections) {
      // A chain with SSRC 7 and a section with mid "1" naming SSRC 7 give the entry "1" → cid.
      // Sections that match no chain stay out of both maps.
      if (section.ssrc != chain->settings().stream.ssrc || section.mid.isEmpty()) continue;
      (*request.mutable_offer()->mutable_mid_to_track_id())[section.mid.toStdString()] = cid.toStdString();
      codecByMid.insert(section.mid, chain->settings().codec.toUpper());
    }
  }
  // Cleared before sending, so that an answer left over from an earlier round isn't taken for the
  // reply to this offer.
  pending_->publisherAnswer.reset();
  if (!signal_ || !signal_->send(request)) throw std::runtime_error("the SFU is not connected");
  const std::function<bool()> answered = [this, self] {
    return !self || closing_ || pending_->publisherAnswer.has_value();
  };
  const bool inTime = co_await waitUntil(answered, connectOptions_.timeouts.publish);
  if (!self || closing_ || link_ != link) throw std::runtime_error("the room is closed");
  if (!inTime) throw std::runtime_error("the SFU did not answer the offer in time");
  // The optional may be dereferenced only here: the checks above have ruled out that the wait
  // ended through closing or timeout, which leaves an answer as the reason.
  QString answer = *std::exchange(pending_->publisherAnswer, std::nullopt);
  // A codec the SFU answers with other than the one settled must pass the rules first.
  for (const SdpSection& section : sdpSections(answer)) {
    // Sections not sent by a chain have no entry and are skipped. If VP9 was offered and the SFU
    // answers VP8, the hook is asked about "vp8", and a refusal throws before the answer is
    // applied to the connection.
    const QString settled = codecByMid.value(section.mid);
    if (section.kind != QLatin1String("video") || settled.isEmpty() || section.codec.isEmpty() ||
        section.codec == settled) {
      continue;
    }
    if (std::optional<QString> refusal = hooks_->refuseCodec(section.codec.toLower())) {
      throw std::runtime_error(refusal->toStdString());
    }
  }
  // The hook returns the description that is actually applied, so it has to run before
  // setRemoteDescription.
  answer = hooks_->remoteDescription(SdpType::answer, answer);
  co_await publisher_->setRemoteDescription(SdpType::answer, answer);
  if (seams_->publisherAnswerSet && self && !closing_ && link_ == link) {
    seams_->publisherAnswerSet(publisher_->remoteDescription());
  }
}

// Publishes the existing tracks again, one after another; the first failure ends the loop and
// reaches the caller. sendChains_ must no longer hold these tracks, because publish() rejects an
// id it finds there.
QCoro::Task<void> GstRoom::republish() {
  // The loop runs over a copy because publish() suspends, and the room's list may change before it
  // resumes.
  for (const auto& publication : QList(local_->ownPublications)) {
    const auto track = publication->localTrack();
    const CaptureOptions options = track->captureOptions();
    // The layer is rebuilt from the capture options the track holds now. Audio matches neither
    // type, so it has no layer and falls back to the default audio bitrate.
    std::optional<VideoLayerPreset> layer;
    if (const auto* camera = std::get_if<VideoCaptureOptions>(&options)) {
      layer = VideoLayerPreset{camera->width, camera->height, camera->frameRate, camera->maxBitrate};
    } else if (const auto* screen = std::get_if<ScreenCaptureOptions>(&options)) {
      layer = VideoLayerPreset{screen->width, screen->height, screen->encodingFrameRate, screen->encodingMaxBitrate};
    }
    co_await publish(track, publication->codec(), layer ? layer->maxBitrate : options_.defaultAudioPublish.maxBitrate,
                     layer);
  }
}

// An id without a sending chain is not an error: the call returns without negotiating or posting
// an event.
QCoro::Task<void> GstRoom::unpublish(QString trackId) {
  if (!isOpen()) throw std::runtime_error("the room is closed");
  const auto chain = sendChains_.find(trackId);
  if (chain == sendChains_.end()) co_return;
  std::shared_ptr<GstLocalPublication> publication;
  for (const auto& candidate : local_->ownPublications) {
    if (candidate->localTrack()->id() == trackId) publication = candidate;
  }
  // The transceiver stays (webrtcbin keeps them) but goes inactive: the SFU ends the track.
  GstWebRTCRTPTransceiver* transceiver = nullptr;
  // The transceiver is read while the chain still exists, as erase() below destroys it.
  // g_object_get hands over a new reference, which the unref gives back.
  g_object_get(chain->second->webrtcPad(), "transceiver", &transceiver, nullptr);
  if (transceiver) {
    g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE, nullptr);
    gst_object_unref(transceiver);
  }
  // The track must let go of its raw pointer before the chain is destroyed.
  if (publication) publication->localTrack()->detach(chain->second.get());
  sendChains_.erase(chain);
  // The inactive direction takes effect for the SFU only through a new offer.
  co_await negotiatePublisher();
  // The list may have changed during the negotiation, so the event is posted only if this call did
  // the removing.
  if (publication && local_->ownPublications.removeAll(publication) > 0) {
    post(events::LocalTrackUnpublished{publication});
  }
}

// An empty value deletes its key: with {a: 1, b: 2} held, sending {a: "", c: 3} leaves {b: 2, c:
// 3}. The SFU gets just the changes, while the merged map is for the local participant.
QCoro::Task<void> GstRoom::sendAttributes(QMap<QString, QString> attributes) {
  if (!isOpen() || !signal_) throw std::runtime_error("the room is closed");
  livekit::SignalRequest request;
  QMap<QString, QString> merged = local_->attributes();
  for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
    (*request.mutable_update_metadata()->mutable_attributes())[it.key().toStdString()] = it.value().toStdString();
    if (it.value().isEmpty()) {
      merged.remove(it.key());
    } else {
      merged.insert(it.key(), it.value());
    }
  }
  if (!signal_->send(request)) throw std::runtime_error("the SFU is not connected");
  // The local copy changes only after the request went out, so a failed send leaves it as it was.
  local_->setAttributesFromSfu(merged);
  scheduleChange();
  // The co_return makes this a coroutine, so the exceptions above travel in the task like those of
  // the other requests.
  co_return;
}

// The body never suspends, so the reference to the publication is used only during the call.
QCoro::Task<void> GstRoom::requestSubscription(GstRemotePublication& publication, bool subscribed) {
  if (!isOpen() || !signal_ || !link_) co_return;
  const auto [participant, found] = publicationOf(publication.sid());
  if (!participant) co_return;
  if (subscribed) {
    // The hook is asked only when no track is attached yet. Its refusal is silent: the flag keeps
    // its value and nothing goes to the SFU.
    if (!publication.remoteTrack() && !hooks_->maySubscribe(*participant, publication)) co_return;
  } else if (auto track = publication.remoteTrack()) {
    // Admission is withdrawn before the track is taken off the publication and the event goes out.
    // The local shared_ptr keeps the track alive for that event.
    track->media()->admitted = false;
    publication.setTrack(nullptr);
    post(events::TrackUnsubscribed{participant, found, track});
  }
  publication.setSubscribedFlag(subscribed);
  livekit::SignalRequest request;
  request.mutable_subscription()->add_track_sids(publication.sid().toStdString());
  request.mutable_subscription()->set_subscribe(subscribed);
  signal_->send(request);
  // A track received before needs no new negotiation: it comes back on the same connection.
  bool known = false;
  {
    // GStreamer's threads share the chains through the link, so the lookup needs its mutex. The
    // block releases it before anything else happens.
    const SeenLock lock(link_->mutex);
    known = link_->chains.count(publication.sid()) > 0;
  }
  if (subscribed && known) {
    const QString sid = publication.sid();
    // Queued, so trackArrived() runs from the event loop after this call has returned. It gets a
    // copy of the sid since the publication may be gone by then, and Qt drops the call if the room
    // is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, sid] { trackArrived(sid); }, Qt::QueuedConnection);
  }
}

void GstRoom::sendSyncState() {
  if (!signal_ || !local_) return;
  livekit::SignalRequest request;
  livekit::SyncState* sync = request.mutable_sync_state();
  // The descriptions in force before the connection dropped: the subscriber's answer, the
  // publisher's offer.
  if (const QString answer = subscriber_ ? subscriber_->latestDescription(true) : QString(); !answer.isEmpty()) {
    sync->mutable_answer()->set_type("answer");
    sync->mutable_answer()->set_sdp(answer.toStdString());
  }
  if (const QString offer = publisher_ ? publisher_->latestDescription(true) : QString(); !offer.isEmpty()) {
    sync->mutable_offer()->set_type("offer");
    sync->mutable_offer()->set_sdp(offer.toStdString());
  }
  sync->mutable_subscription()->set_subscribe(true);
  for (const auto& participant : remotes_) {
    for (const auto& publication : participant->ownPublications) {
      // A track that is subscribed but disabled is listed twice, among the subscriptions and among
      // the disabled ones. Unsubscribed tracks appear in neither.
      if (!publication->isSubscribed()) continue;
      sync->mutable_subscription()->add_track_sids(publication->sid().toStdString());
      if (!publication->isEnabled()) sync->add_track_sids_disabled(publication->sid().toStdString());
    }
  }
  for (const auto& publication : local_->ownPublications) {
    auto* published = sync->add_publish_tracks();
    const auto track = publication->localTrack();
    // The cid and sid go together so that the client's id of each track can be matched with the
    // SFU's.
    published->set_cid(track->id().toStdString());
    published->mutable_track()->set_sid(publication->sid().toStdString());
    published->mutable_track()->set_type(track->kind() == TrackKind::video ? livekit::VIDEO : livekit::AUDIO);
    published->mutable_track()->set_source(sourceOf(track->source()));
    published->mutable_track()->set_muted(track->isMuted());
  }
  signal_->send(request);
}

QCoro::Task<void> GstRoom::requestEnabled(GstRemotePublication& publication, bool enabled) {
  if (!isOpen() || !signal_) co_return;
  livekit::SignalRequest request;
  request.mutable_track_setting()->add_track_sids(publication.sid().toStdString());
  // The protocol's flag is the opposite of the parameter: enabled = false sends disabled = true.
  request.mutable_track_setting()->set_disabled(!enabled);
  signal_->send(request);
}

QCoro::Task<std::shared_ptr<LocalPublication>> GstRoom::enableMicrophone(AudioCaptureOptions options) {
  for (const auto& publication : local_->ownPublications) {
    // A microphone already published is unmuted instead of published again, and the options passed
    // in are then not used.
    if (publication->source() == TrackSource::microphone) {
      co_await publication->localTrack()->setMuted(false);
      co_return std::static_pointer_cast<LocalPublication>(publication);
    }
  }
  // A fresh UUID gives the new track an id that won't collide with a key in sendChains_.
  auto track = std::make_shared<GstLocalTrack>(QUuid::createUuid().toString(QUuid::WithoutBraces), TrackKind::audio,
                                               TrackSource::microphone, options);
  co_return co_await publish(track, QStringLiteral("opus"), options_.defaultAudioPublish.maxBitrate, std::nullopt);
}

}  // namespace ravok::callmedia
