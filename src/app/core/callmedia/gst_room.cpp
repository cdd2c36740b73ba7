// The room's connection: joining, the pipeline, the SFU's messages, reconnecting and leaving.

#include "core/callmedia/gst_room.h"

#include <QCoreApplication>
#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QRandomGenerator>
#include <QUrl>
#include <stdexcept>

#include <qcoro/qcorofuture.h>

#include "core/base/log.h"
#include "core/callmedia/callmedia_log.h"
#include "core/callmedia/gst_support.h"
#include "core/callmedia/sdp_sections.h"
#include "core/callmedia/thread_handoff.h"
#include "core/calls/media/ravok_covered_codecs.h"

namespace ravok::callmedia {

using namespace calls::media;
namespace events = calls::media::room_events;

namespace {

PublicationInfo publicationInfoOf(const livekit::TrackInfo& track) {
  PublicationInfo info;
  // Whatever is not VIDEO counts as audio here, other track types included.
  info.kind = track.type() == livekit::VIDEO ? TrackKind::video : TrackKind::audio;
  switch (track.source()) {
    case livekit::CAMERA:
      info.source = TrackSource::camera;
      break;
    case livekit::MICROPHONE:
      info.source = TrackSource::microphone;
      break;
    case livekit::SCREEN_SHARE:
      info.source = TrackSource::screenShare;
      break;
    case livekit::SCREEN_SHARE_AUDIO:
      info.source = TrackSource::screenShareAudio;
      break;
    default:
      info.source = TrackSource::unknown;
  }
  info.encryption = track.encryption() == livekit::Encryption::GCM      ? EncryptionType::gcm
                    : track.encryption() == livekit::Encryption::CUSTOM ? EncryptionType::custom
                                                                        : EncryptionType::none;
  info.mimeType = QString::fromStdString(track.mime_type());
  for (const auto& codec : track.codecs()) info.simulcastMimeTypes.append(QString::fromStdString(codec.mime_type()));
  // The SFU leaves a size at 0 when it has none, so zero is not copied and the field keeps its
  // default.
  if (track.width() > 0) info.width = int(track.width());
  if (track.height() > 0) info.height = int(track.height());
  return info;
}

QMap<QString, QString> attributesOf(const livekit::ParticipantInfo& info) {
  QMap<QString, QString> attributes;
  for (const auto& [key, value] : info.attributes()) {
    attributes.insert(QString::fromStdString(key), QString::fromStdString(value));
  }
  return attributes;
}

// Two reasons keep their meaning; the rest collapse into other, including values that a newer
// protocol may add.
DisconnectReason reasonOf(livekit::DisconnectReason reason) {
  switch (reason) {
    case livekit::PARTICIPANT_REMOVED:
      return DisconnectReason::participantRemoved;
    case livekit::ROOM_DELETED:
      return DisconnectReason::roomDeleted;
    default:
      return DisconnectReason::other;
  }
}

// Numbers the pipelines of the process from 1 on. A full reconnect builds a new pipeline and takes
// a new number, so the old one, which may still be stopping on its thread, never shares a pipeline
// or echo probe name with it: room-1 and ravok-echo-1, then room-2 and ravok-echo-2.
int roomCount() {
  static std::atomic<int> count{0};
  return ++count;
}

}  // namespace

// hooks_ is initialised from options_, and members are initialised in the order of their
// declaration, so options_ has to stay declared ahead of hooks_. Without hooks from the caller a
// default MediaHooks stands in, which is why later calls use hooks_ without a null test.
GstRoom::GstRoom(RoomOptions options, std::shared_ptr<const EngineSeams> seams, QSslConfiguration signalTls,
                 std::function<std::optional<MediaDevice>()> audioOutput, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      hooks_(options_.hooks ? options_.hooks : std::make_shared<MediaHooks>()),
      seams_(std::move(seams)),
      signalTls_(std::move(signalTls)),
      audioOutput_(std::move(audioOutput)),
      pending_(std::make_unique<Pending>()) {
  ensureGstreamer();
  changeTimer_.setSingleShot(true);
  QObject::connect(&changeTimer_, &QTimer::timeout, this, [this] {
    if (!closing_) changes_.publish(RoomChanged{});
  });
}

// closing_ goes first so that nothing set off by the teardown acts on the room any more. The
// destructor does not wait for the pipeline: teardownMedia hands it to another thread together
// with all it still needs.
GstRoom::~GstRoom() {
  closing_ = true;
  if (signal_) signal_->close(false);
  teardownMedia(nullptr);
}

QList<std::shared_ptr<RemoteParticipant>> GstRoom::remoteParticipants() const {
  return QList<std::shared_ptr<RemoteParticipant>>(remotes_.begin(), remotes_.end());
}

// Queues the event instead of publishing it at once, so subscribers run after the current handler
// has finished changing the room, and in the order of the posts. closing_ is tested at delivery:
// events still queued when disconnect() is called are dropped. With the room as context object, Qt
// also discards them when the room is destroyed.
void GstRoom::post(RoomEvent event) {
  QMetaObject::invokeMethod(
      this,
      [this, event] {
        if (closing_) return;
        events_.publish(event);
        scheduleChange();
      },
      Qt::QueuedConnection);
}

// A running timer is not restarted, so a steady stream of events cannot put the notice off
// forever. With a delay of 100 ms, say, changes at 0, 40 and 90 ms give one RoomChanged at about
// 100 ms.
void GstRoom::scheduleChange() {
  if (!changeTimer_.isActive()) changeTimer_.start(connectOptions_.timeouts.eventDebounce);
}

// Binds the work to the current pipeline's link: work queued before a full reconnect is dropped,
// not applied to the pipeline that follows.
void GstRoom::postFromStream(std::function<void(GstRoom&)> work) { postVia(link_, std::move(work)); }

// The way from a streaming thread to the room. The link is locked and checked on the main thread,
// where teardownMedia also closes it, so the room cannot go away between the check and the work.
// Each pipeline has its own Link, which makes late work from an old one harmless to the next.
void GstRoom::postVia(std::weak_ptr<Link> weak, std::function<void(GstRoom&)> work) {
  postToMainThread([weak, work = std::move(work)] {
    const auto link = weak.lock();
    if (!link || !link->open || !link->room) return;
    work(*link->room);
  });
}

// Joins in a fixed order: signalling, pipeline, local participant, the others already there, then
// the messages. Throws if the room is in use or closing, and passes on a failure of the signal
// connection.
QCoro::Task<void> GstRoom::connect(QString url, QString token, ConnectOptions options) {
  if (state_ != RoomConnectionState::disconnected || closing_)
    throw std::runtime_error("the room is already connected");
  url_ = url;
  token_ = token;
  connectOptions_ = options;
  state_ = RoomConnectionState::connecting;
  QPointer<GstRoom> self(this);
  signal_ = std::make_unique<SignalClient>(signalTls_);
  SignalClient::Joined joined;
  try {
    // Subscriptions are asked for here, so that the hooks see each one first.
    joined = co_await signal_->connect(url, token, false, std::nullopt, options.timeouts.signalConnect);
  } catch (...) {
    // Back to disconnected, so that connect() may be tried again. The room may have been destroyed
    // during the wait, so self is tested before any member is read.
    if (self && !closing_) state_ = RoomConnectionState::disconnected;
    throw;
  }
  if (!self) co_return;
  // disconnect() may have run during the wait; going on would build a pipeline for a room that has
  // already been torn down.
  if (closing_) throw std::runtime_error("the room is closed");
  signal_->onResponse = [this](const livekit::SignalResponse& response) { onResponse(response); };
  signal_->onLost = [this](const QString& why) { onLost(why); };
  buildPipeline(joined.join, options.iceServers);
  local_ = std::make_shared<GstLocalParticipant>(this, QString::fromStdString(joined.join.participant().sid()),
                                                 QString::fromStdString(joined.join.participant().identity()));
  local_->setAttributesFromSfu(attributesOf(joined.join.participant()));
  state_ = RoomConnectionState::connected;
  // The participants found on joining are not announced: no ParticipantConnected or TrackPublished
  // is posted for them, and the caller reads them from remoteParticipants(). Their tracks are
  // still subscribed to when autoSubscribe is set.
  applyJoin(joined.join, false);
  // Has to stay last. onResponse ignores messages while there is no link_, and some of its cases
  // use local_ without a null test, so both must exist before responses come in.
  signal_->deliver();
}

void GstRoom::applyJoin(const livekit::JoinResponse& join, bool announce) {
  for (const auto& other : join.other_participants()) applyParticipant(other, announce);
}

// Builds one complete pipeline with its playback branch, its two peer connections and the Link its
// streaming threads use, then sets it playing. Used for the first join and for each full
// reconnect, after teardownMedia has cleared the previous one. The caller's ICE servers come ahead
// of the SFU's. Throws if the mixer element is missing.
void GstRoom::buildPipeline(const livekit::JoinResponse& join, const QList<IceServer>& extraIceServers) {
  QList<IceServer> iceServers = extraIceServers;
  for (const auto& server : join.ice_servers()) {
    IceServer ice;
    for (const auto& url : server.urls()) ice.urls.append(QString::fromStdString(url));
    ice.username = QString::fromStdString(server.username());
    ice.credential = QString::fromStdString(server.credential());
    iceServers.append(ice);
  }
  const int number = roomCount();
  pipeline_ = gst_pipeline_new(QStringLiteral("room-%1").arg(number).toUtf8().constData());
  echoProbeName_ = QStringLiteral("ravok-echo-%1").arg(number);

  // Playback: the received audio tracks through the echo probe to the output, straight while there
  // is one and through one mixer from the second on (voice_playback.h). The mixer runs on the clock
  // by itself (live without a live input), so it goes on playing silence while nobody talks: a
  // silent source of its own would cost a thread and a hand-over into the mixer every 10 ms. All of
  // it waits, held, for the room's first received audio track: until then there is nothing to
  // play; the mixer, for the second.
  mixer_ = gst_element_factory_make_full("audiomixer", "force-live", TRUE, nullptr);
  if (!mixer_) throw std::runtime_error("the GStreamer element audiomixer is missing");
  // It starts into a running pipeline: its output begins at its first input, not at zero.
  gst_util_set_object_arg(G_OBJECT(mixer_), "start-time-selection", "first");
  // Pins the mix to one format, 48 kHz mono in 16 bits, so the mixer's output does not change with
  // the formats of the tracks that come and go.
  GstElement* mixed = element("capsfilter");
  const CapsRef raw(gst_caps_from_string("audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1"));
  g_object_set(mixed, "caps", raw.get(), nullptr);
  GstElement* probe = element("webrtcechoprobe", echoProbeName_.toUtf8().constData());
  GstElement* sink = nullptr;
  const std::optional<MediaDevice> output = audioOutput_ ? audioOutput_() : std::nullopt;
  // A sink supplied through the seams takes the place of PulseAudio and is given the chosen device
  // itself; moveAudioOutput later leaves such a sink alone unless it is a pulsesink.
  if (seams_->playbackSink) {
    sink = seams_->playbackSink(output);
  } else {
    sink = element("pulsesink");
    if (output) setPulseDevice(sink, output->deviceId);
  }
  // Started into a playing pipeline, the sink must not ask it to preroll again.
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "async")) g_object_set(sink, "async", FALSE, nullptr);
  // The echo probe and the output take the mixed sound as it is (PulseAudio converts for its
  // device itself), so nothing converts it on the way.
  const std::vector<GstElement*> playback{mixed, probe, sink};
  addHeld(pipeline_, mixer_);
  for (GstElement* e : playback) addHeld(pipeline_, e);
  linkChain({mixed, probe, sink});

