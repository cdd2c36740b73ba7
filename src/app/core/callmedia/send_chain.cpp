#include "core/callmedia/send_chain.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/video/video-event.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "core/callmedia/capture_source.h"
#include "core/callmedia/capture_stack.h"
#include "core/callmedia/gst_support.h"
#include "core/callmedia/share_sound.h"
#include "core/callmedia/thread_handoff.h"
#include "core/callmedia/webrtc_peer.h"

namespace ravok::callmedia {

using namespace calls::media;

namespace {

constexpr auto kAudioLevelUri = "urn:ietf:params:rtp-hdrext:ssrc-audio-level";

QString senderCaps(const SendSettings& settings) {
  const RtpStream& s = settings.stream;
  if (settings.codec == QLatin1String("opus")) {
    QString caps = QStringLiteral(
                       "application/x-rtp,media=audio,encoding-name=OPUS,payload=%1,clock-rate=48000,"
                       "encoding-params=(string)2,ssrc=(uint)%2")
                       .arg(s.payloadType)
                       .arg(s.ssrc);
    if (s.audioLevelExtension > 0) {
      caps += QStringLiteral(",extmap-%1=(string)%2").arg(s.audioLevelExtension).arg(QLatin1String(kAudioLevelUri));
    }
    return caps;
  }
  return QStringLiteral(
             "application/x-rtp,media=video,encoding-name=%1,payload=%2,clock-rate=90000,ssrc=(uint)%3,"
             "rtcp-fb-nack-pli=(boolean)true,rtcp-fb-ccm-fir=(boolean)true")
      .arg(settings.codec.toUpper())
      .arg(s.payloadType)
      .arg(s.ssrc);
}

}  // namespace

SendChain::SendChain(GstElement* pipeline, WebrtcPeer& peer, std::shared_ptr<GstLocalTrack> track,
                     SendSettings settings, std::shared_ptr<FrameCryptor> cryptor,
                     std::shared_ptr<const EngineSeams> seams, std::function<void(FrameCryptorState)> cryptorChanged)
    : pipeline_(pipeline),
      track_(std::move(track)),
      settings_(std::move(settings)),
      cryptor_(std::move(cryptor)),
      seams_(std::move(seams)),
      cryptorChanged_(std::move(cryptorChanged)),
      packetizer_(settings_.stream, settings_.codec == QLatin1String("opus")  ? RtpPacketizer::Format::opus
                                    : settings_.codec == QLatin1String("vp8") ? RtpPacketizer::Format::vp8
                                    : settings_.codec == QLatin1String("vp9") ? RtpPacketizer::Format::vp9
                                                                              : RtpPacketizer::Format::plain) {
  encoding_.active = true;
  if (settings_.maxBitrate > 0) encoding_.maxBitrate = settings_.maxBitrate;
  if (track_->kind() == TrackKind::video) {
    if (settings_.layer.frameRate > 0) encoding_.maxFramerate = settings_.layer.frameRate;
    if (settings_.layer.maxBitrate > 0) encoding_.maxBitrate = settings_.layer.maxBitrate;
  }

  const CapsRef caps(gst_caps_from_string(senderCaps(settings_).toUtf8().constData()));
  if (track_->kind() == TrackKind::audio) {
    buildAudio();
  } else {
    buildVideo();
  }
  appsink_ = add("appsink");
  // A sink added to a playing pipeline must not ask it to preroll again: the live source before
  // it would wait for the pipeline to play, and the pipeline for the sink.
  g_object_set(appsink_, "sync", FALSE, "async", FALSE, "max-buffers", 4, "drop", FALSE, nullptr);
  linkChain({encoder_, appsink_});
  // A callback rather than the signal: no GLib signal emission per frame.
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = [](GstAppSink* sink, gpointer data) { return newSample(GST_ELEMENT(sink), data); };
  gst_app_sink_set_callbacks(GST_APP_SINK(appsink_), &callbacks, this, nullptr);

  // The packets go from the encoder's thread straight into webrtcbin through a pad of our own: an
  // appsrc between would add a queue and a thread, woken for every packet.
  sender_ = GST_PAD(gst_object_ref_sink(gst_pad_new("sender", GST_PAD_SRC)));
  // A keyframe request from the peer (a PLI turned into an upstream event by webrtcbin) reaches
  // this pad; the encoder beyond the break gets one of its own. The pad's functions keep what
  // they read until the pad itself goes.
  struct Upstream {
    GstElement* appsink;
    GstCaps* caps;
  };
  auto* upstream = new Upstream{appsink_, gst_caps_ref(caps.get())};
  handOff(upstream);
  gst_pad_set_event_function_full(
      sender_,
      [](GstPad* pad, GstObject*, GstEvent* event) -> gboolean {
        if (gst_video_event_is_force_key_unit(event)) {
          const CallbackVisit visit(pad->eventdata);
          gst_element_send_event(static_cast<Upstream*>(pad->eventdata)->appsink,
                                 gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
        }
        gst_event_unref(event);
        return TRUE;
      },
      upstream,
      [](gpointer data) {
        takeOver(data);
        auto* held = static_cast<Upstream*>(data);
        gst_caps_unref(held->caps);
        delete held;
      });
  // What an appsrc would answer: our caps, and a live source without latency of its own.
  gst_pad_set_query_function_full(
      sender_,
      [](GstPad* pad, GstObject* parent, GstQuery* query) -> gboolean {
        const CallbackVisit visit(pad->querydata);
        GstCaps* own = static_cast<Upstream*>(pad->querydata)->caps;
        switch (GST_QUERY_TYPE(query)) {
          case GST_QUERY_CAPS: {
            GstCaps* filter = nullptr;
            gst_query_parse_caps(query, &filter);
            GstCaps* answer =
                filter ? gst_caps_intersect_full(filter, own, GST_CAPS_INTERSECT_FIRST) : gst_caps_ref(own);
            gst_query_set_caps_result(query, answer);
            gst_caps_unref(answer);
            return TRUE;
          }
          case GST_QUERY_ACCEPT_CAPS: {
            GstCaps* offered = nullptr;
            gst_query_parse_accept_caps(query, &offered);
            gst_query_set_accept_caps_result(query, gst_caps_can_intersect(offered, own));
            return TRUE;
          }
          case GST_QUERY_LATENCY:
            gst_query_set_latency(query, TRUE, 0, GST_CLOCK_TIME_NONE);
            return TRUE;
          default:
            return gst_pad_query_default(pad, parent, query);
        }
      },
      upstream, nullptr);
  gst_pad_set_active(sender_, TRUE);
  webrtcPad_ = peer.addSender(caps.get());
  connected_ = peer.connectedOnce();
  if (gst_pad_link(sender_, webrtcPad_) != GST_PAD_LINK_OK) {
    gst_pad_set_active(sender_, FALSE);
    gst_object_unref(sender_);
    throw std::runtime_error("the sender could not be linked to webrtcbin");
  }
  // The stream's events go ahead at once: webrtcbin holds its pad's packets until the session is
  // negotiated, and connects the stream only once it has seen the caps.
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  const QByteArray streamId = QByteArrayLiteral("ravok-") + QByteArray::number(settings_.stream.ssrc);
  gst_pad_push_event(sender_, gst_event_new_stream_start(streamId.constData()));
  gst_pad_push_event(sender_, gst_event_new_caps(caps.get()));
  gst_pad_push_event(sender_, gst_event_new_segment(&segment));
  // What the streaming threads will read of this chain is written by now.
  handOff(this);
  startHeld(elements_);
}

SendChain::~SendChain() {
  *alive_ = false;
  shareSound_.reset();
  GstAppSinkCallbacks none{};
  gst_app_sink_set_callbacks(GST_APP_SINK(appsink_), &none, nullptr, nullptr);
  for (GstElement* e : elements_) {
    gst_element_set_locked_state(e, TRUE);
    gst_element_set_state(e, GST_STATE_NULL);
  }
  // The streaming threads are done with it.
  takeOver(this);
  gst_pad_set_active(sender_, FALSE);
  gst_pad_unlink(sender_, webrtcPad_);
  gst_object_unref(sender_);
  for (GstElement* e : elements_) gst_bin_remove(GST_BIN(pipeline_), e);
  if (track_->source() == TrackSource::microphone) CaptureStack::instance().streamEnded();
}

GstElement* SendChain::add(const char* factory, const char* name) {
  GstElement* e = element(factory, name);
  addHeld(pipeline_, e);
  elements_.push_back(e);
  return e;
}

void SendChain::addSource() {
  source_ = makeSource();
  addHeld(pipeline_, source_);
  elements_.push_back(source_);
}

GstElement* SendChain::makeSource() {
  if (!sharesSound()) return makeCaptureSource(track_->captureOptions(), *seams_, testPattern_);
  shareSound_.reset();
  GstElement* source = element("appsrc");
  const CapsRef caps(gst_caps_from_string("audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1"));
  g_object_set(source, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", TRUE, "caps", caps.get(), "max-time",
               guint64(200 * GST_MSECOND), nullptr);
  // A stalled pipeline drops the oldest sound instead of queueing it without end.
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "leaky-type")) {
    gst_util_set_object_arg(G_OBJECT(source), "leaky-type", "downstream");
  }
  try {
    shareSound_ = ShareSoundCapture::start([source](const std::int16_t* samples, int count) {
      GstBuffer* buffer = gst_buffer_new_memdup(samples, gsize(count) * sizeof(std::int16_t));
      gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
    });
  } catch (...) {
    gst_object_unref(gst_object_ref_sink(source));
    throw;
  }
  return source;
}

