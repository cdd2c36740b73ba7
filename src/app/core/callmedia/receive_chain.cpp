#include "core/callmedia/receive_chain.h"

#include <gst/app/gstappsink.h>
#include <gst/base/gstaggregator.h>
#include <gst/base/gstbasesink.h>
#include <gst/video/video-event.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "core/callmedia/gst_support.h"
#include "core/callmedia/thread_handoff.h"

namespace ravok::callmedia {

namespace {

constexpr qint64 kKeyframeRetryMs = 1000;
// Received sound later than the playback waits for, all through this stretch, is moved on; moved
// on, it moves back once it comes this much more than the playback's wait ahead of the clock (the
// playback holds up to its wait of sound queued, so moved-on sound is that far ahead while it plays).
constexpr GstClockTimeDiff kLateStretch = 500 * GST_MSECOND;
constexpr GstClockTimeDiff kAheadSlack = 250 * GST_MSECOND;

}  // namespace

using namespace calls::media;

ReceiveChain::ReceiveChain(GstElement* pipeline, GstPad* pad, ReceiveInfo info, std::shared_ptr<FrameKeyProvider> keys,
                           std::shared_ptr<ReceivedMedia> media, VoicePlayback* voices,
                           std::shared_ptr<const EngineSeams> seams, ReceiveCallbacks callbacks)
    : pipeline_(pipeline),
      info_(std::move(info)),
      media_(std::move(media)),
      seams_(std::move(seams)),
      callbacks_(std::move(callbacks)),
      voices_(voices),
      sourcePad_(GST_PAD(gst_object_ref(pad))),
      lastPicture_(steadyMs()) {
  if (keys) {
    cryptor_ =
        std::make_unique<FrameCryptor>(std::move(keys), info_.identity, FrameCryptor::Direction::receive, info_.codec);
  }
  GstElement* depay = nullptr;
  GstElement* decoder = nullptr;
  GstElement* last = nullptr;
  if (info_.kind == TrackKind::audio) {
    depay = add("rtpopusdepay");
    decoder = add("opusdec");
    g_object_set(decoder, "plc", TRUE, nullptr);
    // The decoder gives 48 kHz mono itself when asked (Opus decodes to any channel count).
    GstElement* format = add("capsfilter");
    const CapsRef raw(gst_caps_from_string("audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1"));
    g_object_set(format, "caps", raw.get(), nullptr);
    volume_ = add("volume");
    g_object_set(volume_, "volume", media_->volume.load(), nullptr);
    // Straight into the playback on the jitter buffer's thread: the output (or the mixer's pad)
    // holds the buffer until its turn, so a queue would only add a thread and a hop per frame.
    linkChain({depay, decoder, format, volume_});
    last = volume_;
    // Decoded buffers are counted for the track's statistics, and shown to a seam that watches.
    GstPad* volumeSource = gst_element_get_static_pad(volume_, "src");
    gst_pad_add_probe(
        volumeSource, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad* pad, GstPadProbeInfo* probe, gpointer data) {
          const CallbackVisit visit(data);
          auto* chain = static_cast<ReceiveChain*>(data);
          if (chain->voices_) chain->keepInTime(pad, probe);
          ++chain->media_->frames;
          if (!chain->seams_->decodedAudio) return GST_PAD_PROBE_OK;
          GstMapInfo map;
          GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(probe);
          if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            chain->seams_->decodedAudio(chain->info_.trackSid, reinterpret_cast<const qint16*>(map.data),
                                        int(map.size / 2));
            gst_buffer_unmap(buffer, &map);
          }
          return GST_PAD_PROBE_OK;
        },
        this, nullptr);
    gst_object_unref(volumeSource);
  } else {
    depay = add(info_.vp9 ? "rtpvp9depay" : "rtpvp8depay");
    // A depayloader that lost its way asks for a keyframe; the request travels as a PLI.
    g_object_set(depay, "request-keyframe", TRUE, "wait-for-keyframe", TRUE, nullptr);
    decoder = add(info_.vp9 ? "vp9dec" : "vp8dec");
    GstElement* convert = add("videoconvert");
    GstElement* format = add("capsfilter");
    const CapsRef raw(gst_caps_from_string("video/x-raw,format=BGRx"));
    g_object_set(format, "caps", raw.get(), nullptr);
    GstElement* sink = add("appsink");
    g_object_set(sink, "sync", FALSE, "async", FALSE, "emit-signals", TRUE, "max-buffers", 2, "drop", TRUE, nullptr);
    g_signal_connect(sink, "new-sample", G_CALLBACK(&ReceiveChain::onDecodedVideo), this);
    linkChain({depay, decoder, convert, format, sink});
  }
  if (info_.vp9) {
    // GStreamer 1.22's VP9 depayloader mishandles the jitter buffer's lost-packet events that fall
    // inside a frame (it reads an event it does not hold: a critical each time, as a share starts
    // with its large keyframes). The loss shows anyway as the next packet's discontinuity, which
    // drops the broken frame and asks for a keyframe, so the events are kept from it.
    GstPad* depaySink = gst_element_get_static_pad(depay, "sink");
    gst_pad_add_probe(
        depaySink, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        [](GstPad*, GstPadProbeInfo* probe, gpointer) {
          GstEvent* event = GST_PAD_PROBE_INFO_EVENT(probe);
          return GST_EVENT_TYPE(event) == GST_EVENT_CUSTOM_DOWNSTREAM && gst_event_has_name(event, "GstRTPPacketLost")
                     ? GST_PAD_PROBE_DROP
                     : GST_PAD_PROBE_OK;
        },
        nullptr, nullptr);
    gst_object_unref(depaySink);
  }
  // The cryptor sits between the depayloader and the decoder.
  GstPad* depaySource = gst_element_get_static_pad(depay, "src");
  gst_pad_add_probe(depaySource, GST_PAD_PROBE_TYPE_BUFFER, &ReceiveChain::onFrame, this, nullptr);
  gst_object_unref(depaySource);

  // What the streaming threads will read of this chain is written by now.
  handOff(this);
  startHeld(elements_);
  if (last && voices_) {
    played_ = gst_element_get_static_pad(last, "src");
    voices_->attach(played_);
  }
  GstPad* depaySink = gst_element_get_static_pad(depay, "sink");
  const GstPadLinkReturn linked = gst_pad_link(pad, depaySink);
  gst_object_unref(depaySink);
  if (linked != GST_PAD_LINK_OK) throw std::runtime_error("the received stream could not be linked");
  const std::lock_guard lock(media_->volumeMutex);
  media_->onVolume = [volume = volume_](double gain) {
    if (volume) g_object_set(volume, "volume", gain, nullptr);
  };
}

