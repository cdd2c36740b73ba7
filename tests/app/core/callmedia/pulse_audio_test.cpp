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
#include "pulse_devices.h"
#include "service_fixture.h"
#include "support/task_helpers.h"

extern "C" ravok_noise_suppression::AudioStack* RavokAudioStackSharedInstance();

namespace ravok::callmedia::test {
namespace {

using ravok::test::await;
using ravok::test::waitUntil;

constexpr double kFedVolume = 0.25;  // of full scale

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
  PulseDaemon daemon{{"feed", "speaker"}};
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
