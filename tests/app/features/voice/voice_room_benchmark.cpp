// The voice room of 16 people in a 1100×720 window, drawn frame after frame: once with nobody's
// state changing (the anchor, the idle page) and once with who speaks toggling ten times a second
// (each toggle rewrites one seat's role), in turn for several rounds in the same run; prints the
// frame times of both (p50, p95, p99, max), the ratio of the p99s and the machine's load. Target:
// the speaking page's p99 at most 1.2 × the idle page's. Run by hand under Xvfb, best in Release
// (`cmake --preset bench && cmake --build --preset bench --target voice_room_benchmark`, then
// `xvfb-run -a build/bench/tests/app/features/voice/voice_room_benchmark [rounds] [seconds]`); not
// run by CTest.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "features/voice/bloc/voice_channel_bloc.h"
#include "features/voice/voice_room_view_model.h"
#include "support/fake_overlay_presenter.h"
#include "support/view_stage.h"
#include "voice_fakes.h"

using namespace ravok;
using namespace ravok::voice;
using namespace ravok::voice::test;

namespace {

const char* kView = R"(
import QtQuick
import Ravok.Features.Voice
Window {
    id: root
    required property VoiceRoomViewModel room
    width: 1100; height: 720; visible: true
    VoiceRoomView { anchors.fill: parent; viewModel: root.room }
}
)";

QString loadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("unknown");
  return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(p * (values.size() - 1) + 0.5))];
}

// Frame times of `window` redrawn continuously for `seconds`, with `step` run every 100 ms.
std::vector<double> frames(QApplication& app, QQuickWindow* window, double seconds, const std::function<void()>& step) {
  std::vector<double> out;
  QElapsedTimer clock;
  qint64 last = -1;
  const QMetaObject::Connection swapped = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
    const qint64 now = clock.nsecsElapsed();
    if (last >= 0) out.push_back((now - last) / 1e6);
    last = now;
    if (now > qint64(seconds * 1e9)) {
      app.quit();
      return;
    }
    window->update();
  });
  QTimer toggles;
  if (step) {
    QObject::connect(&toggles, &QTimer::timeout, step);
    toggles.start(100);
  }
  clock.start();
  window->update();
  app.exec();
  QObject::disconnect(swapped);
  return out;
}

void print(const char* what, const std::vector<double>& series) {
  std::printf("%s: %zu frames  p50 %.2f  p95 %.2f  p99 %.2f  max %.2f ms\n", what, series.size(),
              percentile(series, 0.5), percentile(series, 0.95), percentile(series, 0.99),
              *std::max_element(series.begin(), series.end()));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
  const double seconds = argc > 2 ? std::max(1.0, atof(argv[2])) : 5.0;

  ravok::test::ViewStage stage;
  stage.translations.install(QStringLiteral("en"));
  QStringList log;
  FakeRoomMedia media(log, stage.clock);
  FakeSignaling signaling(log, stage.clock);
  FakeVoiceSocket socket;
  FakeOwnUser me;
  sync::VoicePresenceStore presence;
  ravok::test::FakeOverlayPresenter overlays;
  VoiceChannelBloc::Dependencies d;
  d.media = &media;
  d.signaling = &signaling;
  d.presence = &presence;
  d.signedIn = &me;
  d.socket = &socket;
  d.listDevices = [](QString) -> QCoro::Task<QList<qint64>> { co_return QList<qint64>{1}; };
  d.texts = [] { return l10n::AppLocalizations::lookup(QStringLiteral("en")); };
  d.windowHidden = [](std::function<void(bool)>) { return Subscription(); };
  d.newSeed = [] { return crypto::SecretBytes::copyOf(QByteArray(32, 's')); };
  d.clock = &stage.clock;
  VoiceChannelBloc bloc(std::move(d));

  QStringList people{QStringLiteral("me")};
  QStringList identities;
  for (int i = 1; i < 16; ++i) {
    people << QStringLiteral("u%1").arg(i);
    identities << QStringLiteral("u%1:1").arg(i);
  }
  presence.apply(presenceOf(QStringLiteral("v1"), people));
  bloc.add(VoiceChannelJoinRequested{QStringLiteral("v1"), QStringLiteral("s1")});
  media.staged.showSpeaking(identities);

  VoiceRoomParts parts;
  parts.bloc = &bloc;
  parts.presence = &presence;
  parts.translations = &stage.translations;
  parts.overlays = &overlays;
  VoiceRoomViewModel room(parts, QStringLiteral("v1"), QStringLiteral("Lounge"), QStringLiteral("s1"));
  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  engine.setInitialProperties({{QStringLiteral("room"), QVariant::fromValue(&room)}});
  engine.loadData(kView);
  if (engine.rootObjects().isEmpty()) return 1;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  std::printf("seats on the page: %d; load %s\n", room.seats()->rowCount(), qPrintable(loadAverage()));

  int tick = 0;
  const auto toggle = [&] {
    // One speaker after another, as talk goes round the room.
    QStringList now = identities;
    now[tick % now.size()] += QLatin1Char('*');
    ++tick;
    media.staged.showSpeaking(now);
  };
  std::vector<double> idle;
  std::vector<double> speaking;
  frames(app, window, 1.0, {});  // warm-up
  for (int r = 0; r < rounds; ++r) {
    const std::vector<double> quiet = frames(app, window, seconds, {});
    const std::vector<double> talk = frames(app, window, seconds, toggle);
    idle.insert(idle.end(), quiet.begin(), quiet.end());
    speaking.insert(speaking.end(), talk.begin(), talk.end());
    std::printf("round %d: p99 idle %.2f ms, speaking %.2f ms (%.2f×)\n", r + 1, percentile(quiet, 0.99),
                percentile(talk, 0.99), percentile(talk, 0.99) / percentile(quiet, 0.99));
  }
  print("idle page (anchor)", idle);
  print("speaking at 10 Hz", speaking);
  std::printf("p99 ratio %.2f× (target ≤ 1.2×), %d speaking changes, load %s\n",
              percentile(speaking, 0.99) / percentile(idle, 0.99), tick, qPrintable(loadAverage()));
  return 0;
}
