// A voice channel between two app processes, each with a data folder of its own, against the
// loopback service and its SFU in a third, with a PulseAudio daemon of the test's own: Ayşe's
// microphone is a 440 Hz sine spoken in syllables, Bora's a silent source. This process runs Ayşe's app; Bora's is this
// program again in peer mode ("VoicePeer.Run"). The server and its voice channel are made through
// the service's routes. Ayşe opens the channel (0 of 50, Join) and joins; Bora joins from its voice
// row; both see two tiles; while Ayşe's tone plays, Bora's tile of her lights and shows the
// speaking bars; she mutes (the mic-off mark, no border within a second) and deafens; Bora's test
// pattern camera shows in her grid; Bora opens "/voice/room" and leaves from it (the page pops) and
// comes back; Ayşe's sockets are cut for 10 s (both rosters hold her again, and Bora's border of
// her lights again); she signs out, and Bora's grid drops her within 2 s. Pictures of both windows
// at each step, in both themes and languages, go to build/<preset>/view-shots ("e2e-voice-...").

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "app/desktop_app.h"
#include "app_driver.h"
#include "core/navigation/router.h"
#include "core/network/server_api.h"
#include "core/network/server_invite_api.h"
#include "core/settings/language.h"
#include "core/settings/simple_settings.h"
#include "features/auth/bloc/auth_bloc.h"
#include "features/servers/bloc/server_list_bloc.h"
#include "features/servers/server_workspace_view_model.h"
#include "features/voice/bloc/voice_channel_bloc.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"
#include "window_test_helpers.h"

namespace ravok::app {
namespace {

using ravok::test::waitUntil;
using test::Driver;
using test::shown;

// A PulseAudio daemon of the test's own, on a socket of its own: a silent source ("quiet"), a null
// sink "voice" whose monitor is a microphone, and a null sink "out" to play into; started, it is the
// server of this process and of the processes it starts.
class PulseSources {
 public:
  bool start() {
    if (!dir_.isValid()) return false;
    const QString socket = dir_.filePath(QStringLiteral("native"));
    QFile script(dir_.filePath(QStringLiteral("default.pa")));
    if (!script.open(QIODevice::WriteOnly)) return false;
    script.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                                "load-module module-null-source source_name=quiet rate=48000 channels=1\n"
                                "load-module module-null-sink sink_name=voice rate=48000 channels=1\n"
                                "load-module module-null-sink sink_name=out rate=48000 channels=1\n")
                     .arg(socket)
                     .toUtf8());
    script.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dir_.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(
        QStringLiteral("pulseaudio"),
        {QStringLiteral("-n"), QStringLiteral("-F"), script.fileName(), QStringLiteral("--daemonize=no"),
         QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
         QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=1")});
    if (!process_.waitForStarted(5000)) return false;
    if (!waitUntil([&] { return QFile::exists(socket); }, 10000)) return false;
    qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    qputenv("PULSE_SINK", "out");
    return true;
  }
  ~PulseSources() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(3000)) process_.kill();
  }

 private:
  QTemporaryDir dir_;
  QProcess process_;
};

// A 440 Hz sine played into the "voice" sink, 450 ms on and 150 ms off like syllables: the
// microphone's noise suppression (always on, as in every call) takes a tone that never stops for
// noise within a second and silences it.
class SpokenTone {
 public:
  bool start() {
    player_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    player_.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--device=voice"),
                                            QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                                            QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=40")});
    if (!player_.waitForStarted(5000)) return false;
    clock_.start();
    QObject::connect(&feed_, &QTimer::timeout, [this] { write(); });
    feed_.start(20);
    write();
    return true;
  }
  ~SpokenTone() {
    feed_.stop();
    player_.closeWriteChannel();
    player_.kill();
    player_.waitForFinished(3000);
  }

 private:
  // Samples up to 100 ms ahead of the clock.
  void write() {
    const qint64 wanted = (clock_.elapsed() + 100) * 48;
    QByteArray chunk;
    for (; written_ < wanted; ++written_) {
      const qint64 inCycle = written_ % (48 * 600);
      const double envelope = inCycle < 48 * 450 ? std::min(1.0, std::min(inCycle, 48 * 450 - inCycle) / 240.0) : 0.0;
      const auto sample = qint16(12000 * envelope * std::sin(2 * M_PI * 440.0 * double(written_) / 48000.0));
      chunk.append(reinterpret_cast<const char*>(&sample), 2);
    }
    player_.write(chunk);
  }

