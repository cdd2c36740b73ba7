// Two people call each other and talk in a voice channel in two app processes, each on an X server
// of its own and each with PulseAudio devices of its own (null sinks of one daemon of the test: a
// tone played into a sink is a microphone at its monitor, a speaker is recorded at its monitor),
// against the loopback service and its SFU in a third process. Each process registers the
// noise-suppression plug-in and the Linux host's channels as the program does. Both calls run
// through the apps' call holders and screens: placed from the chat's header, declined and answered
// on Ben's ring screen, cameras from the controls, Ana's stack dragged, her call minimised to the
// strip and back, hung up by Ben, then hung up by Ana with her socket cut. A small driver stands in
// for the voice holders (call_e2e_driver.h). This process is Ana; Ben is this program again in
// peer mode, driven over its standard input.
//
// What is heard is judged at the speakers: Ben's rings and Ana's ringback until he answers; the
// connected, ended and shortcut tones; each one's microphone at the other's speaker; a picked
// microphone and a picked speaker; push-to-talk pressed through XTest while another window has
// Ana's keyboard; Ctrl+Shift+M in her window; white noise under Medium noise suppression. What is
// seen is judged where it decodes: both cameras and Ana's shared window at Ben. Pictures of both
// windows during the call and in the voice channel go to build/<preset>/view-shots ("e2e-...").

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <QQuickWindow>
#include <QScopeGuard>
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "app/call_holders.h"
#include "app_driver.h"
#include "call_e2e_driver.h"
#include "core/crypto/building_blocks.h"
#include "core/network/server_api.h"
#include "core/network/server_invite_api.h"
#include "core/network/ws_manager.h"
#include "core/roommedia/device_picks.h"
#include "core/roommedia/global_shortcut.h"
#include "core/roommedia/microphone_test.h"
#include "core/roommedia/noise_suppression_levels.h"
#include "core/roommedia/share_runner.h"
#include "core/settings/language.h"
#include "core/settings/simple_settings.h"
#include "core/settings/voice_shortcuts.h"
#include "core/sync/message_send_pipeline.h"
#include "core/values/channel_kind.h"
#include "features/calls/bloc/call_bloc.h"
#include "linux/app_bus.h"
#include "linux/host_channels.h"
#include "linux/noise_plugin.h"
#include "plugin_registrar.h"
#include "pulse_devices.h"
#include "support/paired_runs.h"
#include "support/temp_dir.h"
#include "tone_fit.h"
#include "x_keyboard.h"

// Last: Xlib's macros would break Qt's headers.
#include "x_display.h"

