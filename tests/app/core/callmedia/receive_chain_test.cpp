// Receiving chains fed by hand, as webrtcbin feeds them. A video track's: RTP packets of our own
// packetizer on its pad, and the jitter buffer's "GstRTPPacketLost" events between them; a share's
// VP9 goes through the chain with losses inside and between its frames without one GStreamer
// critical. An audio track's: a tone's Opus packets into a playback that plays as the room's does.

#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/callmedia/gst_support.h"
#include "core/callmedia/receive_chain.h"
#include "core/callmedia/rtp_packetizer.h"
#include "core/callmedia/thread_handoff.h"
#include "core/callmedia/voice_playback.h"
#include "support/task_helpers.h"

namespace ravok::callmedia {
namespace {

using calls::media::FrameCodec;
using calls::media::TrackKind;

constexpr std::uint8_t kPayloadType = 98;

// Counts the criticals that GStreamer and GLib log while it lives.
class Criticals {
 public:
  Criticals() {
    for (const char* domain : {"GStreamer", "GLib-GObject", "GLib"}) {
      handlers_.push_back({domain, g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                                                     &Criticals::count, this)});
    }
  }
  ~Criticals() {
    for (const auto& [domain, id] : handlers_) g_log_remove_handler(domain, id);
  }
  int seen() const { return seen_; }
  const std::string& last() const { return last_; }

 private:
  static void count(const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
    auto* self = static_cast<Criticals*>(data);
    ++self->seen_;
    self->last_ = message ? message : "";
  }
  std::vector<std::pair<const char*, guint>> handlers_;
  std::atomic<int> seen_{0};
  std::string last_;
};

GstEvent* packetLost(std::uint16_t sequence, std::uint32_t rtpTime) {
  const guint64 at = gst_util_uint64_scale(rtpTime, GST_SECOND, 90000);
  return gst_event_new_custom(
      GST_EVENT_CUSTOM_DOWNSTREAM,
      gst_structure_new("GstRTPPacketLost", "seqnum", G_TYPE_UINT, guint(sequence), "timestamp", G_TYPE_UINT64, at,
                        "duration", G_TYPE_UINT64, guint64(GST_MSECOND * 33), "retry", G_TYPE_UINT, 0u, nullptr));
}

class ReceiveChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureGstreamer();
    for (const char* factory : {"rtpvp9depay", "vp9dec"}) {
      GstElementFactory* found = gst_element_factory_find(factory);
      if (!found) GTEST_SKIP() << "no " << factory;
      gst_object_unref(found);
    }
    pipeline = gst_pipeline_new(nullptr);
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    pad = gst_pad_new("src", GST_PAD_SRC);
    gst_pad_set_active(pad, TRUE);
  }
  void TearDown() override {
    chain.reset();
    if (pipeline) {
      gst_element_set_state(pipeline, GST_STATE_NULL);
      gst_object_unref(pipeline);
    }
    if (pad) gst_object_unref(pad);
  }
  void makeChain() {
    ReceiveInfo info;
    info.trackSid = QStringLiteral("TR_share");
    info.identity = QStringLiteral("ayse:1");
    info.kind = TrackKind::video;
    info.codec = FrameCodec::other;
    info.vp9 = true;
    chain = std::make_unique<ReceiveChain>(pipeline, pad, info, nullptr, media, nullptr,
                                           std::make_shared<const EngineSeams>(), ReceiveCallbacks{});
    gst_pad_push_event(pad, gst_event_new_stream_start("share"));
    GstCaps* caps =
        gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "video", "clock-rate", G_TYPE_INT, 90000,
                            "encoding-name", G_TYPE_STRING, "VP9", "payload", G_TYPE_INT, int(kPayloadType), nullptr);
    gst_pad_push_event(pad, gst_event_new_caps(caps));
    gst_caps_unref(caps);
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    gst_pad_push_event(pad, gst_event_new_segment(&segment));
  }
  void push(const QByteArray& packet, std::uint32_t rtpTime) {
    GstBuffer* buffer = gst_buffer_new_memdup(packet.constData(), gsize(packet.size()));
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(rtpTime, GST_SECOND, 90000);
    gst_pad_push(pad, buffer);
  }
  // A frame's packets as the packetizer makes them, and their first sequence number.
  QList<QByteArray> frame(int size, std::uint32_t rtpTime, bool keyframe) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) bytes[i] = char(i * 13 + 5);
    return packetizer.packetize(
        crypto::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())), rtpTime,
        std::nullopt, keyframe);
  }

  GstElement* pipeline = nullptr;
  GstPad* pad = nullptr;
  std::shared_ptr<ReceivedMedia> media = std::make_shared<ReceivedMedia>();
  std::unique_ptr<ReceiveChain> chain;
  RtpPacketizer packetizer{RtpStream{kPayloadType, 0x5eed, 90000, 0}, RtpPacketizer::Format::vp9, 100};
};