ReceiveChain::~ReceiveChain() {
  for (GstElement* e : elements_) {
    gst_element_set_locked_state(e, TRUE);
    gst_element_set_state(e, GST_STATE_NULL);
  }
  // The streaming threads are done with it.
  takeOver(this);
  if (played_) {
    voices_->detach(played_);
    gst_object_unref(played_);
  }
  for (GstElement* e : elements_) {
    if (GST_OBJECT_PARENT(e) == GST_OBJECT(pipeline_)) gst_bin_remove(GST_BIN(pipeline_), e);
  }
  {
    const std::lock_guard lock(media_->volumeMutex);
    media_->onVolume = nullptr;
  }
  gst_object_unref(sourcePad_);
}

GstElement* ReceiveChain::add(const char* factory) {
  GstElement* e = element(factory);
  addHeld(pipeline_, e);
  elements_.push_back(e);
  return e;
}

// The playback plays a buffer only while it waits for that moment (the mixer its latency, the
// output the pipeline's); a buffer stamped earlier is dropped there. A jitter buffer that once
// timed a burst of packets (a stall of the network or of this machine) as one moment can stay that
// far behind the clock for good, and the call would be silent to its end. Sound that comes too
// late for a whole stretch plays from when it came instead: the track's timeline moves on by the
// least lateness of that stretch (a burst after a stall, which is late only at its head, moves
// nothing), and back once the stamps run ahead of the clock.
void ReceiveChain::keepInTime(GstPad* pad, GstPadProbeInfo* probe) {
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(probe);
  if (!GST_BUFFER_PTS_IS_VALID(buffer)) return;
  GstElement* timing = voices_->timing();
  GstClockTime latency = GST_CLOCK_TIME_NONE;
  if (GST_IS_AGGREGATOR(timing)) {
    latency = gst_aggregator_get_latency(GST_AGGREGATOR(timing));  // none: no live input, it waits for all
  } else if (GST_IS_BASE_SINK(timing)) {
    latency = gst_base_sink_get_latency(GST_BASE_SINK(timing));
    if (latency == 0) latency = GST_CLOCK_TIME_NONE;  // not yet told the pipeline's
  }
  if (!GST_CLOCK_TIME_IS_VALID(latency)) return;
  GstClock* clock = gst_element_get_clock(timing);
  if (!clock) return;
  const auto now = GstClockTimeDiff(gst_clock_get_time(clock) - gst_element_get_base_time(timing));
  gst_object_unref(clock);
  GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
  if (!event) return;
  const GstSegment* segment = nullptr;
  gst_event_parse_segment(event, &segment);
  const GstClockTime running = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
  gst_event_unref(event);
  if (!GST_CLOCK_TIME_IS_VALID(running)) return;
  const GstClockTimeDiff start = GstClockTimeDiff(running) + shift_;
  const GstClockTimeDiff late = now - start;
  if (shift_ > 0 && -late > GstClockTimeDiff(latency) + kAheadSlack) {
    shift_ = std::max<GstClockTimeDiff>(0, shift_ + late);
    stretchFrom_ = -1;
  } else {
    if (stretchFrom_ < 0) {
      stretchFrom_ = now;
      leastLate_ = late;
    }
    leastLate_ = std::min(leastLate_, late);
    if (now - stretchFrom_ >= kLateStretch) {
      if (leastLate_ > GstClockTimeDiff(latency)) shift_ += leastLate_;
      stretchFrom_ = -1;
    }
  }
  if (shift_ == 0) return;
  buffer = gst_buffer_make_writable(buffer);
  GST_BUFFER_PTS(buffer) += GstClockTime(shift_);
  GST_PAD_PROBE_INFO_DATA(probe) = buffer;
}