  QProcess player_;
  QTimer feed_;
  QElapsedTimer clock_;
  qint64 written_ = 0;
};

QQuickItem* seatOf(Driver& d, const QString& userId) { return d.item(QStringLiteral("seat:") + userId); }

int countSeats(QQuickItem* item) {
  if (!item || !item->isVisible()) return 0;
  int count = item->objectName().startsWith(QLatin1String("seat:")) ? 1 : 0;
  for (QQuickItem* child : item->childItems()) count += countSeats(child);
  return count;
}
int seats(Driver& d) { return countSeats(d.app->window()->contentItem()); }

bool seatFlag(Driver& d, const QString& userId, const char* flag) {
  QQuickItem* seat = seatOf(d, userId);
  return shown(seat) && seat->property(flag).toBool();
}

// The seat's camera picture draws frames.
bool cameraShown(Driver& d, const QString& userId) {
  QQuickItem* seat = seatOf(d, userId);
  if (!shown(seat) || seat->property("picture").toString() != QLatin1String("camera")) return false;
  auto* video = seat->findChild<QQuickItem*>(QStringLiteral("tile-camera"));
  return video && !video->property("frameSize").toSize().isEmpty();
}

voice::VoiceChannelStatus statusOf(Driver& d) {
  return d.app->registry().ref<voice::VoiceChannelBloc>(QStringLiteral("VoiceChannelBloc")).state().status;
}

// The window in the light and dark theme, in English and Turkish ("<name>-<theme>-<language>");
// it ends light and in English. The effective language tells when the language took.
void looks(Driver& d, const QString& name) {
  auto& theme = d.app->registry().ref<settings::ThemeModeService>(QStringLiteral("ThemeModeService"));
  auto& choice = d.app->registry().ref<settings::LanguageChoiceService>(QStringLiteral("LanguageChoiceService"));
  auto& language = d.app->registry().ref<settings::EffectiveLanguage>(QStringLiteral("EffectiveLanguage"));
  d.picture(name + QStringLiteral("-light-en"));
  ravok::test::await(theme.setMode(settings::ThemeMode::dark));
  d.picture(name + QStringLiteral("-dark-en"));
  ravok::test::await(choice.setChoice(settings::LanguageChoice::tr));
  EXPECT_TRUE(waitUntil([&] { return language.locale() == QLatin1String("tr"); }));
  d.picture(name + QStringLiteral("-dark-tr"));
  ravok::test::await(theme.setMode(settings::ThemeMode::light));
  d.picture(name + QStringLiteral("-light-tr"));
  ravok::test::await(choice.setChoice(settings::LanguageChoice::en));
  EXPECT_TRUE(waitUntil([&] { return language.locale() == QLatin1String("en"); }));
}

// The server on the rail, chosen.
bool openServer(Driver& d, const QString& serverId) {
  ravok::test::await(d.app->registry().ref<servers::ServerListBloc>(QStringLiteral("ServerListBloc")).refresh());
  if (!d.click(QStringLiteral("rail-server-") + serverId, 20000)) return false;
  return waitUntil([&] { return shown(d.item(QStringLiteral("server-workspace-channels"))); });
}