TEST_F(ReceiveChainTest, AShareLosingPacketsInsideAndBetweenItsFramesRaisesNoCritical) {
  makeChain();
  Criticals criticals;
  std::uint16_t sequence = 100;
  std::uint32_t rtpTime = 3000;
  // A keyframe whole, then frames that lose a packet in their middle, and a loss between two.
  for (int n = 0; n < 4; ++n) {
    const QList<QByteArray> packets = frame(3000, rtpTime, n == 0);
    ASSERT_EQ(packets.size(), 3);
    for (int i = 0; i < packets.size(); ++i) {
      if (n > 0 && i == 1) {
        gst_pad_push_event(pad, packetLost(sequence, rtpTime));
      } else {
        push(packets[i], rtpTime);
      }
      ++sequence;
    }
    rtpTime += 3000;
  }
  gst_pad_push_event(pad, packetLost(sequence, rtpTime));
  EXPECT_EQ(criticals.seen(), 0) << criticals.last();
}

// A tone's Opus packets, 20 ms each, as a publisher's payloader makes them, with their caps.
struct OpusPackets {
  std::vector<GstBuffer*> packets;
  CapsRef caps;
  ~OpusPackets() {
    for (GstBuffer* packet : packets) gst_buffer_unref(packet);
  }
};

std::unique_ptr<OpusPackets> opusPackets(int count) {
  auto made = std::make_unique<OpusPackets>();
  GError* error = nullptr;
  GstElement* pipeline =
      gst_parse_launch(QStringLiteral("audiotestsrc num-buffers=%1 samplesperbuffer=960 freq=440 volume=0.3 ! "
                                      "audio/x-raw,format=S16LE,rate=48000,channels=1 ! opusenc ! rtpopuspay pt=111 ! "
                                      "appsink name=out sync=false")
                           .arg(count)
                           .toUtf8()
                           .constData(),
                       &error);
  if (error) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return made;
  }
  GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(out))) {
    if (!made->caps) made->caps.reset(gst_caps_ref(gst_sample_get_caps(sample)));
    made->packets.push_back(gst_buffer_ref(gst_sample_get_buffer(sample)));
    gst_sample_unref(sample);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(out);
  gst_object_unref(pipeline);
  return made;
}

