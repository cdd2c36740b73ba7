#include "sfu_media.h"

#include <gst/rtp/gstrtpbuffer.h>
#include <gst/video/video-event.h>

#include <QDateTime>
#include <deque>
#include <utility>

#include "core/base/log.h"
#include "core/callmedia/gst_support.h"
#include "core/callmedia/thread_handoff.h"

namespace ravok::devservice {

using callmedia::CallbackVisit;
using callmedia::handOff;
using callmedia::SeenLock;
using callmedia::takeOver;
using callmedia::WebrtcPeer;

namespace {

constexpr auto kAudioLevelUri = "urn:ietf:params:rtp-hdrext:ssrc-audio-level";
constexpr qint64 kKeyframeRequestGapMs = 200;
constexpr int kReplayDistance = 8;

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Set while the probe pushes a packet of its own through the pad it watches.
thread_local bool injecting = false;

}  // namespace

struct SfuMedia::Track {
  QString sid;
  QString publisherSid;
  callmedia::SdpSection section;
  GstElement* tee = nullptr;
  GstPad* sourcePad = nullptr;         // the publisher's pad, once linked (a reference is held)
  std::atomic<int> levelExtension{0};  // set again by each negotiation while packets flow
  std::atomic<int> level{127};
  std::atomic<qint64> levelAt{0};
  std::atomic<qint64> lastKeyframeRequest{0};
  std::atomic<bool> keyframePending{false};  // asked for too soon after the last: goes out later
  std::atomic<int> keyframeRequests{0};      // every request, the coalesced ones too
  std::shared_ptr<std::function<void(const QString&, const QByteArray&)>> tap;
  // The test controls' state, touched only by the track's streaming thread and under its mutex.
  std::mutex hostileMutex;
  SfuHostility hostility;
  SfuMistreated mistreated;
  quint64 packets = 0;
  std::optional<quint16> nextSeq;
  std::deque<QByteArray> recentPayloads;
  GstBuffer* held = nullptr;
};

struct SfuMedia::Link {
  GstElement* queue = nullptr;
  GstElement* tee = nullptr;  // the track's, which stays in the pipeline after the track ended
  GstPad* teePad = nullptr;
  GstPad* sinkPad = nullptr;  // of the subscriber's webrtcbin, which holds it
  std::shared_ptr<std::atomic<bool>> paused = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<quint64>> sent = std::make_shared<std::atomic<quint64>>(0);
};

struct SfuMedia::Member {
  std::unique_ptr<WebrtcPeer> publisher;
  std::unique_ptr<WebrtcPeer> subscriber;
  std::map<QString, std::unique_ptr<Link>> links;  // by track
};

SfuMedia::SfuMedia(const QString& roomName, QObject* parent) : QObject(parent) {
  callmedia::ensureGstreamer();
  pipeline_ = gst_pipeline_new(("sfu-" + roomName).toUtf8().constData());
  gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

SfuMedia::~SfuMedia() {
  for (auto& [sid, member] : members_) {
    member->publisher->close();
    member->subscriber->close();
  }
  // Stops every streaming thread before the tables they read go.
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  for (auto& [sid, track] : tracks_) {
    takeOver(track.get());
    if (track->sourcePad) gst_object_unref(track->sourcePad);
    if (track->held) gst_buffer_unref(track->held);
  }
  members_.clear();
  gst_object_unref(pipeline_);
}

void SfuMedia::addParticipant(const QString& participantSid) {
  auto member = std::make_unique<Member>();
  // Its participants reach it on 127.0.0.1, where the service listens: its ICE gathers nowhere else.
  member->publisher =
      std::make_unique<WebrtcPeer>(pipeline_, "pub-" + participantSid, QList<calls::media::IceServer>{}, true);
  member->subscriber =
      std::make_unique<WebrtcPeer>(pipeline_, "sub-" + participantSid, QList<calls::media::IceServer>{}, true);
  member->publisher->setIncomingPad([this, participantSid](GstPad* pad) { linkPublisherPad(participantSid, pad); });
  gst_element_sync_state_with_parent(member->publisher->webrtcbin());
  gst_element_sync_state_with_parent(member->subscriber->webrtcbin());
  // LiveKit's two data channels on the subscriber connection, so that its first offer has a
  // section (m=application) before there is any track to receive. The SFU sends nothing on them.
  for (const bool reliable : {true, false}) {
    GstStructure* options = reliable ? gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, TRUE, nullptr)
                                     : gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, FALSE, "max-retransmits",
                                                         G_TYPE_INT, 0, nullptr);
    GObject* channel = nullptr;
    g_signal_emit_by_name(member->subscriber->webrtcbin(), "create-data-channel", reliable ? "_reliable" : "_lossy",
                          options, &channel);
    gst_structure_free(options);
    if (channel) {
      g_object_unref(channel);
    } else {
      log::debug(QStringLiteral("the SFU could not open a data channel for ") + participantSid);
    }
  }
  const SeenLock lock(mutex_);
  members_[participantSid] = std::move(member);
}