  link_ = std::make_shared<Link>();
  // The order matters: moveAudioOutput takes the last entry for the output sink. The mixer is left
  // out, because this list is what the first audio track starts and the mixer waits for the
  // second.
  link_->playback = playback;
  link_->room = this;
  link_->pipeline = pipeline_;
  link_->voices = std::make_unique<VoicePlayback>(mixer_, mixed, sink);
  link_->keys = options_.frameKeys;
  link_->seams = seams_;

  // An SFU on this machine is reached over loopback, which ICE leaves out unless told.
  const QString host = QUrl(url_).host();
  const bool loopback = host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost");
  publisher_ = std::make_unique<WebrtcPeer>(pipeline_, QStringLiteral("publisher"), iceServers, loopback);
  subscriber_ = std::make_unique<WebrtcPeer>(pipeline_, QStringLiteral("subscriber"), iceServers, loopback);
  QObject::connect(publisher_.get(), &WebrtcPeer::iceCandidate, this, [this](int mline, const QString& candidate) {
    sendCandidate(livekit::PUBLISHER, mline, candidate);
  });
  QObject::connect(subscriber_.get(), &WebrtcPeer::iceCandidate, this, [this](int mline, const QString& candidate) {
    sendCandidate(livekit::SUBSCRIBER, mline, candidate);
  });
  // The role is captured by value as text, so the log line needs no access to the peer.
  for (WebrtcPeer* peer : {publisher_.get(), subscriber_.get()}) {
    const QString role = peer == publisher_.get() ? QStringLiteral("publisher") : QStringLiteral("subscriber");
    QObject::connect(peer, &WebrtcPeer::stateChanged, this, [role](GstWebRTCPeerConnectionState state) {
      log::debug(logCategory(), QStringLiteral("the %1 connection is now in state %2").arg(role).arg(int(state)));
    });
  }
  std::weak_ptr<Link> weak = link_;
  // Streaming threads may still run these while the room is gone (its pipeline stops on a thread
  // of its own): they reach the room only through the link.
  subscriber_->setIncomingPad([weak](GstPad* pad) {
    // Runs on a streaming thread. The strong pointer keeps the Link alive for the whole handler,
    // even if the room lets go of it meanwhile; an already closed link means the pipeline is being
    // stopped and the pad is left alone.
    const auto link = weak.lock();
    if (!link || !link->open) return;
    const QString mid = WebrtcPeer::midOf(pad);
    const int mline = WebrtcPeer::mlineOf(pad);
    // Held to the end of the handler, so the tables subscriberOffer fills and the chain made here
    // change as one step. trackArrived takes the same lock and so cannot see a chain half entered.
    const SeenLock lock(link->mutex);
    std::optional<ReceiveInfo> info;
    // The mid is the surer key; the section index serves only when the pad's mid is not in the
    // table. Both tables are filled before the offer is applied, so the entry is there when its
    // pad appears.
    if (link->mids.contains(mid)) {
      info = link->mids.value(mid);
    } else if (link->mlines.contains(mline)) {
      info = link->mlines.value(mline);
    }
    // A pad for a track that already has a chain also ends here: a second chain under the same sid
    // would replace the one that is playing.
    if (!info || link->chains.count(info->trackSid)) {
      log::debug(logCategory(),
                 QStringLiteral("a received stream (mid %1, section %2) matches no new track").arg(mid).arg(mline));
      // Not ours to play: it still needs an end, or webrtcbin stops on "not linked".
      GstElement* drain = gst_element_factory_make("fakesink", nullptr);
      g_object_set(drain, "async", FALSE, nullptr);
      gst_bin_add(GST_BIN(link->pipeline), drain);
      gst_element_sync_state_with_parent(drain);
      GstPad* sink = gst_element_get_static_pad(drain, "sink");
      gst_pad_link(pad, sink);
      gst_object_unref(sink);
      return;
    }
    // The flag lets only the first audio track start the output; video tracks never do, so a room
    // with video alone keeps its output held.
    if (info->kind == TrackKind::audio && !link->playing) {
      link->playing = true;
      startHeld(link->playback);
    }
    // Looked up by track sid and shared with the GstRemoteTrack that trackArrived makes later, so
    // frames and admission meet in one object although chain and track are created on different
    // threads.
    auto& media = link->media[info->trackSid];
    if (!media) media = std::make_shared<ReceivedMedia>();
    const QString trackSid = info->trackSid;
    ReceiveCallbacks callbacks;
    // The callbacks capture the weak link and the sid, no pointer to the room or the publication.
    // The publication is looked up again on the main thread, since the track may have been
    // unpublished in between.
    callbacks.cryptorChanged = [weak, trackSid](FrameCryptorState state) {
      postVia(weak, [trackSid, state](GstRoom& room) { room.remoteCryptorState(trackSid, state); });
    };
    callbacks.frameSizeChanged = [weak, trackSid](int width, int height) {
      postVia(weak, [trackSid, width, height](GstRoom& room) {
        const auto found = room.publicationOf(trackSid);
        if (found.second && found.second->remoteTrack()) found.second->remoteTrack()->frameSizeChanged(width, height);
      });
    };
    try {
      // The right side of the assignment is evaluated first, so a constructor that throws leaves
      // no empty entry in chains, and the sid does not count as received.
      link->chains[trackSid] = std::make_unique<ReceiveChain>(
          link->pipeline, pad, *info, link->keys, media, info->kind == TrackKind::audio ? link->voices.get() : nullptr,
          link->seams, std::move(callbacks));
    } catch (const std::exception& e) {
      log::failure(logCategory(), QStringLiteral("receiving track ") + trackSid, QString::fromUtf8(e.what()));
      return;
    }
    // Posted once the chain is stored, because trackArrived looks it up there to ask for a
    // keyframe.
    postVia(weak, [trackSid](GstRoom& room) { room.trackArrived(trackSid); });
  });