namespace ravok::app {
namespace {

using callmedia::test::fitTone;
using callmedia::test::PulsePipeline;
using callmedia::test::rmsOf;
using callmedia::test::toneLevel;
using ravok::test::await;
using ravok::test::waitUntil;
using test::CallDriver;
using test::Driver;
using test::steadyMs;
using test::ToastCounter;

// Each sound of its own pitch (the app's sounds are written with theirs, see make_call_tones).
constexpr double kRing = 440, kRingback = 523, kConnected = 880, kEnded = 349, kShortcutOff = 622, kShortcutOn = 988;
constexpr double kAnaTone = 740, kAnaOtherTone = 660, kBenTone = 450;
constexpr double kFed = 0.25;  // of full scale, into each microphone
// X keycodes (evdev + 8).
constexpr uint8_t kControlL = 37, kShiftL = 50, kKeyM = 58, kSpace = 65;

template <typename T>
T& the(Driver& d, const char* name) {
  return d.app->registry().ref<T>(QString::fromLatin1(name));
}

// The plug-in and the host's channels, registered as the program registers them.
struct HostSide {
  HostSide() { host::RegisterNoiseSuppressionOnUse(registrar); }
  ravok::PluginRegistrar registrar;
  host::AppBusMessenger messenger;
  host::LinuxHostChannels channels{messenger};
};

// The window in the light and dark theme, in English and Turkish ("<name>-<theme>-<language>");
// it ends light and in English.
void looks(Driver& d, const QString& name) {
  auto& theme = the<settings::ThemeModeService>(d, "ThemeModeService");
  auto& language = the<settings::LanguageChoiceService>(d, "LanguageChoiceService");
  d.picture(name + QStringLiteral("-light-en"));
  await(theme.setMode(settings::ThemeMode::dark));
  d.picture(name + QStringLiteral("-dark-en"));
  await(language.setChoice(settings::LanguageChoice::tr));
  d.picture(name + QStringLiteral("-dark-tr"), 600);
  await(theme.setMode(settings::ThemeMode::light));
  d.picture(name + QStringLiteral("-light-tr"));
  await(language.setChoice(settings::LanguageChoice::en));
  QTest::qWait(300);
}

// Waits until `holds` is true once: a judgement of the last seconds of sound need not stay true as
// the sound moves on (waitUntil asks its predicate once more after it held).
template <typename Predicate>
bool heldOnce(Predicate holds, int timeoutMs) {
  bool held = false;
  return waitUntil([&] { return held || (held = holds()); }, timeoutMs);
}

// The first of `stamps` at or after `from`; -1 when none came within 15 s.
qint64 firstAfter(const QList<qint64>& stamps, qint64 from) {
  qint64 found = -1;
  waitUntil(
      [&] {
        for (const qint64 at : stamps) {
          if (at >= from) return (found = at) >= 0;
        }
        return false;
      },
      15000);
  return found;
}

QString textOf(QQuickItem* item) { return item ? item->property("text").toString() : QString(); }

callscreens::CallBloc& blocOf(Driver& d) { return the<callscreens::CallBloc>(d, "CallBloc"); }

// No call screen shows and the call holder is back to idle (a screen resets it as it leaves).
bool callGone(Driver& d, int timeoutMs) {
  return waitUntil(
      [&] {
        for (const char* page : {"incoming-call-page", "outgoing-call-page", "active-call-page"}) {
          if (test::shown(d.item(QString::fromLatin1(page)))) return false;
        }
        return blocOf(d).state().session.state == calls::CallState::idle &&
               d.app->callHolder()->session().state == calls::CallState::idle;
      },
      timeoutMs);
}

// The text of `name` changes within 3 s; `value` gets "before>after".
bool ticks(Driver& d, const QString& name, QString* value) {
  const QString before = textOf(d.item(name));
  const bool moved = waitUntil([&] { return textOf(d.item(name)) != before; }, 3000);
  *value = before + QLatin1Char('>') + textOf(d.item(name));
  return moved && !before.isEmpty();
}

// Drags `item` by its centre to `to` (window coordinates) in small steps, as a hand would.
void dragTo(Driver& d, QQuickItem* item, QPoint to) {
  QQuickWindow* window = d.app->window();
  const QPoint from = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  QTest::mousePress(window, Qt::LeftButton, {}, from);
  for (int step = 1; step <= 12; ++step) {
    QTest::mouseMove(window, from + (to - from) * step / 12);
    QTest::qWait(16);
  }
  QTest::mouseRelease(window, Qt::LeftButton, {}, to);
  QCoreApplication::processEvents();
}

// The process's own CPU time (user and system) in milliseconds.
qint64 cpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// Ben's process: reads commands on standard input, answers "peer: ok <command> [value]". His call
// runs through his app's call holder and screens; a driver stands in for his voice holder, and
// counts invites, once asked for ("driver").
TEST(CallsPeer, Run) {
  const QString base = qEnvironmentVariable("RAVOK_PEER_BASE");
  if (base.isEmpty()) GTEST_SKIP() << "run by the two-process test";
  HostSide host;
  Driver ben(base, QStringLiteral("ben"));
  ASSERT_TRUE(ben.ok);
  std::unique_ptr<CallDriver> calls;
  QString serverId;
  callscreens::CallBloc& bloc = blocOf(ben);
  const auto callId = [&] { return bloc.state().session.callId.value_or(QString()); };
  test::DecodedSizes decoded(the<roommedia::LiveKitRoomMedia>(ben, "LiveKitRoomMedia"));
  // How his last call ended (the screens reset the holder as they leave), and when it was last up.
  std::optional<calls::CallEndReason> lastEnd;
  qint64 upAt = -1;
  QObject context;
  QObject::connect(&bloc, &callscreens::CallBloc::stateChanged, &context, [&] {
    if (bloc.state().session.state == calls::CallState::ended) lastEnd = bloc.state().session.endReason;
    if (bloc.state().session.state == calls::CallState::active && upAt < 0) upAt = steadyMs();
  });
  test::servePeer(ben, [&](test::PeerCommand& c) {
    const QStringList& w = c.words;
    if (c.name == QLatin1String("plain")) {
      await(
          the<settings::NoiseSuppressionService>(ben, "NoiseSuppressionService").setLevel(NoiseSuppressionLevel::off));
      await(the<settings::AutoGainControlService>(ben, "AutoGainControlService").setOn(false));
      return true;
    }
    if (c.name == QLatin1String("driver")) {
      calls = std::make_unique<CallDriver>(*ben.app);
      calls->plainAudio();
      return true;
    }
    if (c.name == QLatin1String("sees")) {
      return waitUntil([&] { return ben.status(QStringLiteral("content = '%1'").arg(c.rest)) >= 0; }, 25000);
    }
    if (c.name == QLatin1String("rings")) {
      const bool rang = ben.await(QStringLiteral("incoming-call-page"), 20000) &&
                        waitUntil([&] { return bloc.state().session.state == calls::CallState::incomingRinging; });
      c.value = textOf(ben.item(QStringLiteral("incoming-call-title"))) + QLatin1Char('|') +
                textOf(ben.item(QStringLiteral("incoming-call-name")));
      return rang;
    }
    if (c.name == QLatin1String("decline")) {
      lastEnd.reset();
      return ben.click(QStringLiteral("incoming-call-decline")) && callGone(ben, 10000) &&
             lastEnd == calls::CallEndReason::declined;
    }
    if (c.name == QLatin1String("accept")) {
      lastEnd.reset();
      upAt = -1;
      if (!ben.click(QStringLiteral("incoming-call-accept"))) return false;
      const qint64 clickedAt = steadyMs();
      const bool up = ben.await(QStringLiteral("active-call-page"), 20000) &&
                      waitUntil([&] { return bloc.state().session.state == calls::CallState::active; }, 20000);
      // When he answered, and when his call was up.
      c.value = QStringLiteral("%1 %2").arg(clickedAt).arg(upAt);
      return up;
    }
    if (c.name == QLatin1String("ring-lit")) {
      return waitUntil([&] { return test::shown(ben.item(QStringLiteral("speaking-ring"))); }, 15000);
    }
    if (c.name == QLatin1String("ticks")) return ticks(ben, w.value(1), &c.value);
    if (c.name == QLatin1String("shows")) {
      return waitUntil([&] { return test::shown(ben.item(w.value(1))); }, 20000);
    }
    if (c.name == QLatin1String("camera")) {
      return ben.click(QStringLiteral("call-camera")) && waitUntil([&] { return bloc.state().camera.on; }, 20000);
    }
    if (c.name == QLatin1String("sees-camera")) {
      QSize size;
      const bool seen = waitUntil([&] { return (size = decoded.cameraOf(callId(), w.value(1))).isValid(); }, 20000);
      c.value = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
      return seen;
    }
    if (c.name == QLatin1String("sees-share")) {
      const QSize wanted(w.value(2).toInt(), w.value(3).toInt());
      QSize size;
      const bool seen = waitUntil([&] { return (size = decoded.shareOf(callId(), w.value(1))) == wanted; }, 20000);
      c.value = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
      return seen;
    }
    if (c.name == QLatin1String("minimize")) {
      return ben.click(QStringLiteral("call-minimize")) && ben.await(QStringLiteral("call-strip")) &&
             waitUntil([&] { return !test::shown(ben.item(QStringLiteral("active-call-page"))); });
    }
    if (c.name == QLatin1String("restore")) {
      return ben.click(QStringLiteral("call-strip")) && ben.await(QStringLiteral("active-call-page"));
    }
    if (c.name == QLatin1String("cpu")) {
      // The window's frames in the same time: a picture drawn at its own rate and no faster.
      int frames = 0;
      const QMetaObject::Connection counting =
          QObject::connect(ben.app->window(), &QQuickWindow::frameSwapped, [&] { ++frames; });
      const qint64 from = cpuMs();
      waitUntil([] { return false; }, w.value(1).toInt());
      c.value = QString::number(cpuMs() - from);
      QObject::disconnect(counting);
      std::fprintf(stderr, "ben drew %.1f frames a second\n", frames * 1000.0 / w.value(1).toDouble());
      return true;
    }
    if (c.name == QLatin1String("hangup")) {
      return ben.click(QStringLiteral("call-hangup")) && callGone(ben, 5000) && lastEnd == calls::CallEndReason::hungUp;
    }
    // The call ended at the other side: gone within `w[1]` ms.
    if (c.name == QLatin1String("ended")) {
      const bool gone = callGone(ben, w.value(1).toInt());
      c.value = lastEnd ? QString::number(int(*lastEnd)) : QStringLiteral("-");
      return gone;
    }
    if (c.name == QLatin1String("looks")) {
      looks(ben, w.value(1));
      return true;
    }
    if (!calls) return false;
    if (c.name == QLatin1String("counting")) {
      calls->counting = w.value(1) == QLatin1String("on");
      return true;
    }
    if (c.name == QLatin1String("invite-after") || c.name == QLatin1String("message-after")) {
      const QList<qint64>& stamps =
          c.name == QLatin1String("invite-after") ? calls->inviteArrivals : calls->messageUpdates;
      const qint64 at = firstAfter(stamps, w.value(1).toLongLong());
      c.value = QString::number(at);
      return at >= 0;
    }
    if (c.name == QLatin1String("make-server")) {
      auto& servers = the<network::ServerApi>(ben, "ServerApi");
      serverId = await(servers.createServer(QStringLiteral("Home"))).id;
      const auto talk = await(servers.createChannel(serverId, ChannelKind::voice, QStringLiteral("Talk"), {}));
      const auto lounge = await(servers.createChannel(serverId, ChannelKind::voice, QStringLiteral("Lounge"), {}));
      const QString code = await(the<network::ServerInviteApi>(ben, "ServerInviteApi").sharedCode(serverId)).code;
      if (!talk || !lounge) return false;
      c.value = QStringList({serverId, talk->id, lounge->id, code}).join(QLatin1Char(' '));
      return true;
    }
    if (c.name == QLatin1String("join-voice")) {
      calls->joinVoice(w.value(1), w.value(2), {w.value(3)});
      return true;
    }
    if (c.name == QLatin1String("voice-up")) {
      if (!waitUntil([&] { return calls->keysTaken() >= 1; }, 15000)) return false;
      await(calls->lease()->up(), 20000);
      return true;
    }
    if (c.name == QLatin1String("pick-speaker")) {
      const auto outcome = await(the<roommedia::AudioDevicePicks>(ben, "AudioDevicePicks").pickSpeaker(w.value(1)));
      c.value = QString::number(int(outcome));
      return outcome == roommedia::ChoiceOutcome::moved;
    }
    if (c.name == QLatin1String("move")) {
      await(the<network::ServerApi>(ben, "ServerApi").voiceMoveMember(serverId, w.value(1), w.value(2)));
      return true;
    }
    if (c.name == QLatin1String("delete-channel")) {
      await(the<network::ServerApi>(ben, "ServerApi").deleteChannel(w.value(1)));
      return true;
    }
    if (c.name == QLatin1String("leave")) {
      calls->leaveRoom();
      return true;
    }
    return false;
  });
}

class CallsE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
    if (!qEnvironmentVariable("RAVOK_PEER_BASE").isEmpty()) GTEST_SKIP() << "the peer runs only its own part";
    if (!pulse.start()) GTEST_SKIP() << "no PulseAudio daemon could be started";
    // Ben's X server; this process stays on its own.
    const QByteArray ownDisplay = qgetenv("DISPLAY");
    if (!benDisplay.start()) GTEST_SKIP() << "no Xvfb could be started";
    benEnvironment.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(qgetenv("DISPLAY")));
    qputenv("DISPLAY", ownDisplay);
    benEnvironment.insert(QStringLiteral("PULSE_SINK"), QStringLiteral("speakerB"));
    benEnvironment.insert(QStringLiteral("PULSE_SOURCE"), QStringLiteral("micB.monitor"));
    // Ana's devices are the defaults of this process.
    qputenv("PULSE_SINK", "speakerA");
    qputenv("PULSE_SOURCE", "micA.monitor");
    feeds.push_back(PulsePipeline::playTone("micA", kFed, kAnaTone));
    feeds.push_back(PulsePipeline::playTone("micA660", kFed, kAnaOtherTone));
    feeds.push_back(PulsePipeline::playNoise("micAnoise", kFed));
    feeds.push_back(PulsePipeline::playTone("micB", kFed, kBenTone));
    atAna = PulsePipeline::record("speakerA.monitor");
    debugMic = PulsePipeline::record("micA.monitor");
    atBen = PulsePipeline::record("speakerB.monitor");
    atBen2 = PulsePipeline::record("speakerB2.monitor");
    ASSERT_TRUE(service.start({QStringLiteral("--control")}));
  }
  void TearDown() override {
    anaCalls.reset();
    peer.stop();
    ana.reset();
    service.stop();
  }
  bool tell(const QString& command, QString* value = nullptr, int timeoutMs = 30000) {
    return peer.tell(command, value, timeoutMs);
  }

  // When `frequency` was last (first) louder than `floor` (of full scale 32768; the app's sounds
  // play at 0.1 of it and more) at `speaker` in 100 ms windows, 50 ms apart, between two times of
  // the steady clock; -1 when never.
  static qint64 heardAt(const PulsePipeline& speaker, double frequency, qint64 fromMs, qint64 toMs, bool last,
                        double floor = 300) {
    const QVector<qint16> samples = speaker.samples();
    const qsizetype begin = speaker.firstAtOrAfter(fromMs);
    const qsizetype end = std::min(speaker.firstAtOrAfter(toMs), samples.size());
    qint64 found = -1;
    for (qsizetype at = begin; at + 4800 <= end; at += 2400) {
      if (toneLevel(samples, at, 4800, frequency) <= floor) continue;
      found = speaker.arrivedAtMs(at + 4799);
      if (!last) break;
    }
    return found;
  }
  // Waits until `speaker` has recorded up to `ms` of the steady clock.
  static bool recordedTo(const PulsePipeline& speaker, qint64 ms) {
    return waitUntil([&] { return speaker.arrivedAtMs(speaker.size() - 1) >= ms; }, 15000);
  }
  // Whether the last `seconds` at `speaker` hold a clean tone of `frequency`: r above 0.99 in every
  // 100 ms window but two at most. The daemon and the engines play in real time: the first
  // seconds of a room's playback are unsettled (PulseAudio's clock corrections), and a loaded
  // machine starves them into a gap now and then; a fault of ours (another sound, noise, a track
  // that does not decrypt, a wrong device) spoils every window. `share` tells how many were clean.
  static bool cleanTone(const PulsePipeline& speaker, double frequency, double seconds, double* share = nullptr) {
    const callmedia::test::ToneFit fit = fitTone(speaker.samples(), frequency, seconds);
    const auto clean = std::count_if(fit.rs.begin(), fit.rs.end(), [](double r) { return r > 0.99; });
    if (share) *share = fit.windows ? double(clean) / fit.windows : 0.0;
    return fit.windows > 0 && clean >= fit.windows - 2 && fit.amplitude > 1000;
  }
  // The RMS at `speaker` over the next `ms`.
  static double heardFor(const PulsePipeline& speaker, int ms) {
    const qsizetype mark = speaker.size();
    waitUntil([] { return false; }, ms);
    return rmsOf(speaker.samples(), mark, speaker.size());
  }
  // Milliseconds from `fromMs` until a sample at `speaker` is louder than 5% of full scale; -1 when
  // none is within 5 s.
  static qint64 untilLoud(const PulsePipeline& speaker, qint64 fromMs) {
    qsizetype seen = -1;
    qint64 loudAt = -1;
    waitUntil(
        [&] {
          if (seen < 0) seen = speaker.firstAtOrAfter(fromMs);
          const QVector<qint16> samples = speaker.samples();
          for (qsizetype i = std::max<qsizetype>(seen, 0); i < samples.size(); ++i) {
            if (std::abs(double(samples[i])) / 32768.0 > 0.05) return (loudAt = speaker.arrivedAtMs(i)) >= 0;
          }
          if (seen >= 0) seen = std::max(seen, samples.size());
          return false;
        },
        5000);
    return loudAt < 0 ? -1 : loudAt - fromMs;
  }

  void signUpBoth();
  void declinedCall();
  void answeredCall();
  void cutCall();
  void inviteFigure();
  void voiceChannel();
  void voiceControls();

  callmedia::test::PulseDaemon pulse{{"micA", "micA660", "micAnoise", "speakerA", "micB", "speakerB", "speakerB2"}};
  callmedia::test::VirtualDisplay benDisplay;
  QProcessEnvironment benEnvironment;
  std::vector<std::unique_ptr<PulsePipeline>> feeds;
  std::unique_ptr<PulsePipeline> atAna, atBen, atBen2, debugMic;
  ravok::test::TempDir anaData, benData;
  test::DevServiceProcess service;
  test::PeerProcess peer;
  std::unique_ptr<HostSide> anaHost;
  std::unique_ptr<Driver> ana;
  std::unique_ptr<CallDriver> anaCalls;
  QString benId, anaId, direct;
  QString serverId, talk, lounge;
};