// Bora's process: reads commands on standard input and answers "peer: ok|fail <command> [value]".
TEST(VoicePeer, Run) {
  const QString base = qEnvironmentVariable("RAVOK_PEER_BASE");
  if (base.isEmpty()) GTEST_SKIP() << "run by the two-process test";
  Driver bora(base, QStringLiteral("voice-bora"));
  ASSERT_TRUE(bora.ok);
  test::servePeer(bora, [&bora](test::PeerCommand& command) {
    const QString& name = command.name;
    const QString first = command.words.value(1);
    // "redeem <code> <serverId>": the server joined through the service's route, then opened.
    if (name == QLatin1String("redeem")) {
      auto& invites = bora.app->registry().ref<network::ServerInviteApi>(QStringLiteral("ServerInviteApi"));
      ravok::test::await(invites.redeem(first));
      return openServer(bora, command.words.value(2));
    }
    // "voicerow <channelId>": a click on the voice row joins.
    if (name == QLatin1String("voicerow")) {
      return bora.click(first) &&
             waitUntil([&] { return statusOf(bora) == voice::VoiceChannelStatus::inChannel; }, 30000);
    }
    if (name == QLatin1String("seats")) {
      const bool seen = waitUntil([&] { return seats(bora) == first.toInt(); }, 30000);
      command.value = QString::number(seats(bora));
      return seen;
    }
    // "lit <userId> <ms>": the seat's border lights within the time.
    if (name == QLatin1String("lit")) {
      return waitUntil([&] { return seatFlag(bora, first, "speaking"); }, command.words.value(2).toInt());
    }
    // "held <userId> <ms>": the seat's border every 100 ms for that time ("1" lit, "0" not).
    if (name == QLatin1String("held")) {
      QElapsedTimer timer;
      timer.start();
      QString trace;
      while (timer.elapsed() < command.words.value(2).toInt()) {
        trace += seatFlag(bora, first, "speaking") ? QLatin1Char('1') : QLatin1Char('0');
        QTest::qWait(100);
      }
      command.value = trace;
      return true;
    }
    // "dark <userId> <ms>": the seat's border is off within the time.
    if (name == QLatin1String("dark")) {
      return waitUntil([&] { return !seatFlag(bora, first, "speaking"); }, command.words.value(2).toInt());
    }
    // "mark <userId> <flag>": the seat shows that mark.
    if (name == QLatin1String("mark")) {
      return waitUntil([&] { return seatFlag(bora, first, command.words.value(2).toLatin1().constData()); }, 20000);
    }
    if (name == QLatin1String("camera")) {
      return bora.click(QStringLiteral("room-camera")) && waitUntil([&] {
               return bora.app->registry()
                   .ref<voice::VoiceChannelBloc>(QStringLiteral("VoiceChannelBloc"))
                   .state()
                   .camera.on;
             });
    }
    // "room": "/voice/room" opened as a notification or a deep route opens it.
    if (name == QLatin1String("room")) {
      bora.app->registry().ref<navigation::Router>(QStringLiteral("Router")).push(QStringLiteral("/voice/room"));
      return bora.onPage(QStringLiteral("/voice/room")) && bora.await(QStringLiteral("voice-room-page")) != nullptr;
    }
    // "mark-rail <item>": from the chats, the rail's return mark shows the channel in the workspace.
    if (name == QLatin1String("mark-rail")) {
      if (!bora.click(QStringLiteral("rail-chats")) || !waitUntil([&] { return !shown(bora.item(first)); })) {
        return false;
      }
      return bora.click(QStringLiteral("voice-return-mark")) && waitUntil([&] { return shown(bora.item(first)); });
    }
    // "leave-room": "Leave" on the room's page; the page pops.
    if (name == QLatin1String("leave-room")) {
      QQuickItem* page = bora.await(QStringLiteral("voice-room-page"));
      QQuickItem* leave = page ? test::findItem(page, QStringLiteral("room-leave")) : nullptr;
      return bora.clickItem(leave) &&
             waitUntil([&] { return !shown(bora.item(QStringLiteral("voice-room-page"))); }, 10000) &&
             statusOf(bora) == voice::VoiceChannelStatus::out;
    }
    // "gone <userId> <ms>": the seat leaves the grid within the time.
    if (name == QLatin1String("gone")) {
      return waitUntil([&] { return !shown(seatOf(bora, first)); }, command.words.value(2).toInt());
    }
    if (name == QLatin1String("back")) {
      return waitUntil([&] { return shown(seatOf(bora, first)); }, 40000);
    }
    if (name == QLatin1String("looks")) {
      looks(bora, first);
      return true;
    }
    return false;
  });
}

class VoiceE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
    if (!qEnvironmentVariable("RAVOK_PEER_BASE").isEmpty()) GTEST_SKIP() << "the peer runs only its own part";
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()) GTEST_SKIP() << "no pulseaudio";
    ASSERT_TRUE(pulse.start());
    ASSERT_TRUE(tone.start());
    ASSERT_TRUE(service.start({QStringLiteral("--control")}));
    base = service.base();
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      qputenv(name, QDir(ayseData.path()).filePath(QString::fromLatin1(name)).toUtf8());
  }
  void TearDown() override {
    peer.stop();
    ayse.reset();
    service.stop();
  }
  bool tell(const QString& command, QString* value = nullptr, int timeoutMs = 60000) {
    return peer.tell(command, value, timeoutMs);
  }
  void bothLook(const QString& step) {
    looks(*ayse, QStringLiteral("voice-") + step);
    EXPECT_TRUE(tell(QStringLiteral("looks voice-") + step));
  }
  voice::VoiceChannelBloc& ayseVoice() {
    return ayse->app->registry().ref<voice::VoiceChannelBloc>(QStringLiteral("VoiceChannelBloc"));
  }

  PulseSources pulse;
  SpokenTone tone;
  ravok::test::TempDir ayseData;
  ravok::test::TempDir boraData;
  test::DevServiceProcess service;
  test::PeerProcess peer;
  QString base;
  std::unique_ptr<Driver> ayse;
};