void SfuMedia::removeParticipant(const QString& participantSid) {
  std::unique_ptr<Member> member;
  {
    const SeenLock lock(mutex_);
    const auto found = members_.find(participantSid);
    if (found == members_.end()) return;
    member = std::move(found->second);
    members_.erase(found);
  }
  member->publisher->close();
  member->subscriber->close();
  const auto stop = [this](GstElement* bin) {
    gst_element_set_locked_state(bin, TRUE);
    gst_element_set_state(bin, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(pipeline_), bin);
  };
  // Each tee lets go of its pad before the queue behind it stops: a tee pushing into a stopped
  // queue answers "flushing", which would end its publisher's stream.
  for (auto& [trackSid, link] : member->links) {
    if (link->teePad) {
      gst_element_release_request_pad(link->tee, link->teePad);
      gst_object_unref(link->teePad);
      link->teePad = nullptr;
    }
  }
  // The subscriber stops before the queues that feed it: webrtcbin holds a pushed packet, and the
  // queue's thread with it, until its transport is up, which a refused or never connected section
  // never is; a queue stopped first would wait for that thread for ever.
  stop(member->subscriber->webrtcbin());
  for (auto& [trackSid, link] : member->links) {
    gst_element_set_state(link->queue, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(pipeline_), link->queue);
  }
  stop(member->publisher->webrtcbin());
}

WebrtcPeer* SfuMedia::publisher(const QString& participantSid) const {
  const SeenLock lock(mutex_);
  const auto found = members_.find(participantSid);
  return found == members_.end() ? nullptr : found->second->publisher.get();
}

WebrtcPeer* SfuMedia::subscriber(const QString& participantSid) const {
  const SeenLock lock(mutex_);
  const auto found = members_.find(participantSid);
  return found == members_.end() ? nullptr : found->second->subscriber.get();
}

void SfuMedia::setTrackSection(const QString& publisherSid, const QString& trackSid,
                               const callmedia::SdpSection& section) {
  const SeenLock lock(mutex_);
  auto& track = tracks_[trackSid];
  if (!track) {
    track = std::make_shared<Track>();
    track->sid = trackSid;
    track->publisherSid = publisherSid;
    track->tee = callmedia::element("tee");
    g_object_set(track->tee, "allow-not-linked", TRUE, nullptr);
    gst_bin_add(GST_BIN(pipeline_), track->tee);
    gst_element_sync_state_with_parent(track->tee);
  }
  track->section = section;
  {
    const SeenLock hostile(track->hostileMutex);
    track->tap = tap_;
  }
  for (auto it = section.extensions.cbegin(); it != section.extensions.cend(); ++it) {
    if (it.value() == QLatin1String(kAudioLevelUri)) track->levelExtension = it.key();
  }
}

void SfuMedia::removeTrack(const QString& trackSid) {
  std::shared_ptr<Track> track;
  {
    const SeenLock lock(mutex_);
    const auto found = tracks_.find(trackSid);
    if (found == tracks_.end()) return;
    track = found->second;
    tracks_.erase(found);
  }
  for (auto& [sid, member] : members_) {
    const auto link = member->links.find(trackSid);
    if (link == member->links.end()) continue;
    *link->second->paused = true;
  }
  // The tee stays in the pipeline, unlinked from new subscribers; the publisher's pad goes with
  // its transceiver.
}

bool SfuMedia::hasSection(const QString& trackSid) const {
  const SeenLock lock(mutex_);
  return tracks_.count(trackSid) > 0;
}

