// callmedia_bench: what the engine costs per stream next to the bare codec pipeline, and how long
// a frame takes from the sender's cryptor to the receiver's through the loopback SFU.
//
// The SFU runs in a child process (this program with --sfu), so the CPU time measured here is the
// two client cores' alone: one sends, the other receives, as in a call between two machines. The
// bare pipelines encode and decode the same source in one pipeline. Run by hand; not a test.
//
// For timing whole processes from outside (/usr/bin/time, or a pairwise runner), three modes run
// one thing for SECONDS and exit:
//   --sfu                                    serve the SFU; prints its URL and the rooms' tokens
//   --audio-call SECONDS URL TOKEN TOKEN     two client cores through that SFU, one sending a tone
//   --bare-webrtc-audio SECONDS [BITRATE]    the same tone as Opus through a bare pair of webrtcbins
//                                            (rtpopuspay, no cryptor, no capture or playback chain)
//   --bare-opus SECONDS                      the tone through opusenc ! opusdec alone
// The bare pipelines encode at the call's own bit rate (BITRATE in bits per second instead).

#include <gst/gst.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>
#include <time.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "call_client.h"
#include "core/callmedia/gst_tracks.h"
#include "dev_service.h"
#include "sfu.h"
#include "support/task_helpers.h"

namespace ravok::callmedia::test {
namespace {

using ravok::test::sleepUntil;

constexpr int kMeasureMs = 6000;
// What a published microphone is encoded at: the anchors' Opus is the call's.
const int kCallBitrate = calls::media::AudioPublishOptions{}.maxBitrate;
const QStringList kRooms{"call:bench-idle", "call:bench-audio", "call:bench-video"};

double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void pause(int ms) {
  sleepUntil([] { return false; }, ms);
}

// The process's CPU use over `ms`, in cores.
double cpuOver(int ms) {
  const double start = cpuSeconds();
  const auto wall = std::chrono::steady_clock::now();
  pause(ms);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
  return (cpuSeconds() - start) / seconds;
}

// The tone as the call's microphone gives it, encoded as the call encodes it, then `rest`.
QByteArray toneThroughOpus(const char* rest, int bitrate = kCallBitrate) {
  return QByteArrayLiteral(
             "audiotestsrc is-live=true freq=440 volume=0.3 samplesperbuffer=480 ! "
             "audio/x-raw,format=S16LE,rate=48000,channels=1 ! opusenc frame-size=20 audio-type=voice bitrate=") +
         QByteArray::number(bitrate) + " ! " + rest;
}

double bare(const char* description) {
  GstElement* pipeline = gst_parse_launch(description, nullptr);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  pause(1000);
  const double cores = cpuOver(kMeasureMs);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return cores;
}

int serveSfu() {
  devservice::DevServiceOptions options;
  options.port = 0;
  devservice::DevService service(options);
  if (!service.start()) return 1;
  const qint64 expires = QDateTime::currentMSecsSinceEpoch() + 3600 * 1000;
  std::cout << "ws://127.0.0.1:" << service.port();
  for (const QString& room : kRooms) {
    for (const char* who : {"alice:1", "bob:1"}) {
      std::cout << ' ' << service.sfu()->signToken(QString::fromLatin1(who), room, expires).toStdString();
    }
  }
  std::cout << std::endl;
  return QCoreApplication::exec();
}

struct Latencies {
  QMutex mutex;
  QHash<QByteArray, std::chrono::steady_clock::time_point> sent;
  std::vector<double> ms;
};

QByteArray digest(const QByteArray& frame) { return QCryptographicHash::hash(frame, QCryptographicHash::Sha1); }

void printLatency(const char* what, Latencies& latencies) {
  const QMutexLocker lock(&latencies.mutex);
  std::vector<double>& ms = latencies.ms;
  if (ms.empty()) {
    std::cout << what << ": no frame arrived\n";
    return;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%s: cryptor to cryptor through the SFU p50 %.2f ms, p90 %.2f ms, p99 %.2f ms (%zu frames)\n", what,
              ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms[ms.size() * 99 / 100], ms.size());
}

// A tone as Opus from one webrtcbin to another in one pipeline, offer and answer handed straight
// across: what webrtcbin's RTP, SRTP and ICE cost without anything of ours on the media path.
int bareWebrtcAudio(int seconds, int bitrate) {
  gst_init(nullptr, nullptr);
  GstElement* pipeline = gst_parse_launch(
      toneThroughOpus("rtpopuspay pt=111 ! application/x-rtp,media=audio,encoding-name=OPUS,payload=111,"
                      "clock-rate=48000 ! webrtcbin name=sender bundle-policy=max-bundle "
                      "webrtcbin name=receiver bundle-policy=max-bundle",
                      bitrate)
          .constData(),
      nullptr);
  if (!pipeline) return 1;
  GstElement* sender = gst_bin_get_by_name(GST_BIN(pipeline), "sender");
  GstElement* receiver = gst_bin_get_by_name(GST_BIN(pipeline), "receiver");
  for (GstElement* bin : {sender, receiver}) {
    GstWebRTCICE* ice = nullptr;
    g_object_get(bin, "ice-agent", &ice, nullptr);
    gboolean added = FALSE;
    g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &added);
    // Nor does it ask the network's router for port mappings, as no peer of ours does.
    GObject* agent = nullptr;
    g_object_get(ice, "agent", &agent, nullptr);
    if (agent) {
      g_object_set(agent, "upnp", FALSE, nullptr);
      g_object_unref(agent);
    }
    gst_object_unref(ice);
  }
  g_signal_connect(sender, "on-ice-candidate", G_CALLBACK(+[](GstElement*, guint mline, gchar* c, gpointer other) {
                     g_signal_emit_by_name(static_cast<GstElement*>(other), "add-ice-candidate", mline, c);
                   }),
                   receiver);
  g_signal_connect(receiver, "on-ice-candidate", G_CALLBACK(+[](GstElement*, guint mline, gchar* c, gpointer other) {
                     g_signal_emit_by_name(static_cast<GstElement*>(other), "add-ice-candidate", mline, c);
                   }),
                   sender);
  g_signal_connect(receiver, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer data) {
                     if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
                     GstElement* bin = gst_parse_bin_from_description(
                         "rtpopusdepay ! opusdec ! audioconvert ! fakesink sync=true async=false", TRUE, nullptr);
                     gst_bin_add(GST_BIN(data), bin);
                     gst_element_sync_state_with_parent(bin);
                     GstPad* sink = gst_element_get_static_pad(bin, "sink");
                     gst_pad_link(pad, sink);
                     gst_object_unref(sink);
                   }),
                   pipeline);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  // Offer, then answer, each set on both sides (blocking on webrtcbin's promises).
  const auto describe = [](GstElement* bin, const char* signal, const char* field) {
    GstPromise* promise = gst_promise_new();
    g_signal_emit_by_name(bin, signal, nullptr, promise);
    gst_promise_wait(promise);
    GstWebRTCSessionDescription* description = nullptr;
    gst_structure_get(gst_promise_get_reply(promise), field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description,
                      nullptr);
    gst_promise_unref(promise);
    return description;
  };
  const auto set = [](GstElement* bin, const char* signal, GstWebRTCSessionDescription* description) {
    GstPromise* promise = gst_promise_new();
    g_signal_emit_by_name(bin, signal, description, promise);
    gst_promise_wait(promise);
    gst_promise_unref(promise);
  };
  GstWebRTCSessionDescription* offer = describe(sender, "create-offer", "offer");
  set(sender, "set-local-description", offer);
  set(receiver, "set-remote-description", offer);
  GstWebRTCSessionDescription* answer = describe(receiver, "create-answer", "answer");
  set(receiver, "set-local-description", answer);
  set(sender, "set-remote-description", answer);
  gst_webrtc_session_description_free(offer);
  gst_webrtc_session_description_free(answer);
  pause(seconds * 1000);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sender);
  gst_object_unref(receiver);
  gst_object_unref(pipeline);
  return 0;
}

