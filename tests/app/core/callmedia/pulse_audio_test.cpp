// The engine on real PulseAudio devices, in a daemon of the test's own: a tone played into a null
// sink stands for the microphone (its monitor is the source), passes webrtcdsp and the capture
// hook's processor, crosses the loopback SFU and is recorded from the receiver's speaker (another
// null sink's monitor). A share's sound carries what another program plays and leaves this
// process's own playback out, with the daemon's set-up untouched.

#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <mutex>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <iostream>

#include "call_client.h"
#include "capture_hook.h"
#include "core/callmedia/share_sound.h"
#include "pulse_devices.h"
#include "service_fixture.h"
#include "spawned_process.h"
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
  // One daemon for the process, started while it has no thread but its own (and kept through
  // repeated runs): its address goes into the environment, which streaming threads read
  // unlocked. "default" names its defaults: the speaker, and the feed's monitor.
  static void SetUpTestSuite() {
    if (daemon) return;
    daemon = std::make_unique<PulseDaemon>(QStringList{"feed", "speaker", "speaker2"}, "speaker", "feed.monitor");
    started = daemon->start();
  }
  void SetUp() override {
    ServiceTest::SetUp();
    if (!started) GTEST_SKIP() << "no PulseAudio daemon could be started";
    alice = signUp("alice@example.com", "alice");
    bob = signUp("bob@example.com", "bob");
    conversation = direct(alice, bob);
    sender = std::make_unique<CallClient>(identityOf(alice), 440.0, true);
    receiver = std::make_unique<CallClient>(identityOf(bob), 440.0, true);
    for (CallClient* client : {sender.get(), receiver.get()}) {
      client->keys->setKey(identityOf(alice), 0, QByteArray(32, 'a'));
      client->keys->setKey(identityOf(bob), 0, QByteArray(32, 'b'));
    }
  }
  void TearDown() override {
    if (sender) sender->leave();
    if (receiver) receiver->leave();
    ServiceTest::TearDown();
  }
  static QString identityOf(const devservice::test::Account& a) { return a.userId + ':' + QString::number(a.deviceId); }
  void joinBoth() {
    for (auto [client, account] : {std::pair{sender.get(), alice}, std::pair{receiver.get(), bob}}) {
      const devservice::test::Reply token =
          call("POST", "/v1/calls/token", {{"conversation_id", conversation}}, account.access);
      ASSERT_EQ(token.status, 200);
      client->join(token.body.value("livekit_url").toString(), token.body.value("livekit_token").toString());
    }
  }
  // Echo cancellation and the high-pass filter on; noise suppression, which eats a steady tone,
  // and gain control, which would change its level, off.
  static media::AudioCaptureOptions plainCapture(const QString& device) {
    media::AudioCaptureOptions capture;
    capture.deviceId = device;
    capture.noiseSuppression = false;
    capture.autoGainControl = false;
    return capture;
  }
  // The speaker settles within about a second of the first decoded sound (PulseAudio's buffering
  // and its clock's first corrections); then `seconds` more are recorded at it.
  void settleAndRecord(const PulsePipeline& speaker, int seconds) {
    ASSERT_TRUE(waitUntil([&] { return receiver->audioCountFrom(identityOf(alice)) >= 48000; }, 15000));
    const qsizetype from = speaker.samples().size();
    ASSERT_TRUE(waitUntil([&] { return speaker.samples().size() >= from + seconds * 48000; }, 15000));
  }

  static inline std::unique_ptr<PulseDaemon> daemon;
  static inline bool started = false;
  devservice::test::Account alice, bob;
  QString conversation;
  std::unique_ptr<CallClient> sender, receiver;
};