// The room's playback in small: the voices into the output, straight while there is one and
// through a mixer that runs on the clock by itself from the second on; what is played is counted
// where the speaker would be. Like an audio device, the output drops what comes later than its
// time to play.
class ReceivedSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureGstreamer();
    for (const char* factory : {"opusenc", "rtpopuspay", "rtpopusdepay", "opusdec", "audiomixer"}) {
      GstElementFactory* found = gst_element_factory_find(factory);
      if (!found) GTEST_SKIP() << "no " << factory;
      gst_object_unref(found);
    }
    pipeline = gst_pipeline_new(nullptr);
    mixer = gst_element_factory_make_full("audiomixer", "force-live", TRUE, nullptr);
    gst_util_set_object_arg(G_OBJECT(mixer), "start-time-selection", "first");
    addHeld(pipeline, mixer);
    head = element("capsfilter");
    const CapsRef raw(gst_caps_from_string("audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1"));
    g_object_set(head, "caps", raw.get(), nullptr);
    out = element("appsink");
    // Playing at once, as the room's output does (which starts into a playing pipeline).
    g_object_set(out, "sync", TRUE, "async", FALSE, "emit-signals", TRUE, "max-lateness", gint64(20 * GST_MSECOND),
                 nullptr);
    g_signal_connect(out, "new-sample", G_CALLBACK(&ReceivedSoundTest::onPlayed), &heard);
    gst_bin_add_many(GST_BIN(pipeline), head, out, nullptr);
    linkChain({head, out});
    voices = std::make_unique<VoicePlayback>(mixer, head, out);
    // The sink's thread sees what it counts into whole, and the test what it counted once it stopped.
    handOff(&heard);
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    pad = livePad();
    sound = opusPackets(150);
    ASSERT_GE(sound->packets.size(), 150u);
  }
  void TearDown() override {
    if (pipeline) gst_element_set_state(pipeline, GST_STATE_NULL);
    takeOver(&heard);
    chains.clear();
    voices.reset();
    if (pipeline) gst_object_unref(pipeline);
    for (GstPad* p : pads) gst_object_unref(p);
  }
  // Live, as webrtcbin is, with its jitter buffer's latency: the playback waits that long for it.
  GstPad* livePad() {
    GstPad* made = gst_pad_new("src", GST_PAD_SRC);
    gst_pad_set_query_function(made, [](GstPad* pad, GstObject* parent, GstQuery* query) -> gboolean {
      if (GST_QUERY_TYPE(query) != GST_QUERY_LATENCY) return gst_pad_query_default(pad, parent, query);
      gst_query_set_latency(query, TRUE, 100 * GST_MSECOND, GST_CLOCK_TIME_NONE);
      return TRUE;
    });
    gst_pad_set_active(made, TRUE);
    pads.push_back(made);
    return made;
  }
  // A voice's chain on `from`, its stream begun (its events wait while the voice is held back).
  ReceiveChain& makeChain(GstPad* from) {
    ReceiveChain& made = addChain(from);
    begin(from);
    return made;
  }
  // A voice's chain on `from`, as webrtcbin's new pad gets one.
  ReceiveChain& addChain(GstPad* from) {
    ReceiveInfo info;
    info.trackSid = QStringLiteral("TR_voice%1").arg(chains.size());
    info.identity = QStringLiteral("ayse:1");
    info.kind = TrackKind::audio;
    ReceiveChain* made;
    {
      const std::lock_guard lock(chainsMutex);
      chains.push_back(std::make_unique<ReceiveChain>(pipeline, from, info, nullptr, std::make_shared<ReceivedMedia>(),
                                                      voices.get(), std::make_shared<const EngineSeams>(),
                                                      ReceiveCallbacks{}));
      made = chains.back().get();
    }
    return *made;
  }
  // The RTP stream's events on `from`.
  void begin(GstPad* from) {
    gst_pad_push_event(from, gst_event_new_stream_start("voice"));
    gst_pad_push_event(from, gst_event_new_caps(sound->caps.get()));
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    gst_pad_push_event(from, gst_event_new_segment(&segment));
    // As the room does on the chain's latency message: the playback counts the new input's latency.
    gst_bin_recalculate_latency(GST_BIN(pipeline));
  }
  GstClockTime runningNow() const {
    GstClock* clock = gst_element_get_clock(pipeline);
    const GstClockTime now = gst_clock_get_time(clock) - gst_element_get_base_time(pipeline);
    gst_object_unref(clock);
    return now;
  }
  // Packet after packet on `to` as they would arrive, each at the time its sound begins, stamped
  // `behind` earlier than that (once the pipeline has run for longer); from the `stallAt`th on,
  // none comes for `stall`, then those held back come at once. `sent` counts them. The running
  // time where the last one ends.
  GstClockTime stream(GstPad* to, GstClockTime behind, std::size_t stallAt = 0, GstClockTime stall = 0,
                      std::atomic<int>* sent = nullptr) {
    const GstClockTime start = std::max(runningNow(), behind + 20 * GST_MSECOND);
    GstClockTime stamp = 0;
    for (std::size_t i = 0; i < sound->packets.size(); ++i) {
      stamp = start + i * 20 * GST_MSECOND;
      const GstClockTime at =
          stall && i >= stallAt ? std::max(stamp, start + stallAt * 20 * GST_MSECOND + stall) : stamp;
      while (runningNow() < at) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      GstBuffer* packet = gst_buffer_copy(sound->packets[i]);
      GST_BUFFER_PTS(packet) = stamp - behind;
      GST_BUFFER_DTS(packet) = GST_CLOCK_TIME_NONE;
      gst_pad_push(to, packet);
      if (sent) ++*sent;
    }
    return stamp + 20 * GST_MSECOND - behind;
  }
  struct Heard {
    std::atomic<int> loud{0};                // samples played louder than 1000 of 32768
    std::atomic<GstClockTime> loudUntil{0};  // the running time where the last of them ends
  };
  static GstFlowReturn onPlayed(GstElement* sink, gpointer data) {
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!sample) return GST_FLOW_EOS;
    const CallbackVisit visit(data);
    auto* heard = static_cast<Heard*>(data);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      const auto* samples = reinterpret_cast<const gint16*>(map.data);
      int count = 0;
      for (gsize i = 0; i < map.size / 2; ++i) count += std::abs(int(samples[i])) > 1000 ? 1 : 0;
      heard->loud += count;
      if (count > 0) {
        heard->loudUntil = gst_segment_to_running_time(gst_sample_get_segment(sample), GST_FORMAT_TIME,
                                                       GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer));
      }
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }
  GstState mixerState() const {
    GstState state = GST_STATE_VOID_PENDING;
    gst_element_get_state(mixer, &state, nullptr, 0);
    return state;
  }

  GstElement* pipeline = nullptr;
  GstElement* mixer = nullptr;
  GstElement* head = nullptr;  // the playback's first element, where a voice playing straight goes
  GstElement* out = nullptr;
  std::unique_ptr<VoicePlayback> voices;
  GstPad* pad = nullptr;
  std::vector<GstPad*> pads;
  Heard heard;
  std::unique_ptr<OpusPackets> sound;
  std::mutex chainsMutex;
  std::vector<std::unique_ptr<ReceiveChain>> chains;
};

