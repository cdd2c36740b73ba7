#pragma once
// The pieces of the two-process voice test (voice_e2e_test.cpp): the PulseAudio daemon of the test's
// own, the spoken tone, and the probes of a window's voice room, roster and voice bar.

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
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "app/desktop_app.h"
#include "app_driver.h"
#include "core/navigation/router.h"
#include "core/network/server_api.h"
#include "core/network/server_invite_api.h"
#include "core/network/ws_manager.h"
#include "core/roommedia/livekit_room_media.h"
#include "core/settings/language.h"
#include "core/settings/simple_settings.h"
#include "core/sync/voice_presence.h"
#include "features/auth/bloc/auth_bloc.h"
#include "features/servers/bloc/server_list_bloc.h"
#include "features/servers/pages/server_workspace_view_model.h"
#include "features/voice/bloc/voice_channel_bloc.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"
#include "window_test_helpers.h"

namespace ravok::app::voice_e2e {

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
    ravok::test::endWithTheTest(process_);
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

inline QQuickItem* seatOf(Driver& d, const QString& userId) { return d.item(QStringLiteral("seat:") + userId); }

// Whether Bora plays Ayşe: both apps play into "out" and his microphone is the silent source, so
// what is loud at its monitor is Bora playing her. True once half a second there holds her tone (a
// fifth of its samples louder than a whisper: her syllables leave gaps) within `budgetMs`.
inline bool boraPlaysHer(int budgetMs) {
  QProcess recorder;
  recorder.start(QStringLiteral("parec"),
                 {QStringLiteral("--device=out.monitor"), QStringLiteral("--format=s16le"),
                  QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
  if (!recorder.waitForStarted(5000)) return false;
  constexpr qsizetype kWindow = 24000;  // samples
  QByteArray pending;
  bool heard = false;
  waitUntil(
      [&] {
        pending += recorder.readAllStandardOutput();
        while (!heard && pending.size() >= 2 * kWindow) {
          const auto* samples = reinterpret_cast<const qint16*>(pending.constData());
          const auto loud = std::count_if(samples, samples + kWindow, [](qint16 v) { return std::abs(int(v)) > 1000; });
          pending.remove(0, 2 * kWindow);
          heard = loud >= kWindow / 5;
        }
        return heard;
      },
      budgetMs);
  recorder.kill();
  recorder.waitForFinished(3000);
  return heard;
}

// The index of the key her own frames are sent under, or -1 outside a room.
inline int ownKeyIndex(Driver& d) {
  const auto room =
      d.app->registry().ref<roommedia::LiveKitRoomMedia>(QStringLiteral("LiveKitRoomMedia")).controller().room();
  if (!room || !room->options().frameKeys || !room->localParticipant()) return -1;
  return room->options().frameKeys->latestIndex(room->localParticipant()->identity()).value_or(-1);
}

inline bool inRoster(Driver& d, const QString& channelId, const QString& userId) {
  const auto& presence = d.app->registry().ref<sync::VoicePresenceStore>(QStringLiteral("VoicePresenceStore"));
  const QList<sync::VoiceOccupant> occupants = presence.occupantsOf(channelId);
  return std::any_of(occupants.begin(), occupants.end(),
                     [&](const sync::VoiceOccupant& o) { return o.userId == userId; });
}

inline int countSeats(QQuickItem* item) {
  if (!item || !item->isVisible()) return 0;
  int count = item->objectName().startsWith(QLatin1String("seat:")) ? 1 : 0;
  for (QQuickItem* child : item->childItems()) count += countSeats(child);
  return count;
}
inline int seats(Driver& d) { return countSeats(d.app->window()->contentItem()); }

inline bool seatFlag(Driver& d, const QString& userId, const char* flag) {
  QQuickItem* seat = seatOf(d, userId);
  return shown(seat) && seat->property(flag).toBool();
}

// The seat's camera picture draws frames.
inline bool cameraShown(Driver& d, const QString& userId) {
  QQuickItem* seat = seatOf(d, userId);
  if (!shown(seat) || seat->property("picture").toString() != QLatin1String("camera")) return false;
  auto* video = seat->findChild<QQuickItem*>(QStringLiteral("tile-camera"));
  return video && !video->property("frameSize").toSize().isEmpty();
}

// A visible item whose text starts with `prefix` (a toast, a line), or none.
inline QQuickItem* textItem(QQuickItem* item, const QString& prefix) {
  if (!item || !item->isVisible()) return nullptr;
  if (item->property("text").toString().startsWith(prefix)) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = textItem(child, prefix)) return found;
  return nullptr;
}

// What the workspace's column bar says, or shows.
inline QQuickItem* columnBarItem(Driver& d, const QString& name) {
  return test::findItem(d.item(QStringLiteral("server-workspace-voice-bar")), name);
}

inline voice::VoiceChannelStatus statusOf(Driver& d) {
  return d.app->registry().ref<voice::VoiceChannelBloc>(QStringLiteral("VoiceChannelBloc")).state().status;
}

// The window in the light and dark theme, in English and Turkish ("<name>-<theme>-<language>");
// it ends light and in English. The effective language tells when the language took.
inline void looks(Driver& d, const QString& name) {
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

// What the room's header and grid show: the subtitle, LIVE, the seats.
inline QString roomLooks(Driver& d) {
  QQuickItem* header = d.item(QStringLiteral("room-header"));
  return QStringLiteral("\"%1\", %2, %3 seats")
      .arg(header ? header->property("subtitle").toString() : QStringLiteral("no header"),
           shown(d.item(QStringLiteral("room-live"))) ? QStringLiteral("LIVE") : QStringLiteral("not live"))
      .arg(seats(d));
}
inline bool emptyRoom(Driver& d, const QString& subtitle) {
  QQuickItem* header = d.item(QStringLiteral("room-header"));
  return header && header->property("subtitle").toString() == subtitle && !shown(d.item(QStringLiteral("room-live"))) &&
         seats(d) == 0;
}

// The server on the rail, chosen.
inline bool openServer(Driver& d, const QString& serverId) {
  ravok::test::await(d.app->registry().ref<servers::ServerListBloc>(QStringLiteral("ServerListBloc")).refresh());
  if (!d.click(QStringLiteral("rail-server-") + serverId, 20000)) return false;
  return waitUntil([&] { return shown(d.item(QStringLiteral("server-workspace-channels"))); });
}

}  // namespace ravok::app::voice_e2e