  GstBus* bus = gst_element_get_bus(pipeline_);
  // The handler is called on whichever thread posts the message, often a streaming one, so it must
  // not block or touch the room. It captures nothing and gets the pipeline as its data.
  gst_bus_set_sync_handler(
      bus,
      [](GstBus*, GstMessage* message, gpointer pipeline) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
          GError* error = nullptr;
          gst_message_parse_error(message, &error, nullptr);
          log::failure(logCategory(),
                       QStringLiteral("the room's media (%1)").arg(QString::fromUtf8(GST_OBJECT_NAME(message->src))),
                       takeError(error));
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_LATENCY) {
          // A chain started into the playing pipeline (the playback, a received track) changed
          // its latency: the output must wait for the slowest path again, or its sound comes too
          // late to play. Neither on this streaming thread, which the query may need, nor on the
          // main thread, which a stuck output would hold: on a thread of GStreamer's.
          gst_element_call_async(
              GST_ELEMENT(pipeline), [](GstElement* bin, gpointer) { gst_bin_recalculate_latency(GST_BIN(bin)); },
              nullptr, nullptr);
        }
        // Messages are used up here. No bus watch reads them, so passing them on would let them
        // pile up in the bus for as long as the room lives.
        return GST_BUS_DROP;
      },
      pipeline_, nullptr);
  gst_object_unref(bus);
  gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

