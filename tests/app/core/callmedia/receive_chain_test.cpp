// The receiving chain of a video track fed by hand, as webrtcbin feeds it: RTP packets of our own
// packetizer on its pad, and the jitter buffer's "GstRTPPacketLost" events between them. A share's
// VP9 goes through the chain with losses inside and between its frames without one GStreamer
// critical.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "core/callmedia/gst_support.h"
#include "core/callmedia/receive_chain.h"
#include "core/callmedia/rtp_packetizer.h"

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

}  // namespace
}  // namespace ravok::callmedia