void CallsE2eTest::signUpBoth() {
  ASSERT_TRUE(peer.start(QStringLiteral("CallsPeer.Run"), service.base(), benData.path(), benEnvironment));
  ASSERT_TRUE(peer.signUp(service, QStringLiteral("ben@example.com"), QStringLiteral("ben"),
                          QStringLiteral("ben-password-1"), &benId));
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
    qputenv(name, QDir(anaData.path()).filePath(QString::fromLatin1(name)).toUtf8());
  anaHost = std::make_unique<HostSide>();
  ana = std::make_unique<Driver>(service.base(), QStringLiteral("ana"));
  ASSERT_TRUE(ana->ok);
  ASSERT_TRUE(ana->signUp(QStringLiteral("ana@example.com"), QStringLiteral("ana"), QStringLiteral("ana-password-1"),
                          [&](const QString& email) { return service.mailedCode(email); }));
  anaId = ana->userId();
  // Ana starts the chat by username; its first message reaches Ben.
  ASSERT_TRUE(ana->click(QStringLiteral("new-conversation")));
  ASSERT_TRUE(ana->click(QStringLiteral("new-chat")));
  ASSERT_TRUE(ana->type(QStringLiteral("start-chat-field"), QStringLiteral("ben")));
  ASSERT_TRUE(ana->click(QStringLiteral("start-chat-submit")));
  ASSERT_NE(ana->await(QStringLiteral("chat-view"), 20000), nullptr);
  ASSERT_TRUE(ana->say(QStringLiteral("Merhaba Ben")));
  ASSERT_TRUE(tell(QStringLiteral("sees Merhaba Ben")))
      << "Ana's copy has status " << ana->status(QStringLiteral("content = 'Merhaba Ben'"));
  auto& database = the<storage::AppDatabase>(*ana, "AppDatabase");
  auto query = [](storage::Connection& c) {
    return c.selectFirst(QStringLiteral("SELECT id FROM conversations"),
                         [](const storage::Row& r) { return r.value<QString>(0); });
  };
  direct = await(database.run(std::move(query))).value_or(QString());
  ASSERT_FALSE(direct.isEmpty());
  ASSERT_TRUE(tell(QStringLiteral("plain")));
  // Steady tones pass as they are.
  await(the<settings::NoiseSuppressionService>(*ana, "NoiseSuppressionService").setLevel(NoiseSuppressionLevel::off));
  await(the<settings::AutoGainControlService>(*ana, "AutoGainControlService").setOn(false));
}