// Takes the media down without blocking the main thread; signalling is the caller's business. The
// order is: detach the local tracks, close the link, close the peers, then hand the pipeline to
// another thread. It may be called again or before any pipeline exists, and then runs done at
// once. In either case done runs on the main thread.
void GstRoom::teardownMedia(std::function<void()> done) {
  // Each track must forget its chain while the chain still exists, for the chains are destroyed
  // later on the other thread, where the track would not learn of it.
  for (auto& [id, chain] : sendChains_) {
    for (const auto& publication : local_ ? local_->ownPublications : QList<std::shared_ptr<GstLocalPublication>>{}) {
      if (publication->localTrack()->id() == id) publication->localTrack()->detach(chain.get());
    }
  }
  if (link_) {
    // From here on pad handlers return early and work already queued through postVia is dropped,
    // before the peers and the pipeline begin to disappear.
    link_->open = false;
    link_->room = nullptr;
  }
  if (publisher_) publisher_->close();
  if (subscriber_) subscriber_->close();
  publisher_.reset();
  subscriber_.reset();
  if (!pipeline_) {
    if (done) done();
    return;
  }
  // Stopping a pipeline can wait on its threads: it happens on a thread of its own.
  struct Leftovers {
    GstElement* pipeline;
    std::shared_ptr<Link> link;
    std::map<QString, std::unique_ptr<SendChain>> sends;
  };
  // Holds the pipeline reference, the link and the send chains until the stop is complete. The
  // room's own fields are cleared right after, so a full reconnect can build the next pipeline
  // while this one is still stopping.
  auto leftovers = std::make_shared<Leftovers>(Leftovers{pipeline_, link_, std::move(sendChains_)});
  pipeline_ = nullptr;
  mixer_ = nullptr;
  link_.reset();
  sendChains_.clear();
  stopOffMainThread([leftovers, done = std::move(done)]() mutable {
    // Stopping comes first, so that no streaming thread still runs through the chains destroyed
    // below. It is done without the link's lock: a pad handler may be waiting for that lock, and
    // the stop waits for the handler's thread.
    gst_element_set_state(leftovers->pipeline, GST_STATE_NULL);
    leftovers->sends.clear();
    {
      const SeenLock lock(leftovers->link->mutex);
      leftovers->link->chains.clear();
    }
    gst_object_unref(leftovers->pipeline);
    // Released before done is posted, so whoever waits for done finds the chains and the room's
    // pipeline reference already gone.
    leftovers.reset();
    if (!done) return;
    postToMainThread(std::move(done));
  });
}

// Leaves at the caller's wish and resumes once the pipeline has stopped. No Disconnected event
// reaches subscribers, since closing_ stops their delivery. The room cannot be connected again
// afterwards, because connect() refuses while closing_ is set.
QCoro::Task<void> GstRoom::disconnect() {
  if (closing_ || state_ == RoomConnectionState::disconnected) co_return;
  closing_ = true;
  state_ = RoomConnectionState::disconnected;
  if (signal_) signal_->close(true);
  // On the heap because teardownMedia takes a std::function, whose target must be copyable, and
  // QPromise can only be moved. The callback finishes the promise and then deletes it.
  auto* promise = new QPromise<void>();
  QFuture<void> future = promise->future();
  promise->start();
  teardownMedia([promise] {
    promise->finish();
    delete promise;
  });
  // No member is used after this wait, so the coroutine does not depend on what became of the room
  // meanwhile.
  co_await future;
}

// Ends the room from the other side: the SFU sent it away, or a reconnect failed. Unlike
// disconnect() it leaves closing_ unset, since post() would otherwise drop the Disconnected event,
// and it does not wait for the pipeline to stop.
void GstRoom::finish(DisconnectReason reason) {
  if (closing_ || state_ == RoomConnectionState::disconnected) return;
  state_ = RoomConnectionState::disconnected;
  if (signal_) signal_->close(false);
  teardownMedia(nullptr);
  post(events::Disconnected{reason});
}