// A jitter buffer that timed a burst of packets (a stall of the network or of this machine) as one
// moment stays behind the clock from then on, every packet stamped a second before it came: the
// output, or the mixer, which wait only their latency for a late input, would drop every one of
// them for the rest of the call. Such sound plays from when it came, a second late. A stall of
// 600 ms mid-stream, after which the packets held back come at once, properly stamped, leaves the
// timeline where it was: only the head of that burst is late. Three seconds of tone are heard for
// two at least (nine in ten of a tone's samples are louder than the count's floor), and end where
// they should: played straight (one voice) and mixed (beside a voice that says nothing).
TEST_F(ReceivedSoundTest, SoundLaterThanThePlaybackWaitsPlaysFromWhenItCameAndABurstMovesNothing) {
  struct Case {
    bool mixed;
    GstClockTime behind;
    std::size_t stallAt;
    GstClockTime stall;
    GstClockTimeDiff moved;  // how much later the sound ends than it was stamped to
  };
  GstPad* quiet = livePad();
  ReceiveChain* quietVoice = nullptr;
  for (const Case c :
       {Case{false, 0, 0, 0, 0}, Case{false, GST_SECOND, 0, 0, GST_SECOND}, Case{false, 0, 50, 600 * GST_MSECOND, 0},
        Case{true, 0, 0, 0, 0}, Case{true, GST_SECOND, 0, 0, GST_SECOND}, Case{true, 0, 50, 600 * GST_MSECOND, 0}}) {
    SCOPED_TRACE(testing::Message() << (c.mixed ? "mixed" : "straight") << ", behind " << c.behind / GST_MSECOND
                                    << " ms, a stall of " << c.stall / GST_MSECOND << " ms");
    // The voice before is gone; the quiet voice of the mixed cases stays.
    if (!chains.empty() && chains.back().get() != quietVoice) chains.pop_back();
    if (c.mixed && !quietVoice) quietVoice = &makeChain(quiet);
    heard.loud = 0;
    heard.loudUntil = 0;
    makeChain(pad);
    EXPECT_EQ(voices->mixing(), c.mixed);
    const GstClockTime end = stream(pad, c.behind, c.stallAt, c.stall);
    EXPECT_TRUE(ravok::test::waitUntil([&] { return heard.loud.load() >= 2 * 48000 * 9 / 10; }, 5000))
        << "about " << heard.loud.load() / 43 << " ms of sound were played";
    // Its end is out once the output has run past it.
    ravok::test::waitUntil([&] { return runningNow() > end + c.moved + GST_SECOND; }, 5000);
    const GstClockTimeDiff moved = GstClockTimeDiff(heard.loudUntil.load()) - GstClockTimeDiff(end);
    EXPECT_NEAR(double(moved) / GST_MSECOND, double(c.moved) / GST_MSECOND, 150);
  }
}