void SendChain::buildAudio() {
  const auto options = std::get<AudioCaptureOptions>(track_->captureOptions());
  addSource();
  GstElement* convert = add("audioconvert");
  GstElement* resample = add("audioresample");
  GstElement* format = add("capsfilter");
  const CapsRef raw(gst_caps_from_string("audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1"));
  g_object_set(format, "caps", raw.get(), nullptr);
  GstElement* split = add("audiobuffersplit");
  g_object_set(split, "output-buffer-duration", 1, 100, nullptr);
  afterSource_ = convert;
  linkChain({source_, convert, resample, format, split});
  GstElement* last = split;
  const bool processing = !sharesSound() && (options.echoCancellation || options.noiseSuppression ||
                                             options.autoGainControl || options.highPassFilter);
  if (processing && gst_element_factory_find("webrtcdsp")) {
    GstElement* dsp = add("webrtcdsp");
    g_object_set(dsp, "echo-cancel", gboolean(options.echoCancellation), "noise-suppression",
                 gboolean(options.noiseSuppression), "gain-control", gboolean(options.autoGainControl),
                 "high-pass-filter", gboolean(options.highPassFilter), "voice-detection", FALSE, nullptr);
    if (!settings_.echoProbeName.isEmpty()) {
      g_object_set(dsp, "probe", settings_.echoProbeName.toUtf8().constData(), nullptr);
    }
    linkChain({last, dsp});
    last = dsp;
  }
  // The capture hook, the level and the talk gate, on each 10 ms frame.
  GstElement* gate = add("identity", nullptr);
  linkChain({last, gate});
  GstPad* gateSource = gst_element_get_static_pad(gate, "src");
  gst_pad_add_probe(
      gateSource, GST_PAD_PROBE_TYPE_BUFFER,
      [](GstPad*, GstPadProbeInfo* info, gpointer data) {
        const CallbackVisit visit(data);
        auto* chain = static_cast<SendChain*>(data);
        GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READWRITE)) return GST_PAD_PROBE_OK;
        auto* samples = reinterpret_cast<std::int16_t*>(map.data);
        const int count = int(map.size / 2);
        if (chain->seams_->passesCaptureStack && !chain->sharesSound())
          CaptureStack::instance().process(samples, count, 1, 48000);
        double energy = 0;
        for (int i = 0; i < count; ++i) energy += double(samples[i]) * samples[i];
        const double rms = count > 0 ? std::sqrt(energy / count) / 32768.0 : 0.0;
        chain->audioLevel_ = rms;
        chain->levelDbov_ = rms <= 1e-7 ? 127 : std::clamp(int(std::lround(-20.0 * std::log10(rms))), 0, 127);
        if (chain->track_->holdsFrames()) std::fill(samples, samples + count, 0);
        gst_buffer_unmap(buffer, &map);
        return GST_PAD_PROBE_OK;
      },
      this, nullptr);
  gst_object_unref(gateSource);
  encoder_ = add("opusenc");
  g_object_set(encoder_, "frame-size", 20, "dtx", gboolean(settings_.dtx), "inband-fec", FALSE, nullptr);
  gst_util_set_object_arg(G_OBJECT(encoder_), "audio-type", sharesSound() ? "generic" : "voice");
  if (settings_.maxBitrate > 0)
    g_object_set(encoder_, "bitrate", std::clamp(settings_.maxBitrate, 4000, 650000), nullptr);
  linkChain({gate, encoder_});
}