TEST_F(VoiceE2eTest, JoinSpeakMuteDeafenCameraLeaveACutSocketAndASignOut) {
  // Bora's microphone is the silent source, Ayşe's the tone.
  qputenv("PULSE_SOURCE", "quiet");
  ASSERT_TRUE(peer.start(QStringLiteral("VoicePeer.Run"), base, boraData.path()));
  qputenv("PULSE_SOURCE", "voice.monitor");
  QString boraId;
  ASSERT_TRUE(peer.signUp(service, QStringLiteral("bora@example.com"), QStringLiteral("bora"),
                          QStringLiteral("bora-password-1"), &boraId));
  ayse = std::make_unique<Driver>(base, QStringLiteral("voice-ayse"));
  ASSERT_TRUE(ayse->ok);
  ASSERT_TRUE(ayse->signUp(QStringLiteral("ayse@example.com"), QStringLiteral("ayse"),
                           QStringLiteral("ayse-password-1"),
                           [&](const QString& email) { return service.mailedCode(email); }));
  const QString ayseId = ayse->userId();

  // The server and its voice channel through the service's routes; Bora joins with the code.
  auto& serversApi = ayse->app->registry().ref<network::ServerApi>(QStringLiteral("ServerApi"));
  const network::ServerSummary atlas = ravok::test::await(serversApi.createServer(QStringLiteral("Atlas")));
  const std::optional<network::ChannelSummary> lounge =
      ravok::test::await(serversApi.createChannel(atlas.id, ChannelKind::voice, QStringLiteral("Lounge"), {}));
  ASSERT_TRUE(lounge);
  auto& invites = ayse->app->registry().ref<network::ServerInviteApi>(QStringLiteral("ServerInviteApi"));
  const QString code = ravok::test::await(invites.sharedCode(atlas.id)).code;
  ASSERT_TRUE(ayse->click(QStringLiteral("rail-servers")));
  ASSERT_TRUE(openServer(*ayse, atlas.id));
  ASSERT_TRUE(tell(QStringLiteral("redeem %1 %2").arg(code, atlas.id)));

  // Ayşe opens the channel: nobody in it yet, and the Join button.
  QQuickItem* workspace = ayse->await(QStringLiteral("server-workspace"));
  auto* model =
      workspace ? qobject_cast<servers::ServerWorkspaceViewModel*>(workspace->property("viewModel").value<QObject*>())
                : nullptr;
  ASSERT_NE(model, nullptr);
  ASSERT_TRUE(waitUntil([&] {
    for (const servers::ServerChannelRow& row : model->channels()->input().rows)
      if (row.id == lounge->id) return true;
    return false;
  }));
  for (const servers::ServerChannelRow& row : model->channels()->input().rows)
    if (row.id == lounge->id) model->openRow(row);
  QQuickItem* join = ayse->await(QStringLiteral("room-join"));
  ASSERT_NE(join, nullptr);
  QQuickItem* header = ayse->await(QStringLiteral("room-header"));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->property("subtitle").toString(), QStringLiteral("Voice channel · encrypted · 0 of 50"));
  bothLook(QStringLiteral("1-outside"));
  ASSERT_TRUE(ayse->clickItem(join));
  ASSERT_TRUE(waitUntil([&] { return ayseVoice().state().status == voice::VoiceChannelStatus::inChannel; }, 30000));

  // Bora joins from his voice row: both see two tiles.
  ASSERT_TRUE(tell(QStringLiteral("voicerow ") + lounge->id));
  EXPECT_TRUE(waitUntil([&] { return seats(*ayse) == 2; }, 30000));
  QString count;
  EXPECT_TRUE(tell(QStringLiteral("seats 2"), &count)) << count.toStdString();

  // Ayşe's tone lights her tile at Bora's.
  EXPECT_TRUE(tell(QStringLiteral("lit %1 20000").arg(ayseId))) << "the tone was heard as speaking";
  QString trace;
  EXPECT_TRUE(tell(QStringLiteral("held %1 3000").arg(ayseId), &trace));
  EXPECT_FALSE(trace.contains(QLatin1Char('0'))) << "the tone keeps her lit: " << trace.toStdString();
  bothLook(QStringLiteral("2-speaking"));

  // She mutes: the mic-off mark, and the border goes within a second.
  ASSERT_TRUE(ayse->click(QStringLiteral("room-mute")));
  EXPECT_TRUE(tell(QStringLiteral("mark %1 micOffMark").arg(ayseId)));
  EXPECT_TRUE(tell(QStringLiteral("dark %1 1000").arg(ayseId)));
  ASSERT_TRUE(ayse->click(QStringLiteral("room-deafen")));
  EXPECT_TRUE(tell(QStringLiteral("mark %1 deafenedMark").arg(ayseId)));
  bothLook(QStringLiteral("3-muted-deafened"));

  // Bora's test pattern camera shows in Ayşe's grid.
  ASSERT_TRUE(tell(QStringLiteral("camera")));
  EXPECT_TRUE(waitUntil([&] { return cameraShown(*ayse, boraId); }, 30000));
  bothLook(QStringLiteral("4-camera"));

  // Bora opens the room's page and leaves from it: the page pops. Then he comes back.
  ASSERT_TRUE(tell(QStringLiteral("room")));
  EXPECT_TRUE(tell(QStringLiteral("shot voice-5-room-page")));
  ASSERT_TRUE(tell(QStringLiteral("leave-room")));
  EXPECT_TRUE(waitUntil([&] { return !shown(seatOf(*ayse, boraId)); }, 10000));
  bothLook(QStringLiteral("5-left"));
  ASSERT_TRUE(tell(QStringLiteral("voicerow ") + lounge->id));
  ASSERT_TRUE(tell(QStringLiteral("seats 2")));
  // Elsewhere in the app, the rail's voice mark brings the room back in the workspace.
  ASSERT_TRUE(tell(QStringLiteral("mark-rail room-header")));
  // Her microphone open again for what follows.
  ASSERT_TRUE(ayse->click(QStringLiteral("room-mute")));
  ASSERT_TRUE(waitUntil([&] { return !ayseVoice().state().isMuted && !ayseVoice().state().isDeafened; }));
  EXPECT_TRUE(tell(QStringLiteral("lit %1 20000").arg(ayseId)));

  // Ayşe's sockets are cut for 10 s: the service drops her, and both rosters hold her again once
  // her socket is back; Bora hears her again.
  ASSERT_EQ(service.control(QStringLiteral("cut ayse@example.com 10")), QStringLiteral("-"));
  EXPECT_TRUE(tell(QStringLiteral("gone %1 10000").arg(ayseId))) << "the service dropped her";
  EXPECT_TRUE(tell(QStringLiteral("back ") + ayseId)) << "Bora's roster holds her again";
  EXPECT_TRUE(waitUntil([&] { return shown(seatOf(*ayse, ayseId)) && seats(*ayse) == 2; }, 40000));
  EXPECT_EQ(ayseVoice().state().status, voice::VoiceChannelStatus::inChannel) << "the session went on";
  EXPECT_TRUE(tell(QStringLiteral("lit %1 30000").arg(ayseId))) << "her keys healed";
  bothLook(QStringLiteral("6-after-cut"));

  // She signs out: Bora's grid drops her within 2 s.
  ayse->app->registry().ref<auth::AuthBloc>(QStringLiteral("AuthBloc")).add(auth::SignOutRequested{});
  EXPECT_TRUE(tell(QStringLiteral("gone %1 2000").arg(ayseId))) << "her microphone left with her session";
  EXPECT_TRUE(waitUntil([&] { return ayse->onPage(QStringLiteral("/auth")); }, 20000));
  EXPECT_EQ(ayseVoice().ownUserId(), std::nullopt);
  EXPECT_TRUE(tell(QStringLiteral("shot voice-7-signed-out")));
  peer.write(QStringLiteral("quit"));
}

}  // namespace
}  // namespace ravok::app