// Ignored without frame encryption or outside the key ring, whose last valid index is keyRingSize
// - 1. The index is kept in the room as well as set on the running chains; a chain without a
// cryptor is passed over.
void GstRoom::setOwnKeyIndex(int index) {
  if (!usesFrameEncryption() || index < 0 || index >= keyRingSize) return;
  ownKeyIndex_ = index;
  for (auto& [id, chain] : sendChains_) {
    if (chain->cryptor()) chain->cryptor()->setKeyIndex(index);
  }
}

void GstRoom::sendCandidate(livekit::SignalTarget target, int mline, const QString& candidate) {
  // A candidate may be reported when there is no signalling to carry it; it is then dropped.
  if (!signal_) return;
  // A libwebrtc peer (LiveKit's own SFU and clients) finds the section by its mid.
  WebrtcPeer* peer = target == livekit::PUBLISHER ? publisher_.get() : subscriber_.get();
  const QString mid = peer ? peer->midAt(mline) : QString();
  livekit::SignalRequest trickle;
  trickle.mutable_trickle()->set_candidateinit(candidateInit(candidate, mline, mid).toStdString());
  trickle.mutable_trickle()->set_target(target);
  signal_->send(trickle);
}

// Runs on the main thread for each message of the SFU. Without a link_, as between the teardown
// and the new pipeline of a full reconnect, messages are ignored, so the cases below may count on
// link_ being set.
void GstRoom::onResponse(const livekit::SignalResponse& response) {
  if (closing_ || !link_) return;
  switch (response.message_case()) {
    case livekit::SignalResponse::kUpdate:
      for (const auto& info : response.update().participants()) applyParticipant(info, true);
      break;
    case livekit::SignalResponse::kOffer:
      subscriberOffer(response.offer());
      break;
    case livekit::SignalResponse::kAnswer:
      // Only put aside here: the answer belongs to a negotiation under way, which picks it up from
      // pending_.
      pending_->publisherAnswer = QString::fromStdString(response.answer().sdp());
      break;
    case livekit::SignalResponse::kTrickle: {
      const TrickledCandidate trickled = parseCandidateInit(QString::fromStdString(response.trickle().candidateinit()));
      WebrtcPeer* peer = response.trickle().target() == livekit::PUBLISHER ? publisher_.get() : subscriber_.get();
      // An empty candidate names no address to try, so there is nothing to add to the peer.
      if (!peer || trickled.candidate.isEmpty()) break;
      QList<SdpSection> sections = sdpSections(peer->latestDescription(true));
      if (sections.isEmpty()) sections = sdpSections(peer->latestDescription(false));
      // The candidate has to be placed in a section of the session description. The other
      // description serves when the first has no sections yet; a negative result means no section
      // fits, and the candidate is dropped.
      const int mline = candidateSection(sections, trickled);
      if (mline >= 0) peer->addIceCandidate(mline, trickled.candidate);
      break;
    }
    case livekit::SignalResponse::kRefreshToken:
      // The SFU's newer token for this session: a later reconnect needs it once the first expired.
      if (!response.refresh_token().empty()) token_ = QString::fromStdString(response.refresh_token());
      break;
    case livekit::SignalResponse::kTrackPublished: {
      const QString cid = QString::fromStdString(response.track_published().cid());
      // Filled in only where a publish call has already entered its cid, so an answer nobody waits
      // for leaves no entry behind.
      if (pending_->published.contains(cid)) pending_->published[cid] = response.track_published().track();
      break;
    }
    case livekit::SignalResponse::kTrackUnpublished: {
      const QString sid = QString::fromStdString(response.track_unpublished().track_sid());
      for (const auto& publication : local_->ownPublications) {
        if (publication->sid() != sid) continue;
        local_->ownPublications.removeAll(publication);
        post(events::LocalTrackUnpublished{publication});
        break;
      }
      break;
    }
    case livekit::SignalResponse::kLeave: {
      const auto& leave = response.leave();
      // RESUME keeps the pipeline and renews the signalling, RECONNECT rebuilds everything, and
      // any other action ends the room with the SFU's reason. The coroutine is started and not
      // awaited, as this handler has to return.
      if (leave.action() == livekit::LeaveRequest::RESUME || leave.action() == livekit::LeaveRequest::RECONNECT) {
        QCoro::connect(reconnect(leave.action() == livekit::LeaveRequest::RECONNECT), this, [] {});
      } else {
        finish(reasonOf(leave.reason()));
      }
      break;
    }
    case livekit::SignalResponse::kSpeakersChanged:
      speakersChanged(response.speakers_changed());
      break;
    case livekit::SignalResponse::kMute: {
      // The SFU muted one of the own tracks.
      for (const auto& publication : local_->ownPublications) {
        if (publication->sid().toStdString() == response.mute().sid()) {
          // The change is made on the track, not the publication: GstLocalPublication::isMuted
          // reads it from there.
          QCoro::connect(publication->localTrack()->setMuted(response.mute().muted()), this, [] {});
        }
      }
      break;
    }
    default:
      break;
  }
}

void GstRoom::onLost(const QString& why) {
  // Acts only in the connected state, so a loss reported during a reconnect does not start a
  // second one, and one reported after the room has ended does nothing.
  if (closing_ || state_ != RoomConnectionState::connected) return;
  log::debug(logCategory(), QStringLiteral("the room's signalling was lost: ") + why);
  QCoro::connect(reconnect(false), this, [] {});
}