// Every new size of the captured frames (a shared window resized) reaches the track's frame-size
// watchers on the main thread.
void SendChain::watchCapturedSize(GstElement* afterSource) {
  GstPad* pad = gst_element_get_static_pad(afterSource, "sink");
  auto* track = new std::weak_ptr<GstLocalTrack>(track_);
  handOff(track);
  gst_pad_add_probe(
      pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
      [](GstPad*, GstPadProbeInfo* info, gpointer data) -> GstPadProbeReturn {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
        const CallbackVisit visit(data);
        GstCaps* caps = nullptr;
        gst_event_parse_caps(event, &caps);
        const GstStructure* structure = caps ? gst_caps_get_structure(caps, 0) : nullptr;
        int width = 0;
        int height = 0;
        if (!structure || !gst_structure_get_int(structure, "width", &width) ||
            !gst_structure_get_int(structure, "height", &height)) {
          return GST_PAD_PROBE_OK;
        }
        const std::weak_ptr<GstLocalTrack> weak = *static_cast<std::weak_ptr<GstLocalTrack>*>(data);
        postToMainThread([weak, width, height] {
          if (const auto track = weak.lock()) track->frameSizes().publish({width, height});
        });
        return GST_PAD_PROBE_OK;
      },
      track,
      [](gpointer data) {
        takeOver(data);
        delete static_cast<std::weak_ptr<GstLocalTrack>*>(data);
      });
  gst_object_unref(pad);
}