bool SfuMedia::forward(const QString& trackSid, const QString& subscriberSid, bool redundancy) {
  std::shared_ptr<Track> track;
  Member* member = nullptr;
  {
    const SeenLock lock(mutex_);
    const auto foundTrack = tracks_.find(trackSid);
    const auto foundMember = members_.find(subscriberSid);
    if (foundTrack == tracks_.end() || foundMember == members_.end()) return false;
    track = foundTrack->second;
    member = foundMember->second.get();
  }
  if (member->links.count(trackSid)) {
    *member->links[trackSid]->paused = false;
    return true;
  }
  auto link = std::make_unique<Link>();
  link->queue = callmedia::element("queue");
  g_object_set(link->queue, "max-size-time", guint64(500 * GST_MSECOND), "max-size-buffers", 0, "max-size-bytes", 0,
               "leaky", 2, nullptr);
  gst_bin_add(GST_BIN(pipeline_), link->queue);
  const callmedia::CapsRef caps = callmedia::rtpCapsOf(track->section);
  GstPad* sink = member->subscriber->addSender(caps.get());
  link->sinkPad = sink;
  if (redundancy) {
    // Retransmission and forward error correction offered beside the codec.
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(sink, "transceiver", &transceiver, nullptr);
    if (transceiver) {
      g_object_set(transceiver, "do-nack", TRUE, "fec-type", GST_WEBRTC_FEC_TYPE_ULP_RED, nullptr);
      gst_object_unref(transceiver);
    }
  }
  GstPad* queueSink = gst_element_get_static_pad(link->queue, "sink");
  GstPad* queueSource = gst_element_get_static_pad(link->queue, "src");
  gst_pad_link(queueSource, sink);
  // A paused link holds its packets back.
  struct Gate {
    std::shared_ptr<std::atomic<bool>> paused;
    std::shared_ptr<std::atomic<quint64>> sent;
  };
  auto* gate = new Gate{link->paused, link->sent};
  handOff(gate);
  gst_pad_add_probe(
      queueSource, GST_PAD_PROBE_TYPE_BUFFER,
      [](GstPad*, GstPadProbeInfo* info, gpointer data) {
        const CallbackVisit visit(data);
        // The packet crossed from the track's thread through the queue.
        takeOver(GST_PAD_PROBE_INFO_BUFFER(info));
        auto* gate = static_cast<Gate*>(data);
        if (*gate->paused) return GST_PAD_PROBE_DROP;
        ++*gate->sent;
        // Forwarded at once: the sending webrtcbin would otherwise hold each packet until the
        // time its publisher's receiver gave it.
        GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
        GST_BUFFER_PTS(buffer) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        return GST_PAD_PROBE_OK;
      },
      gate,
      [](gpointer data) {
        takeOver(data);
        delete static_cast<Gate*>(data);
      });
  // A subscriber's keyframe request becomes the SFU's own request to the publisher.
  struct Request {
    SfuMedia* media;
    QString trackSid;
  };
  auto* request = new Request{this, trackSid};
  handOff(request);
  gst_pad_add_probe(
      sink, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM,
      [](GstPad*, GstPadProbeInfo* info, gpointer data) {
        const CallbackVisit visit(data);
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (!gst_video_event_is_force_key_unit(event)) return GST_PAD_PROBE_OK;
        auto* request = static_cast<Request*>(data);
        request->media->requestKeyframe(request->trackSid);
        return GST_PAD_PROBE_DROP;
      },
      request,
      [](gpointer data) {
        takeOver(data);
        delete static_cast<Request*>(data);
      });
  gst_object_unref(queueSource);
  // The queue runs before the tee pushes into it: a tee whose one pad leads to a stopped queue
  // answers its publisher's stream with "flushing", and the stream's source stops for good.
  gst_element_sync_state_with_parent(link->queue);
  link->tee = track->tee;
  link->teePad = gst_element_request_pad_simple(track->tee, "src_%u");
  gst_pad_link(link->teePad, queueSink);
  gst_object_unref(queueSink);
  member->links[trackSid] = std::move(link);
  return true;
}

void SfuMedia::stopForwarding(const QString& trackSid, const QString& subscriberSid) {
  setPaused(trackSid, subscriberSid, true);
}

