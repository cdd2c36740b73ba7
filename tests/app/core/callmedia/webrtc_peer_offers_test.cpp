// How a receiving peer answers an SFU that offers its sections one offer at a time, as a LiveKit
// server does on the subscriber connection: the data channels first, then each track in an offer
// of its own. Two peers in one pipeline, their descriptions handed over by hand; every received
// stream's pad is linked at once to a depayloader of its own codec, as the room links it.

#include <gtest/gtest.h>

#include <QStringList>
#include <mutex>

#include "core/callmedia/gst_support.h"
#include "core/callmedia/sdp_sections.h"
#include "core/callmedia/webrtc_peer.h"
#include "support/task_helpers.h"

namespace ravok::callmedia {
namespace {

using ravok::test::await;

// The port of each media section ("m=video 0 ..." is a section the answer turned down).
QList<int> portsOf(const QString& sdp) {
  QList<int> ports;
  for (const QString& line : sdp.split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1String("m="))) ports.append(line.section(QLatin1Char(' '), 1, 1).toInt());
  }
  return ports;
}

// One track offered: its kind and codec.
struct Track {
  const char* kind;
  const char* codec;
};

// Whether the first offer has the data channels' section alone, before any track.
class WebrtcPeerOffersTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ensureGstreamer();
    pipeline = gst_pipeline_new(nullptr);
    sender = std::make_unique<WebrtcPeer>(pipeline, QStringLiteral("sfu"), QList<calls::media::IceServer>{}, true);
    receiver = std::make_unique<WebrtcPeer>(pipeline, QStringLiteral("client"), QList<calls::media::IceServer>{}, true);
    receiver->setIncomingPad([this](GstPad* pad) {
      // What takes a received stream takes only its own codec, as the room's chains do.
      const CapsRef caps(gst_pad_get_current_caps(pad));
      const GstStructure* structure = caps ? gst_caps_get_structure(caps.get(), 0) : nullptr;
      const QString codec = QString::fromUtf8(structure ? gst_structure_get_string(structure, "encoding-name") : "");
      const char* depayName = codec == QLatin1String("OPUS")  ? "rtpopusdepay"
                              : codec == QLatin1String("VP9") ? "rtpvp9depay"
                                                              : "rtpvp8depay";
      GstElement* depay = element(depayName);
      GstElement* sink = element("fakesink");
      g_object_set(sink, "async", FALSE, nullptr);
      gst_bin_add_many(GST_BIN(pipeline), depay, sink, nullptr);
      gst_element_link(depay, sink);
      gst_element_sync_state_with_parent(sink);
      gst_element_sync_state_with_parent(depay);
      GstPad* depaySink = gst_element_get_static_pad(depay, "sink");
      const GstPadLinkReturn linked = gst_pad_link(pad, depaySink);
      gst_object_unref(depaySink);
      const std::lock_guard lock(mutex);
      received.append(QStringLiteral("%1 %2").arg(codec).arg(int(linked)));
    });
    // Candidates across, by the index of their section.
    QObject::connect(sender.get(), &WebrtcPeer::iceCandidate, receiver.get(),
                     [this](int mline, const QString& candidate) { receiver->addIceCandidate(mline, candidate); });
    QObject::connect(receiver.get(), &WebrtcPeer::iceCandidate, sender.get(),
                     [this](int mline, const QString& candidate) { sender->addIceCandidate(mline, candidate); });
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
  }
  void TearDown() override {
    sender.reset();
    receiver.reset();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }

  void openDataChannels() {
    for (const char* label : {"_reliable", "_lossy"}) {
      GObject* channel = nullptr;
      g_signal_emit_by_name(sender->webrtcbin(), "create-data-channel", label, nullptr, &channel);
      ASSERT_TRUE(channel);
      g_object_unref(channel);
    }
  }
  void addTrack(const Track& track, int index) {
    const quint32 ssrc = 1000 + index;
    const QByteArray codec(track.codec);
    const QString caps =
        codec == "OPUS"
            ? QStringLiteral(
                  "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,"
                  "encoding-params=(string)2,ssrc=(uint)%1")
                  .arg(ssrc)
            : QStringLiteral(
                  "application/x-rtp,media=video,encoding-name=%1,payload=%2,clock-rate=90000,"
                  "ssrc=(uint)%3,rtcp-fb-nack-pli=(boolean)true")
                  .arg(QString::fromUtf8(codec), codec == "VP9" ? QStringLiteral("98") : QStringLiteral("96"))
                  .arg(ssrc);
    const CapsRef made(gst_caps_from_string(caps.toUtf8().constData()));
    GstPad* pad = sender->addSender(made.get());
    // Live media behind it: webrtcbin shows a received stream's pad only once its packets come.
    const QString picture =
        QStringLiteral("videotestsrc is-live=true ! video/x-raw,width=160,height=120,framerate=15/1 ! ");
    const QString source =
        codec == "OPUS"  ? QStringLiteral("audiotestsrc is-live=true ! opusenc ! rtpopuspay pt=111 ssrc=%1").arg(ssrc)
        : codec == "VP9" ? picture + QStringLiteral("vp9enc deadline=1 cpu-used=8 ! rtpvp9pay pt=98 ssrc=%1").arg(ssrc)
                         : picture + QStringLiteral("vp8enc deadline=1 ! rtpvp8pay pt=96 ssrc=%1").arg(ssrc);
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(source.toUtf8().constData(), TRUE, &error);
    ASSERT_TRUE(bin) << (error ? error->message : "");
    gst_bin_add(GST_BIN(pipeline), bin);
    GstPad* out = gst_element_get_static_pad(bin, "src");
    ASSERT_EQ(gst_pad_link(out, pad), GST_PAD_LINK_OK);
    gst_object_unref(out);
    gst_element_sync_state_with_parent(bin);
  }
  // One offer and its answer; returns the answer.
  QString negotiate() {
    const QString offer = await(sender->createOffer());
    await(receiver->setRemoteDescription(calls::media::SdpType::offer, offer));
    const QString answer = await(receiver->createAnswer());
    await(sender->setRemoteDescription(calls::media::SdpType::answer, answer));
    return answer;
  }
  QStringList receivedPads() {
    const std::lock_guard lock(mutex);
    return received;
  }

  GstElement* pipeline = nullptr;
  std::unique_ptr<WebrtcPeer> sender;
  std::unique_ptr<WebrtcPeer> receiver;
  std::mutex mutex;
  QStringList received;  // codec and link result of each received stream's pad, in order
};