int bareOpus(int seconds) {
  gst_init(nullptr, nullptr);
  GstElement* pipeline =
      gst_parse_launch(toneThroughOpus("opusdec ! audioconvert ! fakesink sync=true").constData(), nullptr);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  pause(seconds * 1000);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return 0;
}

// Two client cores through a running SFU (see --sfu): alice sends a tone, bob hears it.
int audioCall(int seconds, const QString& url, const QString& aliceToken, const QString& bobToken) {
  CallClient alice(QStringLiteral("alice:1"), 440.0, false, false);
  CallClient bob(QStringLiteral("bob:1"), 440.0, false, false);
  for (CallClient* client : {&alice, &bob}) {
    client->keys->setKey("alice:1", 0, QByteArray(32, 'a'));
    client->keys->setKey("bob:1", 0, QByteArray(32, 'b'));
  }
  alice.join(url, aliceToken);
  bob.join(url, bobToken);
  alice.publishTone();
  pause(seconds * 1000);
  // Buffers played of alice's track: 100 a second.
  quint64 played = 0;
  for (const auto& participant : bob.room->remoteParticipants()) {
    for (const auto& publication : participant->publications()) {
      if (const auto track = std::dynamic_pointer_cast<GstRemoteTrack>(publication->track())) {
        played += track->media()->frames.load();
      }
    }
  }
  const bool heard = played > quint64(seconds) * 40;
  alice.leave();
  bob.leave();
  if (!heard) std::cerr << "bob heard nothing\n";
  return heard ? 0 : 2;
}