bool SfuMedia::forwards(const QString& trackSid, const QString& subscriberSid) const {
  const SeenLock lock(mutex_);
  const auto member = members_.find(subscriberSid);
  if (member == members_.end()) return false;
  const auto link = member->second->links.find(trackSid);
  return link != member->second->links.end() && !*link->second->paused;
}

QMap<QString, QString> SfuMedia::subscriberMids(const QString& subscriberSid, const QString& offer) const {
  // Each forwarded stream keeps its SSRC, which names its section of the offer.
  QMap<QString, QString> mids;
  const QList<callmedia::SdpSection> sections = callmedia::sdpSections(offer);
  const SeenLock lock(mutex_);
  const auto member = members_.find(subscriberSid);
  if (member == members_.end()) return mids;
  for (const auto& [trackSid, link] : member->second->links) {
    const auto track = tracks_.find(trackSid);
    if (track == tracks_.end()) continue;
    for (const auto& section : sections) {
      if (section.ssrc == track->second->section.ssrc && !section.mid.isEmpty()) mids.insert(section.mid, trackSid);
    }
  }
  return mids;
}

quint64 SfuMedia::forwardedPackets(const QString& trackSid, const QString& subscriberSid) const {
  const SeenLock lock(mutex_);
  const auto member = members_.find(subscriberSid);
  if (member == members_.end()) return 0;
  const auto link = member->second->links.find(trackSid);
  return link == member->second->links.end() ? 0 : link->second->sent->load();
}

void SfuMedia::setPaused(const QString& trackSid, const QString& subscriberSid, bool paused) {
  const SeenLock lock(mutex_);
  const auto member = members_.find(subscriberSid);
  if (member == members_.end()) return;
  const auto link = member->second->links.find(trackSid);
  if (link != member->second->links.end()) *link->second->paused = paused;
}

void SfuMedia::requestKeyframe(const QString& trackSid) {
  std::shared_ptr<Track> track;
  GstPad* pad = nullptr;
  {
    const SeenLock lock(mutex_);
    const auto found = tracks_.find(trackSid);
    if (found == tracks_.end() || !found->second->sourcePad) return;
    track = found->second;
    pad = GST_PAD(gst_object_ref(track->sourcePad));
  }
  ++track->keyframeRequests;
  const qint64 now = nowMs();
  if (now - track->lastKeyframeRequest.load() >= kKeyframeRequestGapMs) {
    track->lastKeyframeRequest = now;
    track->keyframePending = false;
    // Upstream into the publisher's webrtcbin, whose RTP session sends it as a PLI.
    gst_pad_send_event(pad, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
  } else {
    // Several subscribers asking at once get one keyframe; one asking just after another's
    // keyframe went out still gets its own.
    track->keyframePending = true;
  }
  gst_object_unref(pad);
}

std::optional<int> SfuMedia::recentLevel(const QString& trackSid, qint64 maxAgeMs) const {
  const SeenLock lock(mutex_);
  const auto found = tracks_.find(trackSid);
  if (found == tracks_.end() || nowMs() - found->second->levelAt.load() > maxAgeMs) return std::nullopt;
  return found->second->level.load();
}

int SfuMedia::keyframeRequests(const QString& trackSid) const {
  const SeenLock lock(mutex_);
  const auto found = tracks_.find(trackSid);
  return found == tracks_.end() ? 0 : found->second->keyframeRequests.load();
}

SfuMistreated SfuMedia::mistreated(const QString& trackSid) const {
  std::shared_ptr<Track> track;
  {
    const SeenLock lock(mutex_);
    const auto found = tracks_.find(trackSid);
    if (found == tracks_.end()) return {};
    track = found->second;
  }
  const SeenLock lock(track->hostileMutex);
  return track->mistreated;
}

SfuMistreated SfuMedia::setHostility(const QString& trackSid, SfuHostility hostility) {
  std::shared_ptr<Track> track;
  {
    const SeenLock lock(mutex_);
    const auto found = tracks_.find(trackSid);
    if (found == tracks_.end()) return {};
    track = found->second;
  }
  const SeenLock lock(track->hostileMutex);
  track->hostility = hostility;
  track->packets = 0;
  return std::exchange(track->mistreated, {});
}

void SfuMedia::setTap(std::function<void(const QString&, const QByteArray&)> tap) {
  const SeenLock lock(mutex_);
  tap_ = tap ? std::make_shared<std::function<void(const QString&, const QByteArray&)>>(std::move(tap)) : nullptr;
  // Each track's probe calls its tap under its own lock.
  for (auto& [sid, track] : tracks_) {
    const SeenLock hostile(track->hostileMutex);
    track->tap = tap_;
  }
}

void SfuMedia::linkPublisherPad(const QString& publisherSid, GstPad* pad) {
  const QString mid = WebrtcPeer::midOf(pad);
  const int mline = WebrtcPeer::mlineOf(pad);
  std::shared_ptr<Track> track;
  {
    const SeenLock lock(mutex_);
    for (auto& [sid, candidate] : tracks_) {
      const bool named = mid.isEmpty() ? candidate->section.mline == mline : candidate->section.mid == mid;
      if (candidate->publisherSid == publisherSid && named && !candidate->sourcePad) {
        track = candidate;
        break;
      }
    }
    if (!track) {
      log::debug(QStringLiteral("the SFU got a stream of %1 (mid %2) for no track").arg(publisherSid, mid));
      return;
    }
    track->sourcePad = GST_PAD(gst_object_ref(pad));
  }
  GstPad* teeSink = gst_element_get_static_pad(track->tee, "sink");
  if (gst_pad_link(pad, teeSink) != GST_PAD_LINK_OK) {
    log::debug(QStringLiteral("the SFU could not forward track ") + track->sid);
  }
  gst_object_unref(teeSink);
  handOff(track.get());
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &SfuMedia::onPacket, new std::shared_ptr<Track>(track),
                    [](gpointer data) { delete static_cast<std::shared_ptr<Track>*>(data); });
}

