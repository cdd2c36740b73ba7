// The engine on real PulseAudio devices, in a daemon of the test's own: a tone played into a null
// sink stands for the microphone (its monitor is the source), passes webrtcdsp and the capture
// hook's processor, crosses the loopback SFU and is recorded from the receiver's speaker (another
// null sink's monitor).

#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>
#include <algorithm>

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <iostream>

#include "call_client.h"
#include "capture_hook.h"
#include "service_fixture.h"
#include "support/task_helpers.h"

extern "C" ravok_noise_suppression::AudioStack* RavokAudioStackSharedInstance();

namespace ravok::callmedia::test {
namespace {

using ravok::test::await;
using ravok::test::waitUntil;

constexpr double kFedVolume = 0.25;  // of full scale

// A PulseAudio daemon with two null sinks, "feed" and "speaker", on a socket of its own.
class PulseDaemon {
 public:
  bool start() {
    if (!dir_.isValid()) return false;
    const QString socket = dir_.filePath("native");
    QFile script(dir_.filePath("default.pa"));
    if (!script.open(QIODevice::WriteOnly)) return false;
    script.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                                "load-module module-null-sink sink_name=feed rate=48000 channels=1\n"
                                "load-module module-null-sink sink_name=speaker rate=48000 channels=1\n")
                     .arg(socket)
                     .toUtf8());
    script.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", dir_.path());
    environment.insert("XDG_RUNTIME_DIR", dir_.path());
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start("pulseaudio", {"-n", "-F", script.fileName(), "--daemonize=no", "--exit-idle-time=-1",
                                  "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr", "--log-level=1"});
    if (!process_.waitForStarted(5000)) return false;
    if (!waitUntil([&] { return QFile::exists(socket); }, 10000)) return false;
    qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    return true;
  }
  ~PulseDaemon() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(3000)) process_.kill();
    process_.waitForFinished(3000);
  }

 private:
  QTemporaryDir dir_;
  QProcess process_;
};

// Plays a tone into a sink, or records a source, in a pipeline of the test's own.
class PulsePipeline {
 public:
  static std::unique_ptr<PulsePipeline> playTone(const char* sink, double volume) {
    return std::make_unique<PulsePipeline>(QStringLiteral("audiotestsrc is-live=true freq=440 volume=%1 ! "
                                                          "audio/x-raw,format=S16LE,rate=48000,channels=1 ! "
                                                          "pulsesink device=%2")
                                               .arg(volume)
                                               .arg(QLatin1String(sink)));
  }
  static std::unique_ptr<PulsePipeline> record(const char* source) {
    return std::make_unique<PulsePipeline>(
        QStringLiteral("pulsesrc device=%1 ! audioconvert ! audioresample ! "
                       "audio/x-raw,format=S16LE,rate=48000,channels=1 ! appsink name=out emit-signals=true sync=false")
            .arg(QLatin1String(source)));
  }

  explicit PulsePipeline(const QString& description) {
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
    }
    if (GstElement* out = pipeline_ ? gst_bin_get_by_name(GST_BIN(pipeline_), "out") : nullptr) {
      g_signal_connect(out, "new-sample", G_CALLBACK(&PulsePipeline::onSample), this);
      gst_object_unref(out);
    }
    if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_PLAYING);
  }
  ~PulsePipeline() {
    if (!pipeline_) return;
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
  }

  QVector<qint16> samples() const {
    const QMutexLocker lock(&mutex_);
    return samples_;
  }

 private:
  static GstFlowReturn onSample(GstElement* sink, gpointer data) {
    auto* self = static_cast<PulsePipeline*>(data);
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!sample) return GST_FLOW_EOS;
    GstMapInfo map;
    if (gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ)) {
      const QMutexLocker lock(&self->mutex_);
      const auto* begin = reinterpret_cast<const qint16*>(map.data);
      self->samples_.append(QVector<qint16>(begin, begin + map.size / 2));
      gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }

  GstElement* pipeline_ = nullptr;
  mutable QMutex mutex_;
  QVector<qint16> samples_;
};

// The test's processor behind the capture hook: it halves every sample.
class Halver final : public ravok_noise_suppression::CapturePostProcessor {
 public:
  void Initialize(int, int) override {}
  void Process(int, int samplesPerChannel, int channels, float* samples) override {
    for (int i = 0; i < samplesPerChannel * channels; ++i) samples[i] *= 0.5f;
  }
  void SetRuntimeSetting(int) override {}
  void OnStreamEnd() override {}
};