void SendChain::buildVideo() {
  track_->releasePreviewCapture();
  addSource();
  GstElement* convert = add("videoconvert");
  GstElement* scale = add("videoscale");
  GstElement* rate = add("videorate");
  g_object_set(rate, "drop-only", TRUE, nullptr);
  sizeFilter_ = add("capsfilter");
  afterSource_ = convert;
  watchCapturedSize(convert);
  const bool vp9 = settings_.codec == QLatin1String("vp9");
  encoder_ = add(vp9 ? "vp9enc" : "vp8enc");
  g_object_set(encoder_, "deadline", gint64(1), "cpu-used", 8, "lag-in-frames", 0, "threads", 2, "error-resilient", 1,
               "target-bitrate", std::max(settings_.layer.maxBitrate, 100000), nullptr);
  // A share's text and lines keep well with VP9's screen content tools.
  if (vp9 && g_object_class_find_property(G_OBJECT_GET_CLASS(encoder_), "tune-content")) {
    gst_util_set_object_arg(G_OBJECT(encoder_), "tune-content", "screen");
  }
  gst_util_set_object_arg(G_OBJECT(encoder_), "end-usage", "cbr");
  // Keyframes only when a receiver asks for one.
  gst_util_set_object_arg(G_OBJECT(encoder_), "keyframe-mode", "disabled");
  applyEncoding(encoding_);
  linkChain({source_, convert, scale, rate, sizeFilter_, encoder_});
  watchPreview(sizeFilter_);
}