void CallsE2eTest::declinedCall() {
  // Ana calls Ben from the chat's header: "Calling…" and the ringback at hers, his ring screen
  // with her name and the ring at his speaker.
  callscreens::CallBloc& bloc = blocOf(*ana);
  ToastCounter toasts(*ana);
  ASSERT_TRUE(toasts.found);
  const qint64 placedAt = steadyMs();
  ASSERT_TRUE(ana->click(QStringLiteral("chat-call")));
  ASSERT_NE(ana->await(QStringLiteral("outgoing-call-page")), nullptr);
  EXPECT_EQ(textOf(ana->item(QStringLiteral("outgoing-call-title"))), QStringLiteral("Calling…"));
  EXPECT_EQ(textOf(ana->item(QStringLiteral("outgoing-call-name"))), QStringLiteral("ben"));
  QString rang;
  ASSERT_TRUE(tell(QStringLiteral("rings"), &rang));
  EXPECT_EQ(rang, QStringLiteral("Incoming voice call|ana"));
  ASSERT_TRUE(waitUntil([&] { return heardAt(*atBen, kRing, placedAt, steadyMs(), false) >= 0; }, 10000))
      << "Ben's speaker rings";
  ASSERT_TRUE(waitUntil([&] { return heardAt(*atAna, kRingback, placedAt, steadyMs(), false) >= 0; }, 10000))
      << "Ana's speaker plays the ringback";
  // The ring plays at the volume asked of the player: 0.35 of the file's half of full scale.
  const qint64 ringOnset = heardAt(*atBen, kRing, placedAt, steadyMs(), false);
  ASSERT_TRUE(recordedTo(*atBen, ringOnset + 1000));
  double ring = 0;
  const QVector<qint16> rung = atBen->samples();
  for (qsizetype at = atBen->firstAtOrAfter(ringOnset); at < atBen->firstAtOrAfter(ringOnset + 900); at += 480) {
    ring = std::max(ring, toneLevel(rung, at, 4800, kRing) / 32768);
  }
  std::cout << "the ring at Ben's speaker: amplitude " << ring << " of full scale\n";
  EXPECT_NEAR(ring, 0.35 * 0.5, 0.03);
  looks(*ana, QStringLiteral("calls-outgoing"));
  ASSERT_TRUE(tell(QStringLiteral("looks calls-incoming")));

  // Ben declines: Ana is told so, and both screens and holders are gone.
  ASSERT_TRUE(tell(QStringLiteral("decline")));
  EXPECT_TRUE(waitUntil([&] { return toasts.count(QStringLiteral("Call declined")) == 1; }, 10000))
      << toasts.seen.join(QStringLiteral(", ")).toStdString();
  EXPECT_TRUE(callGone(*ana, 5000)) << "Ana's call " << int(bloc.state().session.state);
}