// Tries to resume first, unless full is set: new signalling with the old participant sid, while
// pipeline and tracks stay as they are. If that fails, everything is built anew. Subscribers see
// ReconnectAttempt, then Resuming, Reconnecting or both, then Reconnected, or Disconnected when
// the new join fails. After each wait the room may be gone or closing, so self is tested before
// any member is used.
QCoro::Task<void> GstRoom::reconnect(bool full) {
  if (reconnecting_ || closing_ || state_ == RoomConnectionState::disconnected) co_return;
  reconnecting_ = true;
  QPointer<GstRoom> self(this);
  state_ = RoomConnectionState::reconnecting;
  post(events::ReconnectAttempt{});
  bool resumed = false;
  if (!full) {
    post(events::Resuming{});
    // Kept apart from signal_ until it has connected, so a failed attempt leaves the room's own
    // client in place for the full path to close.
    auto resumedSignal = std::make_unique<SignalClient>(signalTls_);
    // Named first: g++ 12 destroys a braced temporary of a co_await's full expression twice.
    std::optional<SignalClient::Resume> resume = SignalClient::Resume{local_->sid()};
    try {
      co_await resumedSignal->connect(url_, token_, false, std::move(resume), connectOptions_.timeouts.signalConnect);
      resumed = true;
    } catch (const std::exception& e) {
      log::debug(logCategory(), QStringLiteral("the room could not resume: ") + QString::fromUtf8(e.what()));
    }
    if (!self || closing_) co_return;
    if (resumed) {
      signal_ = std::move(resumedSignal);
      signal_->onResponse = [this](const livekit::SignalResponse& response) { onResponse(response); };
      signal_->onLost = [this](const QString& why) { onLost(why); };
      // The handlers have to be set on the new client before this, or the first messages after the
      // resume would find nobody to take them.
      signal_->deliver();
      sendSyncState();
      // Without send chains the room sends no media, so the publisher connection has nothing to
      // restart.
      if (!sendChains_.empty()) {
        pending_->iceRestart = true;
        try {
          co_await negotiatePublisher();
        } catch (const std::exception& e) {
          log::debug(logCategory(), QStringLiteral("the ICE restart failed: ") + QString::fromUtf8(e.what()));
        }
        if (!self || closing_) co_return;
      }
    }
  }
  // Reached directly for a full reconnect and as the fallback of a failed resume. The old media is
  // torn down before the new join, so no late pad or callback of the old pipeline reaches the new
  // state.
  if (!resumed) {
    post(events::Reconnecting{});
    teardownMedia(nullptr);
    if (signal_) signal_->close(false);
    signal_ = std::make_unique<SignalClient>(signalTls_);
    try {
      const SignalClient::Joined joined =
          co_await signal_->connect(url_, token_, false, std::nullopt, connectOptions_.timeouts.signalConnect);
      if (!self || closing_) co_return;
      signal_->onResponse = [this](const livekit::SignalResponse& response) { onResponse(response); };
      signal_->onLost = [this](const QString& why) { onLost(why); };
      buildPipeline(joined.join, connectOptions_.iceServers);
      // The same local participant object lives on with a new sid, so pointers the application
      // holds stay good and its publications are still there for republish().
      local_->setSid(QString::fromStdString(joined.join.participant().sid()));
      // Everybody else is met anew.
      for (const auto& participant : QList(remotes_)) removeParticipant(participant->sid());
      applyJoin(joined.join, true);
      signal_->deliver();
      // Comes after deliver(), because publishing waits for answers of the SFU, and those arrive
      // through onResponse.
      co_await republish();
      if (!self || closing_) co_return;
    } catch (const std::exception& e) {
      if (!self || closing_) co_return;
      log::failure(logCategory(), QStringLiteral("reconnecting the room"), QString::fromUtf8(e.what()));
      reconnecting_ = false;
      state_ = RoomConnectionState::connected;  // so that finish() runs
      finish(DisconnectReason::other);
      co_return;
    }
  }
  reconnecting_ = false;
  state_ = RoomConnectionState::connected;
  post(events::Reconnected{});
}

// The message lists only the speakers that changed, so it is merged into the known list. With A
// and B speaking, a message with A inactive and C active gives B, C. A speaker reported active
// again moves to the end and is not entered twice.
void GstRoom::speakersChanged(const livekit::SpeakersChanged& changed) {
  QStringList active = speakers_;
  for (const auto& speaker : changed.speakers()) {
    const QString sid = QString::fromStdString(speaker.sid());
    active.removeAll(sid);
    if (speaker.active()) active.append(sid);
  }
  speakers_ = active;
  QStringList identities;
  if (local_) local_->setSpeaking(active.contains(local_->sid()));
  for (const auto& participant : remotes_) participant->setSpeaking(active.contains(participant->sid()));
  // Events name identities, not sids. A sid that belongs to no known participant is skipped here
  // but stays in speakers_.
  for (const QString& sid : active) {
    if (local_ && sid == local_->sid()) {
      identities.append(local_->identity());
    } else if (const auto participant = remoteBySid(sid)) {
      identities.append(participant->identity());
    }
  }
  post(events::ActiveSpeakersChanged{identities});
}

std::shared_ptr<GstRemoteParticipant> GstRoom::remoteBySid(const QString& sid) const {
  for (const auto& participant : remotes_) {
    if (participant->sid() == sid) return participant;
  }
  return nullptr;
}

// Gives both pointers or neither, so callers need to test just one of them. Searches every remote
// participant, because a track sid alone does not tell whose it is.
std::pair<std::shared_ptr<GstRemoteParticipant>, std::shared_ptr<GstRemotePublication>> GstRoom::publicationOf(
    const QString& trackSid) const {
  for (const auto& participant : remotes_) {
    if (auto publication = participant->publication(trackSid)) return {participant, publication};
  }
  return {nullptr, nullptr};
}