// The frames as they leave for the encoder become the track's own picture, while a view draws it.
void SendChain::watchPreview(GstElement* beforeEncoder) {
  GstPad* pad = gst_element_get_static_pad(beforeEncoder, "src");
  watchPictures(pad, track_->preview());
  gst_object_unref(pad);
}

RtpEncoding SendChain::encoding() const { return encoding_; }

void SendChain::applyEncoding(const RtpEncoding& encoding) {
  encoding_ = encoding;
  if (track_->kind() != TrackKind::video) {
    if (encoding.maxBitrate) g_object_set(encoder_, "bitrate", std::clamp(*encoding.maxBitrate, 4000, 650000), nullptr);
    return;
  }
  double scale = std::max(1.0, encoding.scaleResolutionDownBy.value_or(1.0));
  if (testPattern_) {
    // The test pattern offers at most 640×360; like a camera it gives the nearest size it has.
    scale = std::max({scale, settings_.layer.width / double(kTestPatternWidth),
                      settings_.layer.height / double(kTestPatternHeight)});
  }
  const int width = std::max(16, int(std::lround(settings_.layer.width / scale))) & ~1;
  const int height = std::max(16, int(std::lround(settings_.layer.height / scale))) & ~1;
  const int fps =
      std::max(1, encoding.maxFramerate.value_or(settings_.layer.frameRate > 0 ? settings_.layer.frameRate : 30));
  // A camera is sent at the layer's size. A screen or window is sent at its own size up to the
  // layer's and, when larger, shrunk to fit with its shape kept: never stretched to the layer.
  const bool share = track_->source() == TrackSource::screenShare;
  const QString size = share ? QStringLiteral("width=(int)[16,%1],height=(int)[16,%2]").arg(width).arg(height)
                             : QStringLiteral("width=%1,height=%2").arg(width).arg(height);
  const CapsRef caps(
      gst_caps_from_string(QStringLiteral("video/x-raw,format=I420,%1,framerate=%2/1,pixel-aspect-ratio=1/1")
                               .arg(size)
                               .arg(fps)
                               .toUtf8()
                               .constData()));
  g_object_set(sizeFilter_, "caps", caps.get(), nullptr);
  if (encoding.maxBitrate) g_object_set(encoder_, "target-bitrate", std::max(*encoding.maxBitrate, 50000), nullptr);
}

void SendChain::rebuildSource() {
  // A share's sound stops feeding the old source before it goes.
  shareSound_.reset();
  GstElement* old = source_;
  gst_element_set_locked_state(old, TRUE);
  gst_element_set_state(old, GST_STATE_NULL);
  gst_element_unlink(old, afterSource_);
  gst_bin_remove(GST_BIN(pipeline_), old);
  std::erase(elements_, old);
  addSource();
  linkChain({source_, afterSource_});
  startHeld({source_});
}