void CallsE2eTest::answeredCall() {
  // The microphone test runs while no room is held: a level above 0 for Ana's tone.
  auto& microphoneTest = the<roommedia::MicrophoneTest>(*ana, "MicrophoneTest");
  QList<double> levels;
  Subscription levelsHeard = microphoneTest.levels().listen([&](double level) { levels.append(level); });
  microphoneTest.start();
  ASSERT_TRUE(
      waitUntil([&] { return !levels.isEmpty() && *std::max_element(levels.begin(), levels.end()) > 0; }, 15000))
      << "running " << microphoneTest.running() << ", failed " << microphoneTest.failed() << ", levels "
      << levels.size() << ", at Ana's speaker " << rmsOf(atAna->samples(), atAna->size() - 48000, atAna->size())
      << " of " << atAna->size() << ", her microphone "
      << rmsOf(debugMic->samples(), debugMic->size() - 48000, debugMic->size());
  std::cout << "the microphone test's highest level before the call: "
            << *std::max_element(levels.begin(), levels.end()) << "\n";

  callscreens::CallBloc& bloc = blocOf(*ana);
  const auto anaNow = [&] { return bloc.state().session.state; };
  qint64 anaUpAt = -1;
  QObject context;
  QObject::connect(&bloc, &callscreens::CallBloc::stateChanged, &context, [&] {
    if (anaNow() == calls::CallState::active && anaUpAt < 0) anaUpAt = steadyMs();
  });
  ASSERT_TRUE(ana->click(QStringLiteral("chat-call")));
  ASSERT_TRUE(tell(QStringLiteral("rings")));
  waitUntil([] { return false; }, 1500);

  // Ben answers on his ring screen; both loops stop within half a second and stay stopped for more
  // than a loop's period; both screens hand over to the active call.
  QString accepted;
  ASSERT_TRUE(tell(QStringLiteral("accept"), &accepted));
  const qint64 acceptedAt = accepted.section(QLatin1Char(' '), 0, 0).toLongLong();
  const qint64 benUpAt = accepted.section(QLatin1Char(' '), 1, 1).toLongLong();
  ASSERT_TRUE(waitUntil([&] { return anaNow() == calls::CallState::active; }, 20000))
      << "Ana's call " << int(anaNow()) << ", failure "
      << int(bloc.state().failure.value_or(callscreens::CallFailure{}));
  EXPECT_NE(ana->await(QStringLiteral("active-call-page")), nullptr);
  EXPECT_TRUE(waitUntil([&] { return !microphoneTest.running(); }, 5000)) << "the call stops the microphone test";
  EXPECT_EQ(levels.last(), 0.0);
  ASSERT_TRUE(recordedTo(*atBen, acceptedAt + 3500) && recordedTo(*atAna, acceptedAt + 3500));
  const qint64 ringEnd = heardAt(*atBen, kRing, acceptedAt - 3000, acceptedAt + 3500, true);
  const qint64 ringbackEnd = heardAt(*atAna, kRingback, acceptedAt - 3000, acceptedAt + 3500, true);
  std::cout << "after the answer: the ring last sounded at " << ringEnd - acceptedAt << " ms, the ringback at "
            << ringbackEnd - acceptedAt << " ms\n";
  EXPECT_LE(ringEnd - acceptedAt, 500);
  EXPECT_LE(ringbackEnd - acceptedAt, 500);
  // The connected tone sounds at both speakers once the call is up. How long after the answer is
  // this run's figure, not a bound: the room's connection, then the tone player's start, each of
  // which a loaded machine stretches to seconds.
  qint64 connectedAtBen = -1, connectedAtAna = -1;
  const auto heardConnected = [&](const PulsePipeline& speaker, qint64* at) {
    return waitUntil([&] { return (*at = heardAt(speaker, kConnected, acceptedAt, steadyMs(), false)) >= 0; }, 20000);
  };
  EXPECT_TRUE(heardConnected(*atBen, &connectedAtBen)) << "connected at Ben";
  EXPECT_TRUE(heardConnected(*atAna, &connectedAtAna)) << "connected at Ana";
  std::cout << "after the answer: Ben's call up at " << benUpAt - acceptedAt << " ms, the connected tone at his "
            << "speaker at " << connectedAtBen - acceptedAt << " ms; Ana's up at " << anaUpAt - acceptedAt
            << " ms, the tone at hers at " << connectedAtAna - acceptedAt << " ms\n";

  // Each hears the other's microphone; Ben's ring of Ana lights with her tone; both durations tick.
  waitUntil([] { return false; }, 1000);
  double atBenClean = 0, atAnaClean = 0;
  EXPECT_TRUE(heldOnce([&] { return cleanTone(*atBen, kAnaTone, 1.0, &atBenClean); }, 20000))
      << atBenClean << "; Ana muted " << bloc.state().isMuted << ", held " << bloc.state().micHold.has_value();
  EXPECT_TRUE(heldOnce([&] { return cleanTone(*atAna, kBenTone, 1.0, &atAnaClean); }, 20000)) << atAnaClean;
  waitUntil([] { return false; }, 2000);
  cleanTone(*atBen, kAnaTone, 2.0, &atBenClean);
  cleanTone(*atAna, kBenTone, 2.0, &atAnaClean);
  std::cout << "Ben hears Ana's " << kAnaTone << " Hz with r > 0.99 in " << atBenClean * 100
            << "% of 100 ms windows, Ana hears Ben's " << kBenTone << " Hz in " << atAnaClean * 100 << "%\n";
  EXPECT_TRUE(tell(QStringLiteral("ring-lit"))) << "Ben's ring of Ana";
  QString ticked;
  EXPECT_TRUE(ticks(*ana, QStringLiteral("call-duration"), &ticked)) << ticked.toStdString();
  EXPECT_TRUE(tell(QStringLiteral("ticks call-duration"), &ticked)) << ticked.toStdString();
  looks(*ana, QStringLiteral("calls-active"));
  ASSERT_TRUE(tell(QStringLiteral("looks calls-active")));

  // Ana's camera from her controls: Ben stages her face; once his camera runs too, Ana stages his
  // and keeps her own, mirrored, as a tile. Each decodes the other's.
  ASSERT_TRUE(ana->click(QStringLiteral("call-camera")));
  ASSERT_TRUE(waitUntil([&] { return bloc.state().camera.on; }, 20000))
      << "pending " << bloc.state().camera.pending << ", refused " << bloc.state().camera.refusal.has_value();
  EXPECT_TRUE(tell(QStringLiteral("shows call-stage-face"))) << "Ben stages Ana's face";
  QString benSees;
  EXPECT_TRUE(tell(QStringLiteral("sees-camera ") + anaId, &benSees)) << benSees.toStdString();
  EXPECT_EQ(benSees, QStringLiteral("640x360"));
  ASSERT_TRUE(tell(QStringLiteral("camera")));
  EXPECT_TRUE(waitUntil([&] { return test::shown(ana->item(QStringLiteral("call-stage-face"))); }, 20000));
  QQuickItem* ownTile = ana->await(QStringLiteral("call-corner-tile-yourFace"));
  ASSERT_NE(ownTile, nullptr);
  EXPECT_TRUE(ownTile->property("tile").toMap().value(QStringLiteral("mirrored")).toBool());
  test::DecodedSizes anaDecodes(the<roommedia::LiveKitRoomMedia>(*ana, "LiveKitRoomMedia"));
  const QString callId = bloc.state().session.callId.value_or(QString());
  QSize anaSees;
  EXPECT_TRUE(waitUntil([&] { return (anaSees = anaDecodes.cameraOf(callId, benId)).isValid(); }, 20000));
  std::cout << "cameras: Ben sees Ana's at " << benSees.toStdString() << ", Ana sees Ben's at " << anaSees.width()
            << "x" << anaSees.height() << "\n";

  // Ana drags her stack to the top left: it glides into that corner and stays there.
  QQuickItem* stack = ana->item(QStringLiteral("call-corner-stack"));
  ASSERT_TRUE(test::shown(stack));
  dragTo(*ana, stack, QPoint(60, 60));
  EXPECT_TRUE(waitUntil([&] { return bloc.stackCorner() == calls::CallStackCorner::topLeft; }, 5000));
  waitUntil([] { return false; }, 1000);
  EXPECT_EQ(bloc.stackCorner(), calls::CallStackCorner::topLeft);
  const QPointF rest = stack->mapToScene(QPointF(0, 0));
  EXPECT_LT(rest.x(), 40);
  EXPECT_LT(rest.y(), 80);

  // Ana shares a window of her X server from the holder's list: Ben stages it at its size and her
  // face becomes his tile.
  callmedia::test::TestWindow notes(480, 360);
  bloc.add(callscreens::CallMonitorsRequested{});
  ASSERT_TRUE(waitUntil([&] { return !bloc.state().share.monitors.isEmpty(); }, 10000));
  bloc.add(
      callscreens::CallShareRequested{QStringLiteral("window:%1").arg(notes.id()), false, calls::ShareQuality::clear});
  ASSERT_TRUE(waitUntil([&] { return bloc.state().share.running.has_value(); }, 20000))
      << "refusal " << int(bloc.state().share.refusal.value_or(roommedia::ShareRefusal::startFailed));
  QString shared;
  EXPECT_TRUE(tell(QStringLiteral("sees-share %1 480 360").arg(anaId), &shared)) << shared.toStdString();
  EXPECT_TRUE(tell(QStringLiteral("shows call-stage-share")));
  EXPECT_TRUE(tell(QStringLiteral("shows call-corner-tile-theirFace")));
  looks(*ana, QStringLiteral("calls-call"));
  ASSERT_TRUE(tell(QStringLiteral("looks calls-call")));

  // Ana minimises: the chats come back with the call's strip, named and ticking; a click on it
  // returns her to the call.
  ASSERT_TRUE(ana->click(QStringLiteral("call-minimize")));
  EXPECT_TRUE(waitUntil([&] { return test::shown(ana->item(QStringLiteral("call-strip"))); }, 5000));
  EXPECT_FALSE(test::shown(ana->item(QStringLiteral("active-call-page"))));
  EXPECT_EQ(textOf(ana->item(QStringLiteral("call-strip-name"))), QStringLiteral("ben"));
  EXPECT_TRUE(ticks(*ana, QStringLiteral("call-strip-duration"), &ticked)) << ticked.toStdString();
  looks(*ana, QStringLiteral("calls-strip"));
  ASSERT_TRUE(ana->click(QStringLiteral("call-strip")));
  EXPECT_NE(ana->await(QStringLiteral("active-call-page")), nullptr);

  // Ben hangs up on his screen: both screens go and both holders are idle within 2 s, with the
  // ended tone at both speakers.
  bloc.add(callscreens::CallShareStopRequested{});
  EXPECT_TRUE(waitUntil([&] { return !bloc.state().share.running; }, 10000));
  const qint64 hungUpAt = steadyMs();
  ASSERT_TRUE(tell(QStringLiteral("hangup")));
  const bool gone = callGone(*ana, 5000);
  EXPECT_TRUE(gone);
  std::cout << "Ana's screen and holder gone " << steadyMs() - hungUpAt << " ms after Ben's hang-up\n";
  EXPECT_LE(steadyMs() - hungUpAt, 2000 + 500) << "the hang-up's own round trip to Ben's answer is counted too";
  EXPECT_TRUE(waitUntil([&] { return heardAt(*atAna, kEnded, hungUpAt, steadyMs(), false) >= 0; }, 5000));
  EXPECT_TRUE(waitUntil([&] { return heardAt(*atBen, kEnded, hungUpAt, steadyMs(), false) >= 0; }, 5000));
}

