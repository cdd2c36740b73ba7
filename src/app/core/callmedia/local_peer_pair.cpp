/*
 * Sends one local audio track through a whole WebRTC connection inside a single pipeline and plays
 * what arrives. The constructor makes both peers, the callback that builds the playing branch and
 * the level reader on the bus, then starts the pipeline. connect() adds the sending chain and
 * passes offer and answer between the peers, whose ICE candidates cross over directly. What
 * GStreamer's threads write sits in Shared, which can outlive the pair. close() takes everything
 * apart, leaving the slow part to another thread, and a closed pair cannot be connected again.
 */
#include "core/callmedia/local_peer_pair.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <chrono>
#include <cmath>

#include "core/callmedia/gst_support.h"
#include "core/callmedia/send_chain.h"
#include "core/callmedia/thread_handoff.h"
#include "core/callmedia/webrtc_peer.h"

namespace ravok::callmedia {

using namespace calls::media;

namespace {

// A level older than this is of sound that stopped arriving (a muted or stopped track sends
// nothing): it reads as silence.
constexpr qint64 kLevelFreshMs = 250;

}  // namespace

// Written by the bus handler on a streaming thread and read on the main thread, hence the atomics.
// The level is linear, from 0 to 1, and the time is that of steadyMs(). `open` turns false in
// close() and never back.
struct GstLocalPeerPair::Shared {
  std::atomic<double> receivedLevel{0.0};
  std::atomic<qint64> receivedAtMs{0};
  std::atomic<bool> open{true};
};

GstLocalPeerPair::GstLocalPeerPair(std::shared_ptr<const EngineSeams> seams, AudioOutput output, QObject* parent)
    : QObject(parent), seams_(std::move(seams)), shared_(std::make_shared<Shared>()) {
  // Counts pairs over the whole process, so that each probe has a name of its own: the first ends
  // in 1, the next in 2.
  static std::atomic<int> pairs{0};
  pipeline_ = gst_pipeline_new("microphone-test");
  // The echo probe of what the test plays, as a room has one: the capture's echo cancellation
  // looks it up by name when it starts, before anything was received, so it is made now.
  echoProbeName_ = QStringLiteral("ravok-echo-test-%1").arg(++pairs);
  echoProbe_ = element("webrtcechoprobe", echoProbeName_.toUtf8().constData());
  // The pair keeps its own reference until close(), since the probe joins the pipeline only if a
  // pad arrives.
  gst_object_ref_sink(echoProbe_);
  // Both ends are in this process: loopback is all they need.
  sender_ = std::make_unique<WebrtcPeer>(pipeline_, QStringLiteral("test-sender"), QList<IceServer>{}, true);
  receiver_ = std::make_unique<WebrtcPeer>(pipeline_, QStringLiteral("test-receiver"), QList<IceServer>{}, true);
  QObject::connect(sender_.get(), &WebrtcPeer::iceCandidate, this,
                   [this](int mline, const QString& candidate) { receiver_->addIceCandidate(mline, candidate); });
  QObject::connect(receiver_.get(), &WebrtcPeer::iceCandidate, this,
                   [this](int mline, const QString& candidate) { sender_->addIceCandidate(mline, candidate); });
  auto media = std::make_shared<ReceivedMedia>();
  received_ = std::make_shared<GstRemoteTrack>(QStringLiteral("microphone-test"), TrackKind::audio,
                                               TrackSource::microphone, media);
  // Copies for the pad callback, so that it reads no member of the pair from another thread;
  // `self` is followed only in the work posted to the main thread.
  GstElement* pipeline = pipeline_;
  std::weak_ptr<Shared> weak = shared_;
  QPointer<GstLocalPeerPair> self(this);
  GstElement* echoProbe = echoProbe_;
  const std::shared_ptr<const EngineSeams> engineSeams = seams_;
  // The output chosen when the pair is made: the speaker the test selected before it opened.
  const std::optional<MediaDevice> device = output ? output() : std::nullopt;
  receiver_->setIncomingPad([pipeline, weak, self, echoProbe, engineSeams, device, media](GstPad* pad) {
    GstElement* depay = element("rtpopusdepay");
    GstElement* decoder = element("opusdec");
    GstElement* convert = element("audioconvert");
    GstElement* level = element("level");
    // The interval is in nanoseconds: 50 ms gives about five reports within kLevelFreshMs, so one
    // late report does not read as silence. The meter stands before the volume element, so the
    // gain does not alter the reading.
    g_object_set(level, "interval", guint64(50 * GST_MSECOND), "post-messages", TRUE, nullptr);
    GstElement* volume = element("volume");
    g_object_set(volume, "volume", media->volume.load(), nullptr);
    {
      // Pairs with the lock in GstRemoteTrack::setVolume(), which calls onVolume while holding it.
      const std::lock_guard lock(media->volumeMutex);
      media->onVolume = [volume](double gain) { g_object_set(volume, "volume", gain, nullptr); };
    }
    GstElement* resample = element("audioresample");
    GstElement* sink = nullptr;
    if (engineSeams && engineSeams->playbackSink) {
      sink = engineSeams->playbackSink(device);
    } else {
      sink = element("pulsesink");
      if (device) setPulseDevice(sink, device->deviceId);
    }
    // A sink from the seams may lack this property, and setting an unknown one makes GLib warn.
    // With it off, the sink does not hold up the pipeline's state change waiting for a first
    // buffer.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "async")) g_object_set(sink, "async", FALSE, nullptr);
    const std::vector<GstElement*> chain{depay, decoder, convert, level, volume, resample, echoProbe, sink};
    for (GstElement* e : chain) gst_bin_add(GST_BIN(pipeline), e == echoProbe ? GST_ELEMENT(gst_object_ref(e)) : e);
    linkChain({depay, decoder, convert, level, volume, resample, echoProbe, sink});
    // The pipeline was set playing in the constructor, and elements added later do not catch up
    // with its state by themselves.
    for (GstElement* e : chain) gst_element_sync_state_with_parent(e);
    GstPad* sinkPad = gst_element_get_static_pad(depay, "sink");
    // Linked last, so that the first packets meet a branch that is complete and started.
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    postToMainThread([self, weak] {
      const auto shared = weak.lock();
      // Tested on the main thread when the work runs, because the pair may have been closed or
      // destroyed since it was posted.
      if (!self || !shared || !shared->open) return;
      self->trackReceived_.publish(self->received_);
    });
  });
  GstBus* bus = gst_element_get_bus(pipeline_);
  // The handler's own share of the state, on the heap because the C callback takes a plain
  // pointer; the notify function at the end deletes it.
  auto* held = new std::shared_ptr<Shared>(shared_);
  handOff(held);
  gst_bus_set_sync_handler(
      bus,
      [](GstBus*, GstMessage* message, gpointer data) {
        const CallbackVisit visit(data);
        // Every path drops the message: nothing here reads the bus, so messages kept would pile up
        // in its queue.
        if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ELEMENT) return GST_BUS_DROP;
        const GstStructure* structure = gst_message_get_structure(message);
        if (!structure || !gst_structure_has_name(structure, "level")) return GST_BUS_DROP;
        const GValue* rms = gst_structure_get_value(structure, "rms");
        // The level element still reports in GValueArray, deprecated in GLib.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (rms && G_VALUE_HOLDS(rms, g_value_array_get_type())) {
          GValueArray* channels = static_cast<GValueArray*>(g_value_get_boxed(rms));
          if (channels && channels->n_values > 0) {
            const double decibels = g_value_get_double(g_value_array_get_nth(channels, 0));
            Shared& shared = **static_cast<std::shared_ptr<Shared>*>(data);
            // Turns decibels into a linear amplitude: 0 dB gives 1, -20 dB gives 0.1, and minus
            // infinity, which is digital silence, gives 0. Only the first channel counts.
            shared.receivedLevel = std::clamp(std::pow(10.0, decibels / 20.0), 0.0, 1.0);
            // Written after the level, while receiverStats() reads the time first: a fresh time
            // thus comes with a level at least as new.
            shared.receivedAtMs = steadyMs();
          }
        }
        G_GNUC_END_IGNORE_DEPRECATIONS
        return GST_BUS_DROP;
      },
      held,
      [](gpointer data) {
        takeOver(data);
        delete static_cast<std::shared_ptr<Shared>*>(data);
      });
  gst_object_unref(bus);
  gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