TEST_F(PulseAudioTest, AFedToneIsProcessedSentAndPlayedAtHalfAmplitude) {
  // The devices come from GStreamer's device monitor.
  QList<media::MediaDevice> devices;
  const auto listed = [&](const QString& id, media::DeviceKind kind) {
    return std::any_of(devices.begin(), devices.end(),
                       [&](const media::MediaDevice& d) { return d.deviceId == id && d.kind == kind; });
  };
  // The process's first listing starts GStreamer's device providers, at ThreadSanitizer's speed
  // too (over 10 s there on a busy machine).
  devices = await(receiver->engine->listDevices(), 60000);
  EXPECT_TRUE(listed("feed.monitor", media::DeviceKind::audioInput));
  ASSERT_TRUE(listed("speaker", media::DeviceKind::audioOutput));
  await(receiver->engine->selectAudioOutput({"speaker", "Speaker", media::DeviceKind::audioOutput}));

  Halver halver;
  ravok_noise_suppression::AudioProcessingHandle* processing = RavokAudioStackSharedInstance()->AudioProcessing();
  processing->SetCapturePostProcessor(&halver);
  const auto feed = PulsePipeline::playTone("feed", kFedVolume);
  const auto speaker = PulsePipeline::record("speaker.monitor");

  joinBoth();
  sender->publishTone(plainCapture(QStringLiteral("feed.monitor")));
  settleAndRecord(*speaker, 4);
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
}

// "default" is the system's entry, no device of PulseAudio's: it names PulseAudio's defaults (here
// the daemon's). A speaker chosen while the room plays takes its sound at once.
TEST_F(PulseAudioTest, TheSystemsDefaultsArePulseAudiosAndAChosenSpeakerTakesThePlayingSound) {
  await(receiver->engine->selectAudioOutput({"default", "", media::DeviceKind::audioOutput}));
  const auto feed = PulsePipeline::playTone("feed", kFedVolume);
  const auto speaker = PulsePipeline::record("speaker.monitor");
  const auto speaker2 = PulsePipeline::record("speaker2.monitor");
  joinBoth();
  sender->publishTone(plainCapture(QStringLiteral("default")));
  settleAndRecord(*speaker, 1);
  EXPECT_GT(fitTone(speaker->samples(), 440.0, 0.5).amplitude, 1000) << "heard on the default speaker";

  await(receiver->engine->selectAudioOutput({"speaker2", "Speaker 2", media::DeviceKind::audioOutput}));
  const qsizetype from = speaker2->samples().size();
  ASSERT_TRUE(waitUntil([&] { return speaker2->samples().size() >= from + 48000; }, 15000));
  EXPECT_GT(fitTone(speaker2->samples(), 440.0, 0.5).amplitude, 1000) << "moved to the chosen speaker";
  const qsizetype before = speaker->samples().size();
  ASSERT_TRUE(waitUntil([&] { return speaker->samples().size() >= before + 24000; }, 15000));
  EXPECT_LT(fitTone(speaker->samples(), 440.0, 0.3).amplitude, 100) << "the default speaker fell silent";
}

