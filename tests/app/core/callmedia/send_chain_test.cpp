// A sending chain pushes its packets into webrtcbin on the encoder's thread, which is the
// capture's thread too. Until the peer's connection is up webrtcbin would hold that thread inside:
// here two peers negotiate with no candidates across, so ICE and DTLS after it never come up.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "core/callmedia/gst_support.h"
#include "core/callmedia/gst_tracks.h"
#include "core/callmedia/send_chain.h"
#include "core/callmedia/webrtc_peer.h"
#include "support/task_helpers.h"

namespace ravok::callmedia {
namespace {

using namespace calls::media;
using ravok::test::await;
using ravok::test::waitUntil;

// A microphone that never comes up (the network's path is cut, or a loaded machine has not
// finished DTLS yet) still captures: the frames are dropped before webrtcbin, not left to stop the
// capture; and the chain then stops at once (a held thread kept its appsink, and so the whole
// pipeline, from ever stopping: the room's leave never ended).
TEST(SendChainTest, BeforeTheConnectionIsUpTheCaptureGoesOnAndThePipelineStops) {
  ensureGstreamer();
  GstElement* pipeline = gst_pipeline_new(nullptr);
  auto sender = std::make_unique<WebrtcPeer>(pipeline, QStringLiteral("sender"), QList<IceServer>{}, true);
  auto receiver = std::make_unique<WebrtcPeer>(pipeline, QStringLiteral("receiver"), QList<IceServer>{}, true);
  auto seams = std::make_shared<EngineSeams>();
  seams->passesCaptureStack = false;
  seams->microphoneSource = [](const AudioCaptureOptions&) {
    GstElement* tone = element("audiotestsrc");
    g_object_set(tone, "is-live", TRUE, nullptr);
    return tone;
  };
  auto frames = std::make_shared<std::atomic<int>>(0);
  seams->encodedFrame = [frames](const QString&, const QByteArray&) { ++*frames; };
  const AudioCaptureOptions plain{std::nullopt, false, false, false, false, false};
  auto track = std::make_shared<GstLocalTrack>(QStringLiteral("microphone"), TrackKind::audio, TrackSource::microphone,
                                               plain, seams);
  ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  SendSettings settings;
  settings.codec = QStringLiteral("opus");
  settings.stream.payloadType = 111;
  settings.stream.ssrc = 4242;
  settings.stream.clockRate = 48000;
  auto chain = std::make_unique<SendChain>(pipeline, *sender, track, settings, nullptr, seams);

  const QString offer = await(sender->createOffer());
  await(receiver->setRemoteDescription(SdpType::offer, offer));
  await(sender->setRemoteDescription(SdpType::answer, await(receiver->createAnswer())));
  // Negotiated: webrtcbin no longer holds its pad, and takes the packets in.
  ASSERT_TRUE(waitUntil([&] { return !gst_pad_is_blocked(chain->webrtcPad()); }, 10000));
  const int before = frames->load();
  EXPECT_TRUE(waitUntil([&] { return frames->load() >= before + 50; }, 10000))
      << "frames encoded after the negotiation: " << frames->load() - before;
  EXPECT_NE(sender->connectionState(), GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED);

  // Stopped as the room stops it, on a thread of its own.
  auto stopped = std::make_shared<std::promise<void>>();
  std::future<void> done = stopped->get_future();
  std::thread stopper([pipeline, stopped] {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    stopped->set_value();
  });
  const bool stops =
      waitUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000);
  EXPECT_TRUE(stops) << "the pipeline did not stop";
  if (!stops) {
    // Held for good: what it holds stays, and the process ends with it.
    stopper.detach();
    (void)chain.release();
    (void)sender.release();
    (void)receiver.release();
    return;
  }
  stopper.join();
  chain.reset();
  sender.reset();
  receiver.reset();
  gst_object_unref(pipeline);
}

}  // namespace
}  // namespace ravok::callmedia