GstPadProbeReturn SfuMedia::onPacket(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  if (injecting) return GST_PAD_PROBE_OK;
  Track& track = **static_cast<std::shared_ptr<Track>*>(data);
  const CallbackVisit visit(&track);
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);

  GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
  const int levelExtension = track.levelExtension.load();
  if (levelExtension > 0 && gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp)) {
    gpointer level = nullptr;
    guint size = 0;
    if (gst_rtp_buffer_get_extension_onebyte_header(&rtp, guint8(levelExtension), 0, &level, &size) && size >= 1) {
      track.level = *static_cast<guint8*>(level) & 0x7f;
      track.levelAt = nowMs();
    }
    gst_rtp_buffer_unmap(&rtp);
  }

  if (track.keyframePending.load() && nowMs() - track.lastKeyframeRequest.load() >= kKeyframeRequestGapMs) {
    track.keyframePending = false;
    track.lastKeyframeRequest = nowMs();
    gst_pad_send_event(pad, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
  }

  const SeenLock lock(track.hostileMutex);
  const SfuHostility& hostility = track.hostility;
  const bool hostile = hostility.dropEvery || hostility.tamperEvery || hostility.replayEvery || hostility.reorderEvery;
  const quint64 number = ++track.packets;
  auto payloadOf = [](GstBuffer* packet) {
    GstRTPBuffer mapped = GST_RTP_BUFFER_INIT;
    QByteArray bytes;
    if (gst_rtp_buffer_map(packet, GST_MAP_READ, &mapped)) {
      bytes = QByteArray(static_cast<const char*>(gst_rtp_buffer_get_payload(&mapped)),
                         qsizetype(gst_rtp_buffer_get_payload_len(&mapped)));
      gst_rtp_buffer_unmap(&mapped);
    }
    return bytes;
  };
  // Renumbers a packet in the order the SFU now sends, and optionally gives it another payload.
  auto rewrite = [&track](GstBuffer* packet, const QByteArray* payload) {
    GstBuffer* out = packet;
    if (payload) {
      GstRTPBuffer source = GST_RTP_BUFFER_INIT;
      gst_rtp_buffer_map(packet, GST_MAP_READ, &source);
      out = gst_rtp_buffer_new_allocate(guint(payload->size()), 0, 0);
      GstRTPBuffer target = GST_RTP_BUFFER_INIT;
      gst_rtp_buffer_map(out, GST_MAP_WRITE, &target);
      gst_rtp_buffer_set_ssrc(&target, gst_rtp_buffer_get_ssrc(&source));
      gst_rtp_buffer_set_payload_type(&target, gst_rtp_buffer_get_payload_type(&source));
      gst_rtp_buffer_set_timestamp(&target, gst_rtp_buffer_get_timestamp(&source));
      gst_rtp_buffer_set_marker(&target, gst_rtp_buffer_get_marker(&source));
      memcpy(gst_rtp_buffer_get_payload(&target), payload->constData(), size_t(payload->size()));
      gst_rtp_buffer_unmap(&target);
      gst_rtp_buffer_unmap(&source);
      GST_BUFFER_PTS(out) = GST_BUFFER_PTS(packet);
    } else {
      out = gst_buffer_make_writable(packet);
    }
    GstRTPBuffer mapped = GST_RTP_BUFFER_INIT;
    if (gst_rtp_buffer_map(out, GST_MAP_WRITE, &mapped)) {
      if (!track.nextSeq) track.nextSeq = gst_rtp_buffer_get_seq(&mapped);
      gst_rtp_buffer_set_seq(&mapped, (*track.nextSeq)++);
      gst_rtp_buffer_unmap(&mapped);
    }
    return out;
  };
  // Each packet is done with here before it goes on (to the queues' threads, which write it).
  auto tapped = [&track, &payloadOf](GstBuffer* packet) {
    if (track.tap && *track.tap) (*track.tap)(track.sid, payloadOf(packet));
    handOff(packet);
  };

  // Once the SFU has renumbered a track's packets it goes on doing so, or the numbers would go
  // back and the subscriber's SRTP would refuse them as replays (and end the stream).
  if (!hostile && !track.nextSeq) {
    tapped(buffer);
    return GST_PAD_PROBE_OK;
  }
  if (hostility.dropEvery && number % quint64(hostility.dropEvery) == 0) {
    if (track.nextSeq) ++*track.nextSeq;  // the gap stays visible
    ++track.mistreated.dropped;
    return GST_PAD_PROBE_DROP;
  }
  if (hostility.reorderEvery && number % quint64(hostility.reorderEvery) == 0 && !track.held) {
    track.held = gst_buffer_ref(buffer);
    ++track.mistreated.reordered;
    return GST_PAD_PROBE_DROP;
  }
  QByteArray payload = payloadOf(buffer);
  if (hostility.tamperEvery && number % quint64(hostility.tamperEvery) == 0 && payload.size() >= 29) {
    payload[payload.size() - 20] = char(payload[payload.size() - 20] ^ 0x5a);
    ++track.mistreated.tampered;
    track.mistreated.tamperedPayloads.append(payload);
    GstBuffer* out = rewrite(buffer, &payload);
    gst_buffer_unref(buffer);
    buffer = out;
  } else {
    buffer = rewrite(buffer, nullptr);
  }
  // What a replay sends again is what went out: the clear original of a tampered packet would be
  // the first good copy its receiver sees.
  track.recentPayloads.push_back(payload);
  if (track.recentPayloads.size() > kReplayDistance) track.recentPayloads.pop_front();
  GST_PAD_PROBE_INFO_DATA(info) = buffer;
  // What goes out after this packet: the held one (a swap), an old payload (a replay).
  std::vector<GstBuffer*> after;
  if (track.held) {
    after.push_back(rewrite(track.held, nullptr));
    track.held = nullptr;
  }
  if (hostility.replayEvery && number % quint64(hostility.replayEvery) == 0 &&
      track.recentPayloads.size() == kReplayDistance) {
    after.push_back(rewrite(buffer, &track.recentPayloads.front()));
    ++track.mistreated.replayed;
    track.mistreated.replayedPayloads.append(track.recentPayloads.front());
  }
  if (after.empty()) {
    tapped(buffer);
    return GST_PAD_PROBE_OK;
  }
  // This packet first, then the others, each through the pad as if it had come so.
  tapped(buffer);
  injecting = true;
  gst_pad_push(pad, buffer);
  for (GstBuffer* extra : after) {
    tapped(extra);
    gst_pad_push(pad, extra);
  }
  injecting = false;
  return GST_PAD_PROBE_HANDLED;
}

}  // namespace ravok::devservice