// Brings one participant in line with the SFU's full description of it: tracks and attributes
// missing from info are treated as removed. announce governs only the events for a new participant
// and its new tracks; changes to known ones are posted either way.
void GstRoom::applyParticipant(const livekit::ParticipantInfo& info, bool announce) {
  const QString sid = QString::fromStdString(info.sid());
  // The SFU also reports the room's own participant. Only its attributes are taken; its tracks are
  // kept by publishing and unpublishing.
  if (local_ && sid == local_->sid()) {
    local_->setAttributesFromSfu(attributesOf(info));
    scheduleChange();
    return;
  }
  if (info.state() == livekit::ParticipantInfo::DISCONNECTED) {
    removeParticipant(sid);
    return;
  }
  auto participant = remoteBySid(sid);
  const bool isNew = !participant;
  const QMap<QString, QString> attributes = attributesOf(info);
  if (isNew) {
    participant = std::make_shared<GstRemoteParticipant>(sid, QString::fromStdString(info.identity()));
    participant->setAttributes(attributes);
    remotes_.append(participant);
    if (announce) post(events::ParticipantConnected{participant});
  } else if (attributes != participant->attributes()) {
    // Holds the differences only, with a null string for a removed key. From a=1, b=2 to a=1, c=3
    // it becomes c=3 and b empty.
    QMap<QString, QString> changed;
    const QMap<QString, QString> before = participant->attributes();
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
      // value() gives an empty string for a missing key, so a key newly added with an empty value
      // would look unchanged without the contains() test.
      if (before.value(it.key()) != it.value() || !before.contains(it.key())) changed.insert(it.key(), it.value());
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
      if (!attributes.contains(it.key())) changed.insert(it.key(), QString());
    }
    participant->setAttributes(attributes);
    post(events::ParticipantAttributesChanged{participant->identity(), changed});
  }
  QSet<QString> seen;
  for (const auto& track : info.tracks()) {
    const QString trackSid = QString::fromStdString(track.sid());
    seen.insert(trackSid);
    const PublicationInfo published = publicationInfoOf(track);
    auto publication = participant->publication(trackSid);
    if (!publication) {
      publication =
          std::make_shared<GstRemotePublication>(this, participant->identity(), trackSid, published, track.muted());
      participant->ownPublications.append(publication);
      if (announce) post(events::TrackPublished{participant, publication});
      // Not awaited: the subscription goes on by itself while the remaining tracks are read.
      // Without autoSubscribe a track stays unsubscribed until the application asks for it.
      if (connectOptions_.autoSubscribe) QCoro::connect(requestSubscription(*publication, true), this, [] {});
      // The new publication was made from this very description, so there is nothing to compare.
      continue;
    }
    if (!(published == publication->info())) {
      publication->setInfo(published);
      // The hooks are called directly and so learn of the new info before subscribers do, whose
      // event is only queued here.
      hooks_->trackInfoUpdated(*participant, *publication);
      post(events::TrackInfoUpdated{participant, publication});
    }
    if (track.muted() != publication->isMuted()) {
      publication->setMuted(track.muted());
      if (track.muted()) {
        post(events::TrackMuted{participant->identity(), trackSid});
      } else {
        post(events::TrackUnmuted{participant->identity(), trackSid});
      }
    }
  }
  // Over a copy, since the body removes entries from the list itself. A track that was being
  // received is reported unsubscribed first and unpublished second, so subscribers let go of the
  // media before the publication.
  for (const auto& publication : QList(participant->ownPublications)) {
    if (seen.contains(publication->sid())) continue;
    participant->ownPublications.removeAll(publication);
    if (auto track = publication->remoteTrack()) {
      publication->setTrack(nullptr);
      post(events::TrackUnsubscribed{participant, publication, track});
    }
    post(events::TrackUnpublished{participant, publication});
  }
  scheduleChange();
}

// Does nothing for an unknown sid, so a repeated report of a departure posts no second event. The
// local pointer keeps the participant alive through its removal, which matters when sid refers to
// that participant's own field, as in reconnect().
void GstRoom::removeParticipant(const QString& sid) {
  const auto participant = remoteBySid(sid);
  if (!participant) return;
  for (const auto& publication : participant->ownPublications) {
    if (auto track = publication->remoteTrack()) {
      // Withdraws admission at once, while the event is only queued and the receiving chain may
      // still be running.
      track->media()->admitted = false;
      publication->setTrack(nullptr);
      post(events::TrackUnsubscribed{participant, publication, track});
    }
    post(events::TrackUnpublished{participant, publication});
  }
  remotes_.removeAll(participant);
  // Otherwise the sid would linger among the active speakers, since the SFU need not send a last
  // speaker change for someone who has left.
  speakers_.removeAll(sid);
  post(events::ParticipantDisconnected{participant});
}