// A WAV file of a sine of `frequency` at `amplitude` of full scale, 48 kHz mono 16-bit.
QString writeTone(const QTemporaryDir& dir, double frequency, double amplitude, int seconds) {
  const QString path = dir.filePath(QStringLiteral("tone-%1.wav").arg(frequency));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  const quint32 count = quint32(seconds) * 48000;
  QByteArray data(qsizetype(count) * 2, Qt::Uninitialized);
  for (quint32 i = 0; i < count; ++i) {
    const auto v = qint16(std::lround(amplitude * 32767 * std::sin(2 * M_PI * frequency * i / 48000.0)));
    data[2 * i] = char(v & 0xff);
    data[2 * i + 1] = char((v >> 8) & 0xff);
  }
  const auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
  file.write("RIFF" + u32(36 + quint32(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(48000) +
             u32(96000) + u16(2) + u16(16) + "data" + u32(quint32(data.size())) + data);
  return path;
}

// The modules the daemon runs: a share must load none.
QString daemonModules() {
  return QString::fromUtf8(SpawnedProcess::outputOf(
      QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}));
}

// Another program plays 660 Hz; this process plays 440 Hz on the default speaker, as the call's
// own voices and tones would. The share's sound holds the first and not the second, straight from
// the capture and through the SFU at the receiver, and the daemon runs the same modules throughout.
TEST_F(PulseAudioTest, AShareCarriesAnotherProgramsSoundButNotTheAppsOwn) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString tone = writeTone(dir, 660, 0.3, 60);
  ASSERT_FALSE(tone.isEmpty());
  SpawnedProcess other;
  if (!other.start(QStringLiteral("paplay"), {QStringLiteral("--device=speaker2"), tone})) {
    GTEST_SKIP() << "no paplay";
  }
  const auto own = PulsePipeline::playTone("speaker", 0.3, 440);
  const QString modules = daemonModules();
  EXPECT_TRUE(modules.contains(QStringLiteral("module-null-sink"))) << modules.toStdString();

  std::mutex mutex;
  QVector<qint16> shared;
  {
    const auto capture = ShareSoundCapture::start([&](const std::int16_t* samples, int count) {
      const std::lock_guard lock(mutex);
      shared.append(QVector<qint16>(samples, samples + count));
    });
    ASSERT_TRUE(waitUntil([&] { return capture->recordedStreams() == 1; }, 10000)) << "the other program's stream";
    const auto heard = [&] {
      const std::lock_guard lock(mutex);
      return shared;
    };
    ASSERT_TRUE(waitUntil(
        [&] {
          const QVector<qint16> now = heard();
          return now.size() >= 4800 && toneLevel(now, now.size() - 4800, 4800, 660) > 0.2 * 32767;
        },
        10000));
    // Half a second of the steady mix, past the stream's first sound.
    const qsizetype settled = heard().size() + 24000;
    ASSERT_TRUE(waitUntil([&] { return heard().size() >= settled; }, 10000));
    const QVector<qint16> now = heard();
    std::cout << "share sound: 660 Hz at " << toneLevel(now, now.size() - 4800, 4800, 660) / 32767 << ", 440 Hz at "
              << toneLevel(now, now.size() - 4800, 4800, 440) / 32767 << " of full scale\n";
    EXPECT_GT(toneLevel(now, now.size() - 4800, 4800, 660), 0.25 * 32767);
    EXPECT_LT(toneLevel(now, now.size() - 4800, 4800, 440), 0.002 * 32767) << "the app's own sound came back";
    EXPECT_EQ(capture->recordedStreams(), 1) << "this process's stream is not recorded";
    EXPECT_EQ(daemonModules(), modules);
  }

  // Through the engine: the share's tracks carry the sound, sent and decoded at the receiver.
  joinBoth();
  const media::MediaEngine::ScreenShareTracks tracks =
      await(sender->engine->createScreenShareTracks(media::ScreenCaptureOptions{}, true));
  ASSERT_NE(tracks.audio, nullptr);
  EXPECT_EQ(tracks.audio->source(), media::TrackSource::screenShareAudio);
  media::AudioPublishOptions options;
  options.maxBitrate = 128000;
  ASSERT_NE(await(sender->room->localParticipant()->publishAudio(tracks.audio, options)), nullptr);
  // The loudest tenth of a second of the last second heard: on a loaded machine a late packet's
  // concealment may dip one tenth, which says nothing of what the share carries.
  const auto levels = [](const QVector<qint16>& heard, double frequency) {
    double loudest = 0;
    for (qsizetype at = std::max<qsizetype>(0, heard.size() - 48000); at + 4800 <= heard.size(); at += 2400)
      loudest = std::max(loudest, toneLevel(heard, at, 4800, frequency) / 32767);
    return loudest;
  };
  QString sid;
  double other660 = 0;
  ASSERT_TRUE(waitUntil(
      [&] {
        sid = receiver->trackSidFrom(identityOf(alice), media::TrackKind::audio);
        if (sid.isEmpty()) return false;
        const QVector<qint16> received = receiver->audioOfTrack(sid);
        other660 = received.size() >= 2 * 48000 ? levels(received, 660) : 0;
        return other660 > 0.2;
      },
      20000))
      << "the other program's sound at the receiver, at " << other660 << " of full scale";
  const double own440 = levels(receiver->audioOfTrack(sid), 440);
  std::cout << "at the receiver: 660 Hz at " << other660 << ", 440 Hz at most at " << own440 << " of full scale\n";
  EXPECT_LT(own440, 0.01) << "the sender's and the receiver's own playback stay out";
  EXPECT_EQ(daemonModules(), modules);
}

}  // namespace
}  // namespace ravok::callmedia::test