void CallsE2eTest::cutCall() {
  // A call, then Ana's socket is cut: her hang-up cannot reach Ben, and she is told so. Ben's call
  // ends once she has left the room.
  ToastCounter toasts(*ana);
  ASSERT_TRUE(ana->click(QStringLiteral("chat-call")));
  ASSERT_TRUE(tell(QStringLiteral("rings")));
  ASSERT_TRUE(tell(QStringLiteral("accept")));
  ASSERT_TRUE(waitUntil([&] { return blocOf(*ana).state().session.state == calls::CallState::active; }, 20000));
  ASSERT_NE(ana->await(QStringLiteral("active-call-page")), nullptr);
  auto& socket = the<network::WsManager>(*ana, "WsManager");
  EXPECT_EQ(service.control(QStringLiteral("cut ana@example.com 10")), QStringLiteral("-"));
  ASSERT_TRUE(waitUntil([&] { return socket.state() != network::WsConnectionState::Connected; }, 10000));
  ASSERT_TRUE(ana->click(QStringLiteral("call-hangup")));
  const QString offline = QStringLiteral("You're offline — the other side may not know yet.");
  EXPECT_TRUE(waitUntil([&] { return toasts.count(offline) == 1; }, 5000))
      << toasts.seen.join(QStringLiteral(", ")).toStdString();
  ana->picture(QStringLiteral("calls-offline-light-en"), 100);
  EXPECT_TRUE(callGone(*ana, 5000));
  QString reason;
  EXPECT_TRUE(tell(QStringLiteral("ended 40000"), &reason, 45000));
  EXPECT_EQ(reason, QString::number(int(calls::CallEndReason::hungUp)));
  ASSERT_TRUE(waitUntil([&] { return socket.state() == network::WsConnectionState::Connected; }, 40000));
}

void CallsE2eTest::inviteFigure() {
  // The figure, in this run: an invite sent until it is an event at Ben, against a direct message
  // to Ben through the same relay until his store has it (medians of 9). Printed, not judged: the
  // machine's load moves it. Ben's driver counts from here on (his holder no longer rings).
  ASSERT_TRUE(tell(QStringLiteral("driver")));
  ASSERT_TRUE(tell(QStringLiteral("counting on")));
  auto& signaling = the<roommedia::CallSignalingService>(*ana, "CallSignalingService");
  auto& messages = the<sync::MessageSendPipeline>(*ana, "MessageSendPipeline");
  const crypto::SecretBytes seed = crypto::randomSecret(32);
  QList<qint64> invites, texts;
  for (int i = 0; i < 9; ++i) {
    QString at;
    qint64 from = steadyMs();
    await(signaling.sendInvite(QStringLiteral("bench-%1").arg(i), direct, benId, seed.view(), false));
    ASSERT_TRUE(tell(QStringLiteral("invite-after %1").arg(from), &at));
    invites.append(at.toLongLong() - from);
    from = steadyMs();
    await(messages.send(direct, QStringLiteral("ping %1").arg(i)));
    ASSERT_TRUE(tell(QStringLiteral("message-after %1").arg(from), &at));
    texts.append(at.toLongLong() - from);
  }
  ASSERT_TRUE(tell(QStringLiteral("counting off")));
  std::sort(invites.begin(), invites.end());
  std::sort(texts.begin(), texts.end());
  std::cout << "invite to event at the peer: median " << invites[4] << " ms; direct message: median " << texts[4]
            << " ms; ratio " << double(invites[4]) / double(std::max<qint64>(1, texts[4])) << " (1.5 at most)\n";
}