class PulseAudioTest : public devservice::test::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    if (!daemon.start()) GTEST_SKIP() << "no PulseAudio daemon could be started";
  }
  PulseDaemon daemon;
};

TEST_F(PulseAudioTest, AFedToneIsProcessedSentAndPlayedAtHalfAmplitude) {
  const devservice::test::Account alice = signUp("alice@example.com", "alice");
  const devservice::test::Account bob = signUp("bob@example.com", "bob");
  const QString conversation = direct(alice, bob);
  const auto identityOf = [](const devservice::test::Account& a) {
    return a.userId + ':' + QString::number(a.deviceId);
  };
  CallClient sender(identityOf(alice), 440.0, true);
  CallClient receiver(identityOf(bob), 440.0, true);
  for (CallClient* client : {&sender, &receiver}) {
    client->keys->setKey(identityOf(alice), 0, QByteArray(32, 'a'));
    client->keys->setKey(identityOf(bob), 0, QByteArray(32, 'b'));
  }

  // The devices come from GStreamer's device monitor.
  QList<media::MediaDevice> devices;
  const auto listed = [&](const QString& id, media::DeviceKind kind) {
    return std::any_of(devices.begin(), devices.end(),
                       [&](const media::MediaDevice& d) { return d.deviceId == id && d.kind == kind; });
  };
  // The daemon loads its sinks after it opened its socket.
  waitUntil(
      [&] {
        devices = await(receiver.engine->listDevices());
        return listed("speaker", media::DeviceKind::audioOutput);
      },
      5000);
  EXPECT_TRUE(listed("feed.monitor", media::DeviceKind::audioInput));
  ASSERT_TRUE(listed("speaker", media::DeviceKind::audioOutput));
  await(receiver.engine->selectAudioOutput({"speaker", "Speaker", media::DeviceKind::audioOutput}));

  Halver halver;
  ravok_noise_suppression::AudioProcessingHandle* processing = RavokAudioStackSharedInstance()->AudioProcessing();
  processing->SetCapturePostProcessor(&halver);
  const auto feed = PulsePipeline::playTone("feed", kFedVolume);
  const auto speaker = PulsePipeline::record("speaker.monitor");

  for (auto [client, account] : {std::pair{&sender, alice}, std::pair{&receiver, bob}}) {
    const devservice::test::Reply token =
        call("POST", "/v1/calls/token", {{"conversation_id", conversation}}, account.access);
    ASSERT_EQ(token.status, 200);
    client->join(token.body.value("livekit_url").toString(), token.body.value("livekit_token").toString());
  }
  // Echo cancellation and the high-pass filter on; noise suppression, which eats a steady tone,
  // and gain control, which would change its level, off.
  media::AudioCaptureOptions capture;
  capture.deviceId = QStringLiteral("feed.monitor");
  capture.noiseSuppression = false;
  capture.autoGainControl = false;
  sender.publishTone(capture);

  // The speaker settles within about a second of the first decoded sound (PulseAudio's buffering
  // and its clock's first corrections); two seconds after four are measured.
  ASSERT_TRUE(waitUntil([&] { return receiver.audioFrom(identityOf(alice)).size() >= 48000; }, 15000));
  const qsizetype from = speaker->samples().size();
  ASSERT_TRUE(waitUntil([&] { return speaker->samples().size() >= from + 4 * 48000; }, 15000));
  processing->SetCapturePostProcessor(nullptr);

  const ToneFit fit = fitTone(speaker->samples(), 440.0, 2.0);
  const double fed = kFedVolume * 32767;
  std::cout << "speaker: amplitude " << fit.amplitude << " of " << fed << " fed (" << fit.amplitude / fed
            << "), worst r " << fit.worstR << '\n';
  // The daemon plays in real time: on a loaded machine it can starve for a moment and leave a gap
  // in one window or two, up to four where ThreadSanitizer makes our side several times slower.
  // The tone must fill the others; a fault of ours spoils every window.
#ifdef RAVOK_TSAN
  constexpr int kStarvedWindows = 4;
#else
  constexpr int kStarvedWindows = 2;
#endif
  const auto clean = std::count_if(fit.rs.begin(), fit.rs.end(), [](double r) { return r > 0.99; });
  EXPECT_GE(clean, fit.windows - kStarvedWindows) << "worst r " << fit.worstR;
  EXPECT_NEAR(fit.amplitude / fed, 0.5, 0.05);
  sender.leave();
  receiver.leave();
}

}  // namespace
}  // namespace ravok::callmedia::test