// One voice plays straight: the mixer never starts (it would cost a thread woken every 10 ms). A
// second voice that comes while the first is playing starts it; the first moves into it between
// two of its buffers and the second, held back till then, plays after it: six seconds of tone,
// nothing of either lost on the way.
TEST_F(ReceivedSoundTest, ASecondVoiceMovesTheFirstIntoTheMixerWhileBothAreHeard) {
  makeChain(pad);
  std::atomic<int> sent{0};
  std::thread first([&] { stream(pad, 0, 0, 0, &sent); });
  ravok::test::waitUntil([&] { return sent.load() >= 50; }, 10000);
  EXPECT_FALSE(voices->mixing());
  EXPECT_EQ(mixerState(), GST_STATE_NULL);
  EXPECT_TRUE(ravok::test::waitUntil([&] { return heard.loud.load() >= 48000 / 2; }, 5000))
      << "the first voice played straight";
  // The second's chain is made, and its stream begun, on a thread of its own, as webrtcbin's is.
  GstPad* second = livePad();
  std::thread other([&] {
    makeChain(second);
    first.join();
    stream(second, 0);
  });
  EXPECT_TRUE(ravok::test::waitUntil([&] { return voices->mixing(); }, 5000));
  other.join();
  EXPECT_TRUE(ravok::test::waitUntil([&] { return heard.loud.load() >= 6 * 48000 * 9 / 10; }, 5000))
      << "about " << heard.loud.load() / 43 << " ms of sound were played";
  EXPECT_EQ(mixerState(), GST_STATE_PLAYING);
}

// A second voice can come while the first is still beginning its stream, its decoder's caps on
// their way to the output: the first moves into the mixer as that event ends, and the mixer's pad
// for it has its caps all the same. Both are heard, six seconds of tone.
TEST_F(ReceivedSoundTest, AVoiceMovedAsItsCapsReachTheOutputKeepsThem) {
  struct Arrival {
    GstPad* second;
    std::function<void()> come;
  };
  Arrival arrival{livePad(), {}};
  arrival.come = [this, &arrival] { addChain(arrival.second); };
  GstPad* headSink = gst_element_get_static_pad(head, "sink");
  handOff(&arrival);
  // On the first voice's streaming thread, as webrtcbin's pad of a second track comes.
  gst_pad_add_probe(
      headSink, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
      [](GstPad*, GstPadProbeInfo* info, gpointer data) {
        if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
        const CallbackVisit visit(data);
        static_cast<Arrival*>(data)->come();
        return GST_PAD_PROBE_REMOVE;
      },
      &arrival, nullptr);
  gst_object_unref(headSink);
  makeChain(pad);
  std::thread first([&] { stream(pad, 0); });
  EXPECT_TRUE(ravok::test::waitUntil([&] { return voices->mixing(); }, 5000));
  std::thread other([&] {
    first.join();
    begin(arrival.second);
    stream(arrival.second, 0);
  });
  other.join();
  takeOver(&arrival);
  EXPECT_TRUE(ravok::test::waitUntil([&] { return heard.loud.load() >= 6 * 48000 * 9 / 10; }, 5000))
      << "about " << heard.loud.load() / 43 << " ms of sound were played";
}

}  // namespace
}  // namespace ravok::callmedia