void CallsE2eTest::voiceChannel() {
  // Ben's server with two voice channels; Ana joins it by its code.
  QString made;
  ASSERT_TRUE(tell(QStringLiteral("make-server"), &made));
  const QStringList ids = made.split(QLatin1Char(' '));
  ASSERT_EQ(ids.size(), 4);
  serverId = ids[0];
  talk = ids[1];
  lounge = ids[2];
  EXPECT_TRUE(await(the<network::ServerInviteApi>(*ana, "ServerInviteApi").redeem(ids[3])).joined);

  // Both in "Talk", keys from their ledgers through "voice_key"; each hears the other. The voice
  // holder's stand-in runs Ana's room from here on.
  anaCalls = std::make_unique<CallDriver>(*ana->app);
  const qint64 joinedAt = steadyMs();
  anaCalls->joinVoice(talk, QStringLiteral("Talk"), {benId});
  ASSERT_TRUE(tell(QStringLiteral("join-voice %1 Talk %2").arg(talk, anaId)));
  ASSERT_TRUE(waitUntil([&] { return anaCalls->keysTaken() >= 1; }, 15000));
  await(anaCalls->lease()->up(), 20000);
  ASSERT_TRUE(tell(QStringLiteral("voice-up")));
  std::cout << "both rooms up " << steadyMs() - joinedAt << " ms after Ana's join\n";
  double atBenClean = 0, atAnaClean = 0;
  EXPECT_TRUE(heldOnce([&] { return cleanTone(*atBen, kAnaTone, 1.0, &atBenClean); }, 30000)) << atBenClean;
  EXPECT_TRUE(heldOnce([&] { return cleanTone(*atAna, kBenTone, 1.0, &atAnaClean); }, 30000)) << atAnaClean;
  waitUntil([] { return false; }, 2000);
  cleanTone(*atBen, kAnaTone, 2.0, &atBenClean);
  cleanTone(*atAna, kBenTone, 2.0, &atAnaClean);
  std::cout << "in the voice channel: Ben first hears Ana "
            << heardAt(*atBen, kAnaTone, joinedAt, steadyMs(), false) - joinedAt << " ms after her join, she hears him "
            << heardAt(*atAna, kBenTone, joinedAt, steadyMs(), false) - joinedAt << " ms after it\n";
  std::cout << "in the voice channel: Ben hears Ana with r > 0.99 in " << atBenClean * 100
            << "% of 100 ms windows, Ana hears Ben in " << atAnaClean * 100 << "%\n";

  // Ana picks another microphone: Ben hears it within a second.
  auto& picks = the<roommedia::AudioDevicePicks>(*ana, "AudioDevicePicks");
  const QList<roommedia::MicrophoneDevice> microphones = await(picks.microphones());
  EXPECT_TRUE(std::any_of(microphones.begin(), microphones.end(),
                          [](const auto& m) { return m.deviceId == QLatin1String("micA660.monitor"); }));
  EXPECT_EQ(picks.tickedMicrophone(microphones), std::nullopt) << "the system's default until a pick";
  const qint64 pickedAt = steadyMs();
  EXPECT_EQ(await(picks.pickMicrophone(QStringLiteral("micA660.monitor"))), roommedia::ChoiceOutcome::moved);
  EXPECT_EQ(picks.tickedMicrophone(microphones), QStringLiteral("micA660.monitor"));
  ASSERT_TRUE(waitUntil([&] { return heardAt(*atBen, kAnaOtherTone, pickedAt, steadyMs(), false, 1000) >= 0; }, 5000));
  const qint64 heardMs = heardAt(*atBen, kAnaOtherTone, pickedAt, steadyMs(), false, 1000) - pickedAt;
  std::cout << "Ana's picked microphone heard at Ben's speaker " << heardMs << " ms after the pick\n";
  EXPECT_LE(heardMs, 1000);

  // Ben picks another speaker: Ana's tone moves to it, and the first one falls silent.
  QString outcome;
  const qint64 speakerPickedAt = steadyMs();
  EXPECT_TRUE(tell(QStringLiteral("pick-speaker speakerB2"), &outcome)) << outcome.toStdString();
  EXPECT_TRUE(
      waitUntil([&] { return heardAt(*atBen2, kAnaOtherTone, speakerPickedAt, steadyMs(), false) >= 0; }, 5000));
  std::cout << "Ana's tone at Ben's picked speaker "
            << heardAt(*atBen2, kAnaOtherTone, speakerPickedAt, steadyMs(), false) - speakerPickedAt
            << " ms after the pick\n";
  EXPECT_TRUE(heldOnce([&] { return cleanTone(*atBen2, kAnaOtherTone, 1.0); }, 20000));
  const qint64 movedAt = steadyMs();
  ASSERT_TRUE(recordedTo(*atBen, movedAt + 1000));
  EXPECT_LT(heardAt(*atBen, kAnaOtherTone, movedAt + 200, movedAt + 1000, true), 0) << "the first speaker is silent";
}