// Works out which track each section of the offer carries and records it for the pad handler, and
// only then lets the offer be applied. In the other order a pad could appear with no entry and end
// in a fakesink.
void GstRoom::subscriberOffer(const livekit::SessionDescription& offer) {
  const QList<SdpSection> sections = sdpSections(QString::fromStdString(offer.sdp()));
  // Each section's track: by the offer's map where the SFU sends one, else by the msid that
  // LiveKit's servers write ("PA_<participant>|TR_<track>"), which is all their offers carry.
  QMap<QString, QString> trackByMid;
  for (const SdpSection& section : sections) {
    if (section.mid.isEmpty()) continue;
    const auto mapped = offer.mid_to_track_id().find(section.mid.toStdString());
    const QString trackSid = mapped != offer.mid_to_track_id().end()
                                 ? QString::fromStdString(mapped->second)
                                 : trackSidOfStream(section.streamId, section.trackId);
    if (!trackSid.isEmpty()) trackByMid.insert(section.mid, trackSid);
  }
  log::debug(logCategory(), QStringLiteral("the SFU offers %1 tracks").arg(trackByMid.size()));
  {
    // The pad handler reads these tables on a streaming thread. The block ends before the answer
    // is started, so the lock is not held while that coroutine runs.
    const SeenLock lock(link_->mutex);
    for (auto it = trackByMid.cbegin(); it != trackByMid.cend(); ++it) {
      const QString mid = it.key();
      const QString trackSid = it.value();
      const auto [participant, publication] = publicationOf(trackSid);
      // An offered track that no known participant has published gets no entry, so its pad will be
      // drained instead of played.
      if (!publication) continue;
      ReceiveInfo info;
      info.trackSid = trackSid;
      info.identity = participant->identity();
      info.kind = publication->info().kind;
      // Without a MIME type the usual codec of the kind is assumed: opus for audio, vp8 for video.
      // The frame cryptor needs a definite codec to treat the frames by.
      info.codec = frameCodecOf(publication->info().mimeType.isEmpty()
                                    ? (info.kind == TrackKind::audio ? QStringLiteral("opus") : QStringLiteral("vp8"))
                                    : publication->info().mimeType);
      info.vp9 = publication->info().mimeType.compare(QLatin1String("video/VP9"), Qt::CaseInsensitive) == 0;
      link_->mids.insert(mid, info);
      for (const SdpSection& section : sections) {
        // The same info under the section's index, for pads whose mid is not found. A later offer
        // overwrites the entry if it gives that section to another track.
        if (section.mid == mid) link_->mlines.insert(section.mline, info);
      }
    }
  }
  QCoro::connect(answerSubscriber(link_, QString::fromStdString(offer.sdp())), this, [] {});
}

// Parameters, not captures: the frame keeps them while the answer is made.
QCoro::Task<void> GstRoom::answerSubscriber(std::weak_ptr<Link> weak, QString sdp) {
  // The pointer is used only while link->open holds: teardownMedia closes the link before it
  // resets the peers, so the check after the first wait also tells that this peer still exists.
  WebrtcPeer* peer = subscriber_.get();
  QPointer<GstRoom> self(this);
  QString made;
  try {
    co_await peer->setRemoteDescription(SdpType::offer, sdp);
    const auto link = weak.lock();
    if (!self || !link || !link->open) co_return;
    made = co_await peer->createAnswer();
  } catch (const std::exception& e) {
    log::failure(logCategory(), QStringLiteral("answering the SFU's offer"), QString::fromUtf8(e.what()));
    co_return;
  }
  // Checked again after the second wait: an answer made for a pipeline that has been replaced
  // meanwhile must not go out over the new signalling.
  const auto link = weak.lock();
  if (!self || !link || !link->open || !signal_) co_return;
  livekit::SignalRequest reply;
  reply.mutable_answer()->set_type("answer");
  reply.mutable_answer()->set_sdp(made.toStdString());
  signal_->send(reply);
}

// Turns received media into a track the application can see. It runs on the main thread after the
// pad handler has posted it; the participant may have left by then, or the publication may already
// have its track, and both end it here.
void GstRoom::trackArrived(const QString& trackSid) {
  const auto [participant, publication] = publicationOf(trackSid);
  if (!publication || publication->remoteTrack()) return;
  std::shared_ptr<ReceivedMedia> media;
  {
    const SeenLock lock(link_->mutex);
    media = link_->media.value(trackSid);
    // A video track starts at a keyframe, asked of its publisher.
    const auto chain = link_->chains.find(trackSid);
    if (chain != link_->chains.end() && chain->second->info().kind == TrackKind::video)
      chain->second->requestKeyframe();
  }
  if (!media) return;
  auto track = std::make_shared<GstRemoteTrack>(trackSid, publication->info().kind, publication->info().source, media);
  // The hooks decide before subscribers hear of the track. On refusal the media stays not
  // admitted, the publication gets no track, and no event is posted.
  if (!hooks_->trackArriving(*participant, *publication, *track)) {
    media->admitted = false;
    return;
  }
  media->admitted = true;
  publication->setTrack(track);
  // The cryptor may have reported its state before the track was handed over (its frames flow
  // from the pad on), or long ago for a track subscribed again: the next frame tells it anew.
  media->reannounce = true;
  post(events::TrackSubscribed{participant, publication, track});
}

// The hook needs a track object and is skipped until trackArrived has made one; the event is
// posted regardless. The state the hook missed comes again with the next frame, because
// trackArrived sets reannounce.
void GstRoom::remoteCryptorState(const QString& trackSid, FrameCryptorState state) {
  const auto [participant, publication] = publicationOf(trackSid);
  if (!participant) return;
  if (auto track = publication->remoteTrack()) hooks_->remoteCryptorState(*participant, *publication, *track, state);
  post(events::TrackCryptorState{participant->identity(), false, trackSid, state});
}

// Changes the output device while the room plays, without rebuilding the pipeline. An empty name
// or a room without media changes nothing, and neither does a sink of another type, which may have
// no such device property.
void GstRoom::moveAudioOutput(const QString& pulseName) {
  if (!link_ || link_->playback.empty() || pulseName.isEmpty()) return;
  GstElement* sink = link_->playback.back();
  GstElementFactory* factory = gst_element_get_factory(sink);
  if (!factory || g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "pulsesink") != 0) return;
  // pulsesink moves its stream when its device changes while it plays.
  g_object_set(sink, "device", pulseName.toUtf8().constData(), nullptr);
}

}  // namespace ravok::callmedia