GstLocalPeerPair::~GstLocalPeerPair() {
  // close() never suspends, so this does not wait for the pipeline to stop; that goes on in its
  // own thread.
  if (pipeline_) QCoro::waitFor(close());
}

QCoro::Task<void> GstLocalPeerPair::connect(std::shared_ptr<LocalTrack> track) {
  auto own = std::dynamic_pointer_cast<GstLocalTrack>(track);
  // A null track fails the cast too and is refused here.
  if (!own || own->kind() != TrackKind::audio)
    throw std::runtime_error("the microphone test takes an audio track of this engine");
  if (!pipeline_) throw std::runtime_error("the pair is closed");
  track_ = own;
  SendSettings settings;
  settings.codec = QStringLiteral("opus");
  settings.stream.payloadType = 111;
  // Setting the lowest bit keeps the random number from being 0.
  settings.stream.ssrc = QRandomGenerator::global()->generate() | 1;
  settings.stream.clockRate = 48000;
  settings.echoProbeName = echoProbeName_;
  // Built before the offer is made, so that the sender already has the audio to describe in it.
  chain_ = std::make_unique<SendChain>(pipeline_, *sender_, own, settings, nullptr, seams_);
  // There is no room to tell of a mute, and setMuted() skips an empty announcer.
  own->attach(chain_.get(), nullptr);
  QPointer<GstLocalPeerPair> self(this);
  const QString offer = co_await sender_->createOffer();
  // Repeated after each wait but the last: the pair may have been destroyed, or closed, which
  // resets both peers. `self` comes first because pipeline_ is a member.
  if (!self || !pipeline_) co_return;
  co_await receiver_->setRemoteDescription(SdpType::offer, offer);
  if (!self || !pipeline_) co_return;
  const QString answer = co_await receiver_->createAnswer();
  if (!self || !pipeline_) co_return;
  co_await sender_->setRemoteDescription(SdpType::answer, answer);
}