int run() {
  gst_init(nullptr, nullptr);
  const double bareAudio = bare(toneThroughOpus("opusdec ! audioconvert ! fakesink sync=true").constData());
  const double bareVideo = bare(
      "videotestsrc is-live=true pattern=18 ! video/x-raw,width=640,height=360,framerate=30/1 ! videoconvert ! "
      "video/x-raw,format=I420 ! vp8enc deadline=1 cpu-used=8 lag-in-frames=0 threads=2 error-resilient=1 "
      "end-usage=cbr target-bitrate=800000 keyframe-mode=disabled ! vp8dec ! videoconvert ! "
      "video/x-raw,format=BGRx ! fakesink sync=true");

  QProcess sfu;
  sfu.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  sfu.start(QCoreApplication::applicationFilePath(), {"--sfu"});
  if (!sleepUntil([&] { return sfu.canReadLine(); }, 10000)) {
    std::cerr << "the SFU did not start\n";
    return 1;
  }
  const QStringList line = QString::fromUtf8(sfu.readLine()).trimmed().split(' ');
  const QString url = line.value(0);

  // One room per measurement: two clients joined, `publish` on the first.
  const auto measure = [&](int room, const std::function<void(CallClient&)>& publish,
                           const std::function<bool(CallClient&)>& flowing, Latencies* latencies,
                           bool encrypted = true) {
    CallClient alice(QStringLiteral("alice:1"));
    CallClient bob(QStringLiteral("bob:1"));
    for (CallClient* client : {&alice, &bob}) {
      client->keys->setKey("alice:1", 0, QByteArray(32, 'a'));
      client->keys->setKey("bob:1", 0, QByteArray(32, 'b'));
      if (!encrypted) client->keys = nullptr;
    }
    if (latencies) {
      alice.onEncoded = [latencies](const QByteArray& frame) {
        const QMutexLocker lock(&latencies->mutex);
        latencies->sent.insert(digest(frame), std::chrono::steady_clock::now());
      };
      bob.onOpened = [latencies](const QByteArray& frame) {
        const auto now = std::chrono::steady_clock::now();
        const QMutexLocker lock(&latencies->mutex);
        const auto found = latencies->sent.find(digest(frame));
        if (found == latencies->sent.end()) return;
        latencies->ms.push_back(std::chrono::duration<double, std::milli>(now - *found).count());
        latencies->sent.erase(found);
      };
    }
    alice.join(url, line.value(1 + 2 * room));
    bob.join(url, line.value(2 + 2 * room));
    if (publish) publish(alice);
    if (flowing && !sleepUntil([&] { return flowing(bob); }, 15000)) std::cerr << "nothing flowed\n";
    pause(1000);
    if (latencies) {
      const QMutexLocker lock(&latencies->mutex);
      latencies->ms.clear();
    }
    const double cores = cpuOver(kMeasureMs);
    alice.leave();
    bob.leave();
    return cores;
  };

  const double idle = measure(0, nullptr, nullptr, nullptr);
  Latencies audioLatency;
  const double audio = measure(
      1, [](CallClient& c) { c.publishTone(); }, [](CallClient& c) { return c.audioFrom("alice:1").size() > 48000; },
      &audioLatency);
  Latencies videoLatency;
  const double video = measure(
      2, [](CallClient& c) { c.publishCamera(640, 360, 30); },
      [](CallClient& c) { return c.videoFramesFrom("alice:1") > 30; }, &videoLatency);
  const double plainAudio = measure(
      1, [](CallClient& c) { c.publishTone(); }, [](CallClient& c) { return c.audioFrom("alice:1").size() > 48000; },
      nullptr, false);
  const double plainVideo = measure(
      2, [](CallClient& c) { c.publishCamera(640, 360, 30); },
      [](CallClient& c) { return c.videoFramesFrom("alice:1") > 30; }, nullptr, false);
  sfu.kill();
  sfu.waitForFinished(3000);

  std::printf("two joined clients, nothing published: %.1f%% of a core\n", idle * 100);
  std::printf(
      "audio (Opus 20 ms), send and receive: %.1f%% (%.1f%% beyond idle); bare encode and decode %.1f%%: "
      "%.2f× (%.2f× beyond idle)\n",
      audio * 100, (audio - idle) * 100, bareAudio * 100, audio / bareAudio, (audio - idle) / bareAudio);
  std::printf(
      "video (VP8 640×360 at 30), send and receive: %.1f%% (%.1f%% beyond idle); bare encode and decode "
      "%.1f%%: %.2f× (%.2f× beyond idle)\n",
      video * 100, (video - idle) * 100, bareVideo * 100, video / bareVideo, (video - idle) / bareVideo);
  std::printf("without frame encryption: audio %.1f%%, video %.1f%% (the cryptor costs %.2f× and %.2f×)\n",
              plainAudio * 100, plainVideo * 100, audio / plainAudio, video / plainVideo);
  printLatency("audio", audioLatency);
  printLatency("video", videoLatency);
  return 0;
}

}  // namespace
}  // namespace ravok::callmedia::test

int main(int argc, char* argv[]) {
  // Its peers, and those of the SFU it may start, keep to loopback as the tests' do.
  qputenv("RAVOK_ICE_LOOPBACK_ONLY", "1");
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  using namespace ravok::callmedia::test;
  if (args.contains(QStringLiteral("--sfu"))) return serveSfu();
  const int seconds = args.value(2).toInt();
  if (args.value(1) == QLatin1String("--bare-webrtc-audio"))
    return bareWebrtcAudio(seconds, args.size() > 3 ? args.value(3).toInt() : kCallBitrate);
  if (args.value(1) == QLatin1String("--bare-opus")) return bareOpus(seconds);
  if (args.value(1) == QLatin1String("--audio-call"))
    return audioCall(seconds, args.value(3), args.value(4), args.value(5));
  return run();
}