void CallsE2eTest::voiceControls() {
  // Push-to-talk on Ctrl+Space, pressed through XTest while another window has Ana's keyboard: the
  // host's X11 watcher reports it, and Ben hears her only while she holds it.
  callmedia::test::XKeyboard keys;
  ASSERT_TRUE(keys.start(false));
  auto& pushToTalk = the<settings::PushToTalkService>(*ana, "PushToTalkService");
  auto& watcher = the<roommedia::GlobalShortcut>(*ana, "GlobalShortcut");
  await(pushToTalk.choosePushToTalk(settings::KeyShortcut{0x7002C, settings::ShortcutModifier::control, {}}));
  ASSERT_TRUE(waitUntil([&] { return watcher.hears(roommedia::GlobalAction::pushToTalk); }, 5000))
      << "the host watches push-to-talk while the room is held";
  waitUntil([] { return false; }, 500);
  const double closed = heardFor(*atBen2, 1000);
  keys.send(true, kControlL);
  qint64 pressedAt = steadyMs();
  keys.send(true, kSpace);
  QList<qint64> byKey{untilLoud(*atBen2, pressedAt)};
  ASSERT_GE(byKey.first(), 0) << "Ben hears Ana while she holds the key";
  waitUntil([] { return false; }, 1500);
  const QVector<qint16> held = atBen2->samples();
  const double open = rmsOf(held, held.size() - 48000, held.size());
  double heldClean = 0;
  EXPECT_TRUE(cleanTone(*atBen2, kAnaOtherTone, 1.0, &heldClean)) << heldClean;
  keys.send(false, kSpace);
  keys.send(false, kControlL);
  waitUntil([] { return false; }, 1000);
  const double released = heardFor(*atBen2, 500);
  std::cout << "push-to-talk at Ben's speaker: RMS " << closed << " before, " << open << " held (r > 0.99 in "
            << heldClean * 100 << "% of its windows), " << released << " a second after the release\n";
  EXPECT_LT(closed, open * 0.01);
  EXPECT_LT(released, open * 0.01);

  // The figure: a key press until Ben's first tone sample, against an unmute until it, in turns.
  for (int round = 0; round < 5; ++round) {
    keys.send(true, kControlL);
    pressedAt = steadyMs();
    keys.send(true, kSpace);
    byKey.append(untilLoud(*atBen2, pressedAt));
    keys.send(false, kSpace);
    keys.send(false, kControlL);
    waitUntil([] { return false; }, 1000);
  }
  await(pushToTalk.chooseOpenMic());
  QList<qint64> byUnmute;
  for (int round = 0; round < 6; ++round) {
    await(anaCalls->lease()->setMuted(true));
    waitUntil([] { return false; }, 1000);
    const qint64 from = steadyMs();
    runDetached(QStringLiteral("unmute"), anaCalls->lease()->setMuted(false));
    byUnmute.append(untilLoud(*atBen2, from));
  }
  std::sort(byKey.begin(), byKey.end());
  std::sort(byUnmute.begin(), byUnmute.end());
  const qint64 keyMedian = byKey[byKey.size() / 2], unmuteMedian = byUnmute[byUnmute.size() / 2];
  std::cout << "key press to Ben's first tone sample: median " << keyMedian << " ms; unmute to it: median "
            << unmuteMedian << " ms; ratio " << double(keyMedian) / double(std::max<qint64>(1, unmuteMedian))
            << " (1.2 at most)\n";

  // Ctrl+Shift+M in Ana's window mutes her with the "off" tone at her speaker; again, unmutes her.
  ana->app->window()->requestActivate();
  ASSERT_TRUE(waitUntil([&] { return ana->app->window()->isActive(); }, 5000));
  const auto toggle = [&] {
    const qint64 at = steadyMs();
    for (const uint8_t key : {kControlL, kShiftL, kKeyM}) keys.send(true, key);
    for (const uint8_t key : {kKeyM, kShiftL, kControlL}) keys.send(false, key);
    return at;
  };
  const qint64 mutedAt = toggle();
  EXPECT_TRUE(waitUntil([&] { return heardAt(*atAna, kShortcutOff, mutedAt, steadyMs(), false) >= 0; }, 5000))
      << "the off tone at Ana's speaker";
  waitUntil([] { return false; }, 500);
  const double muted = heardFor(*atBen2, 700);
  std::cout << "after Ctrl+Shift+M Ben hears RMS " << muted << "\n";
  EXPECT_LT(muted, open * 0.01);
  const qint64 unmutedAt = toggle();
  EXPECT_TRUE(waitUntil([&] { return heardAt(*atAna, kShortcutOn, unmutedAt, steadyMs(), false) >= 0; }, 5000))
      << "the on tone at Ana's speaker";
  EXPECT_GE(untilLoud(*atBen2, unmutedAt), 0);

  // White noise at Ana's microphone: Medium picked mid-call through the levels takes it down.
  auto& picks = the<roommedia::AudioDevicePicks>(*ana, "AudioDevicePicks");
  EXPECT_EQ(await(picks.pickMicrophone(QStringLiteral("micAnoise.monitor"))), roommedia::ChoiceOutcome::moved);
  waitUntil([] { return false; }, 1000);
  const double off = heardFor(*atBen2, 1500);
  auto& levels = the<roommedia::NoiseSuppressionLevels>(*ana, "NoiseSuppressionLevels");
  EXPECT_EQ(await(levels.pick(NoiseSuppressionLevel::medium)), roommedia::NoiseSuppressionPick::engaged);
  waitUntil([] { return false; }, 500);
  const qsizetype mark = atBen2->size();
  const double medium = heardFor(*atBen2, 1500);
  const double decibels = 20.0 * std::log10(off / std::max(medium, 1e-9));
  std::cout << "Ben receives Ana's noise at RMS " << off << " off and " << medium << " at Medium: " << decibels
            << " dB less\n";
  EXPECT_GE(decibels, 6.0);
  EXPECT_GT(atBen2->size() - mark, 48000) << "the call goes on";
}

TEST_F(CallsE2eTest, ACallAndAVoiceChannelBetweenTwoApps) {
  ASSERT_NO_FATAL_FAILURE(signUpBoth());
  ASSERT_NO_FATAL_FAILURE(declinedCall());
  ASSERT_NO_FATAL_FAILURE(answeredCall());
  ASSERT_NO_FATAL_FAILURE(cutCall());
  ASSERT_NO_FATAL_FAILURE(inviteFigure());
  ASSERT_NO_FATAL_FAILURE(voiceChannel());
  ASSERT_NO_FATAL_FAILURE(voiceControls());
  looks(*ana, QStringLiteral("calls-voice"));
  ASSERT_TRUE(tell(QStringLiteral("looks calls-voice")));

  // Ben, the server's owner, moves Ana to the lounge, then deletes the channel she is in.
  ASSERT_TRUE(tell(QStringLiteral("move %1 %2").arg(anaId, lounge)));
  ASSERT_TRUE(waitUntil([&] { return !anaCalls->orders.isEmpty(); }));
  const auto* move = std::get_if<roommedia::VoiceMoveOrder>(&anaCalls->orders[0]);
  ASSERT_TRUE(move);
  EXPECT_EQ(move->moderator.byUserId, benId);
  EXPECT_EQ(move->fromChannelId, talk);
  EXPECT_EQ(move->toChannelId, lounge);
  ASSERT_TRUE(tell(QStringLiteral("delete-channel ") + talk));
  ASSERT_TRUE(waitUntil([&] { return anaCalls->closed.contains(talk); }));
  EXPECT_TRUE(waitUntil([&] { return anaCalls->lease()->end().has_value(); }, 10000));
  EXPECT_EQ(anaCalls->lease()->end(), roommedia::LeaseEnd::closed(calls::RoomEnding::roomDeleted));
}

// A benchmark, built but not run by CTest (its filter takes CallsE2eTest only): Ben's process CPU
// while Ana's 640×360 camera is on his stage, against his call minimised to the strip (received,
// not drawn), in paired windows of 4 s.
class CallsStagedCameraBench : public CallsE2eTest {};

TEST_F(CallsStagedCameraBench, BensCpuWithTheCameraStagedAgainstMinimized) {
  ASSERT_NO_FATAL_FAILURE(signUpBoth());
  ASSERT_TRUE(ana->click(QStringLiteral("chat-call")));
  ASSERT_TRUE(tell(QStringLiteral("rings")));
  ASSERT_TRUE(tell(QStringLiteral("accept")));
  ASSERT_TRUE(waitUntil([&] { return blocOf(*ana).state().session.state == calls::CallState::active; }, 20000));
  ASSERT_TRUE(ana->click(QStringLiteral("call-camera")));
  QString size;
  ASSERT_TRUE(tell(QStringLiteral("sees-camera ") + anaId, &size));
  ASSERT_EQ(size, QStringLiteral("640x360"));
  ASSERT_TRUE(tell(QStringLiteral("shows call-stage-face")));
  waitUntil([] { return false; }, 3000);
  // One window of Ben's CPU milliseconds; -1 when a step failed.
  const auto window = [&](const char* move, const char* back) -> double {
    if (!tell(QString::fromLatin1(move))) return -1;
    waitUntil([] { return false; }, 1000);
    QString spent;
    if (!tell(QStringLiteral("cpu 4000"), &spent) || !tell(QString::fromLatin1(back))) return -1;
    return spent.toDouble();
  };
  const ravok::test::PairedFigure figure = ravok::test::pairedRuns(
      6, [&] { return window("minimize", "restore"); },
      [&] { return window("shows call-stage-face", "shows call-stage-face"); });
  ravok::test::printFigure("Ben's CPU, Ana's 640x360 camera staged / call minimized", figure, "ms per 4 s");
  EXPECT_GT(figure.anchor, 0);
  EXPECT_LE(figure.ratio, 1.3);
  ASSERT_TRUE(tell(QStringLiteral("hangup")));
}

}  // namespace
}  // namespace ravok::app