QCoro::Task<QList<StatsReport>> GstLocalPeerPair::receiverStats() {
  StatsReport inbound;
  inbound.type = QStringLiteral("inbound-rtp");
  inbound.values.insert(QStringLiteral("kind"), QStringLiteral("audio"));
  // A report from 1000 ms still counts at 1250 ms and reads as 0 from 1251 ms on.
  const bool fresh = steadyMs() - shared_->receivedAtMs.load() <= kLevelFreshMs;
  inbound.values.insert(QStringLiteral("audioLevel"), fresh ? shared_->receivedLevel.load() : 0.0);
  co_return QList<StatsReport>{inbound};
}

QCoro::Task<QList<StatsReport>> GstLocalPeerPair::senderStats() {
  StatsReport source;
  source.type = QStringLiteral("media-source");
  source.values.insert(QStringLiteral("kind"), QStringLiteral("audio"));
  source.values.insert(QStringLiteral("audioLevel"), chain_ ? chain_->audioLevel() : 0.0);
  co_return QList<StatsReport>{source};
}

QCoro::Task<void> GstLocalPeerPair::close() {
  // A null pipeline_ marks the pair as closed, so a second call, or the destructor after close(),
  // does nothing.
  if (!pipeline_) co_return;
  shared_->open = false;
  // The track holds a bare pointer to the chain and must drop it before the chain is moved away
  // and destroyed.
  if (track_ && chain_) track_->detach(chain_.get());
  sender_->close();
  receiver_->close();
  sender_.reset();
  receiver_.reset();
  GstElement* pipeline = std::exchange(pipeline_, nullptr);
  GstElement* echoProbe = std::exchange(echoProbe_, nullptr);
  // Becomes a shared_ptr in the closure below, because std::function takes only copyable closures
  // and a unique_ptr would make it move-only.
  std::unique_ptr<SendChain> chain = std::move(chain_);
  // Stopping waits on GStreamer's threads: not on this one.
  stopOffMainThread([pipeline, echoProbe, chain = std::shared_ptr<SendChain>(std::move(chain))]() mutable {
    // Going to NULL ends the streaming threads, so the chain and the last references are let go
    // only after it.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    chain.reset();
    gst_object_unref(pipeline);
    if (echoProbe) gst_object_unref(echoProbe);
  });
  co_return;
}

}  // namespace ravok::callmedia