// Sound, then a camera, then a share's picture (in another codec of the same kind) and its sound,
// each offered on its own, with the data channels' section first (a LiveKit server's form) or not:
// every section is answered with its own codec and its stream reaches the chain made for it.
TEST_P(WebrtcPeerOffersTest, EachSectionOfferedLaterIsAnsweredWithItsCodecAndReceived) {
  const bool dataChannels = GetParam();
  if (dataChannels) {
    openDataChannels();
    EXPECT_EQ(portsOf(negotiate()).size(), 1);
  }
  const QList<Track> tracks{{"audio", "OPUS"}, {"video", "VP8"}, {"video", "VP9"}, {"audio", "OPUS"}};
  const int first = dataChannels ? 1 : 0;
  QStringList expected;
  for (int i = 0; i < tracks.size(); ++i) {
    SCOPED_TRACE(QStringLiteral("offer %1: %2 in %3").arg(i).arg(tracks[i].kind, tracks[i].codec).toStdString());
    addTrack(tracks[i], i);
    const QString answer = negotiate();
    const QList<SdpSection> sections = sdpSections(answer);
    ASSERT_EQ(sections.size(), first + i + 1) << answer.toStdString();
    for (int j = 0; j <= i; ++j) {
      const SdpSection& section = sections[first + j];
      EXPECT_NE(portsOf(answer)[first + j], 0) << "section " << first + j << " turned down\n" << answer.toStdString();
      EXPECT_EQ(section.kind.toStdString(), tracks[j].kind);
      EXPECT_EQ(section.codec.toStdString(), tracks[j].codec);
      EXPECT_EQ(section.direction.toStdString(), "recvonly");
    }
    expected.append(QString::fromUtf8(tracks[i].codec) + QStringLiteral(" 0"));
    EXPECT_TRUE(ravok::test::waitUntil([&] { return receivedPads().size() >= expected.size(); }, 10000));
    EXPECT_EQ(receivedPads().join(QStringLiteral(", ")).toStdString(),
              expected.join(QStringLiteral(", ")).toStdString());
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, WebrtcPeerOffersTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& form) {
                           return form.param ? "AfterTheDataChannels" : "WithoutDataChannels";
                         });

}  // namespace
}  // namespace ravok::callmedia