GstFlowReturn SendChain::newSample(GstElement* sink, gpointer data) {
  const CallbackVisit visit(data);
  GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
  if (!sample) return GST_FLOW_EOS;
  static_cast<SendChain*>(data)->onEncoded(gst_sample_get_buffer(sample));
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

void SendChain::onEncoded(GstBuffer* buffer) {
  if (!*alive_ || !buffer || track_->holdsFrames()) return;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
  if (map.size > 0) send(buffer, crypto::ByteView(map.data, map.size));
  gst_buffer_unmap(buffer, &map);
}

void SendChain::send(GstBuffer* encoded, crypto::ByteView frame) {
  if (seams_->encodedFrame)
    seams_->encodedFrame(track_->id(),
                         QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size())));
  const GstClockTime pts = GST_BUFFER_PTS(encoded);
  const std::uint32_t timestamp =
      GST_CLOCK_TIME_IS_VALID(pts) ? std::uint32_t(gst_util_uint64_scale(pts, settings_.stream.clockRate, GST_SECOND))
                                   : 0;
  const auto stamped = [pts](GstBuffer* packet) {
    GST_BUFFER_PTS(packet) = pts;
    GST_BUFFER_DTS(packet) = pts;
    return packet;
  };
  const auto sealed = [this](const FrameCryptor::Outcome& outcome) {
    if (outcome.stateChanged && cryptorChanged_) cryptorChanged_(outcome.state);
    return outcome.done;
  };
  // Until the session is negotiated webrtcbin holds its pad, and until DTLS is up it holds the
  // packets inside: a push would stop the encoder's thread, and the capture before it, there (the
  // capture would fall behind, and a room left meanwhile could never stop it: its appsink waits
  // for this thread to come back before it stops). The frames of that time are sealed, for the
  // cryptor's state, and dropped; a picture then starts again from a keyframe.
  const bool held = !connected_->load() || gst_pad_is_blocked(webrtcPad_);
  if (track_->kind() == TrackKind::audio) {
    // One packet per frame, sealed into its place behind the header.
    const std::optional<std::uint8_t> level = std::uint8_t(levelDbov_.load());
    const std::size_t header = rtpHeaderSize(settings_.stream, level);
    const std::size_t body = frame.size() + (cryptor_ ? frame_format::trailerSize : 0);
    GstBuffer* packet = gst_buffer_new_allocate(nullptr, header + body, nullptr);
    GstMapInfo out;
    if (!packet || !gst_buffer_map(packet, &out, GST_MAP_WRITE)) {
      if (packet) gst_buffer_unref(packet);
      return;
    }
    bool ready = true;
    if (cryptor_) {
      ready = sealed(cryptor_->encryptInto(frame, out.data + header));
    } else {
      std::memcpy(out.data + header, frame.data(), frame.size());
    }
    if (ready && !held) {
      const std::lock_guard lock(packetizerMutex_);
      packetizer_.writeOpusHeader(out.data, timestamp, level);
    }
    gst_buffer_unmap(packet, &out);
    if (!ready || held) {
      gst_buffer_unref(packet);
      return;
    }
    gst_pad_push(sender_, stamped(packet));
    return;
  }
  QByteArray wire;
  crypto::ByteView payload = frame;
  if (cryptor_) {
    wire = QByteArray(qsizetype(frame.size() + frame_format::trailerSize), Qt::Uninitialized);
    if (!sealed(cryptor_->encryptInto(frame, reinterpret_cast<std::uint8_t*>(wire.data())))) return;
    payload = wire;
  }
  const bool keyframe = !GST_BUFFER_FLAG_IS_SET(encoded, GST_BUFFER_FLAG_DELTA_UNIT);
  if (held) {
    missedFrames_ = true;
    return;
  }
  if (missedFrames_.exchange(false) && !keyframe) {
    // The receiver's decoder needs a keyframe to start from.
    gst_element_send_event(appsink_, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
  }
  QList<QByteArray> packets;
  {
    const std::lock_guard lock(packetizerMutex_);
    packets = packetizer_.packetize(payload, timestamp, std::nullopt, keyframe);
  }
  GstBufferList* list = gst_buffer_list_new_sized(guint(packets.size()));
  for (const QByteArray& packet : packets) {
    gst_buffer_list_add(list, stamped(gst_buffer_new_memdup(packet.constData(), gsize(packet.size()))));
  }
  gst_pad_push_list(sender_, list);
}

}  // namespace ravok::callmedia