void ReceiveChain::requestKeyframe() {
  gst_pad_send_event(sourcePad_, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
}

GstPadProbeReturn ReceiveChain::onFrame(GstPad*, GstPadProbeInfo* probe, gpointer data) {
  const CallbackVisit visit(data);
  auto* chain = static_cast<ReceiveChain*>(data);
  if (!chain->cryptor_)
    return chain->media_->enabled && chain->media_->admitted ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
  // A keyframe asked for can be lost on the way or refused by the SFU as too soon: while no
  // picture decodes, the request goes again each second.
  if (chain->info_.kind == TrackKind::video) {
    const qint64 now = steadyMs();
    if (now - chain->lastPicture_.load() > kKeyframeRetryMs && now - chain->lastRequest_.load() > kKeyframeRetryMs) {
      chain->lastRequest_ = now;
      chain->requestKeyframe();
    }
  }
  // The frame opens where it lies: the depayloader's buffer made ours (a copy only when its memory
  // is shared), the trailer cut off after.
  GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(probe));
  GST_PAD_PROBE_INFO_DATA(probe) = buffer;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READWRITE)) return GST_PAD_PROBE_DROP;
  const QByteArray sealed = chain->seams_->receivedFrame
                                ? QByteArray(reinterpret_cast<const char*>(map.data), qsizetype(map.size))
                                : QByteArray();
  const FrameCryptor::Outcome opened = chain->cryptor_->decryptInPlace(map.data, map.size);
  chain->media_->cryptorState = opened.state;
  const std::size_t payloadSize = opened.done ? map.size - frame_format::trailerSize : 0;
  if (chain->seams_->receivedFrame) {
    const QByteArray payload =
        opened.done ? QByteArray(reinterpret_cast<const char*>(map.data), qsizetype(payloadSize)) : QByteArray();
    chain->seams_->receivedFrame(chain->info_.trackSid, sealed, opened.done ? &payload : nullptr, opened.state);
  }
  gst_buffer_unmap(buffer, &map);
  const bool again = chain->media_->reannounce.exchange(false);
  if ((opened.stateChanged || again) && chain->callbacks_.cryptorChanged)
    chain->callbacks_.cryptorChanged(opened.state);
  if (!opened.done || !chain->media_->enabled || !chain->media_->admitted) return GST_PAD_PROBE_DROP;
  gst_buffer_resize(buffer, 0, gssize(payloadSize));
  return GST_PAD_PROBE_OK;
}

GstFlowReturn ReceiveChain::onDecodedVideo(GstElement* sink, gpointer data) {
  const CallbackVisit visit(data);
  auto* chain = static_cast<ReceiveChain*>(data);
  GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
  if (!sample) return GST_FLOW_EOS;
  const GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
  int width = 0;
  int height = 0;
  gst_structure_get_int(caps, "width", &width);
  gst_structure_get_int(caps, "height", &height);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  if (width > 0 && height > 0 && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    const QImage view(map.data, width, height, width * 4, QImage::Format_RGB32);
    {
      const std::lock_guard lock(chain->media_->frameMutex);
      chain->media_->latestFrame = view.copy();
    }
    gst_buffer_unmap(buffer, &map);
    ++chain->media_->frames;
    chain->lastPicture_ = steadyMs();
    if (chain->seams_->decodedVideo) chain->seams_->decodedVideo(chain->info_.trackSid, width, height);
    if ((width != chain->lastWidth_ || height != chain->lastHeight_) && chain->callbacks_.frameSizeChanged) {
      chain->callbacks_.frameSizeChanged(width, height);
    }
    chain->lastWidth_ = width;
    chain->lastHeight_ = height;
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

}  // namespace ravok::callmedia
