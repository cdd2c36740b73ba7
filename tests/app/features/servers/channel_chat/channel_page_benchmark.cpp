// Benchmark (run by hand under Xvfb, best in Release; not run by CTest): a text channel's real view
// in a window over its real state holder, whose history (the fake of channel_chat_fakes.h) holds
// 100,000 seeded messages of a dozen members with mention chips, replies and reactions among them.
// The thread is scrolled from the newest end towards the oldest at a steady speed for a while, the
// holder paging older messages in as the view asks for them, and the frame times are printed
// (p50, p95, p99, max) with the rows paged in, and apart the frames in which an older page came in.
// Compare its p99 with thread_kit_benchmark's, run at the same speed in the same minute:
//   xvfb-run -a channel_page_benchmark [pixels per second = 20000] [seconds = 60]

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/features/servers/channel_chat_fakes.h"
#include "features/servers/bloc/channel_chat_bloc.h"
#include "features/servers/channel_chat/channel_view_model.h"
#include "shared/design/overlays/qml_overlay_presenter.h"
#include "shared/design/thread/thread_kit_qml.h"
#include "support/fake_media_platform.h"
#include "support/scroll_frames.h"
#include "support/temp_dir.h"
#include "support/view_stage.h"

using namespace ravok;
using namespace ravok::servers;

namespace {

constexpr qint64 kSeeded = 100'000;
constexpr double kDefaultPixelsPerSecond = 20000;

const char* kView = R"(
import QtQuick
import Ravok.Design
import Ravok.Features.Servers
Window {
    id: win
    required property ChannelViewModel channel
    width: 900; height: 720; visible: true
    color: AppTheme.colors.canvas
    ChannelView { anchors.fill: parent; viewModel: win.channel }
}
)";

const char* const kLines[] = {
    "Morning! The build is green again.",
    "Could someone look at the flaky upload test before lunch?",
    "Release notes are in the doc, please add your bits by Thursday.",
    "I moved the standup to half past ten, the room was taken.",
    "Nice work on the scroll speed, it feels much better now.",
    // One long line, written across two (parenthesised, so that clang knows the joining is meant).
    ("Does anyone know why the staging server keeps restarting overnight? It started after the last deploy and "
     "the logs only show the watchdog."),
    "ok",
    "Lunch at the usual place?",
};

class NoPreview final : public chats::MediaPreviewDoor {
 public:
  QCoro::Task<std::optional<std::vector<chats::OutgoingAttachment>>> present(QString,
                                                                             QList<media::PickedFile>) override {
    co_return std::nullopt;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const double speed = argc > 1 ? std::atof(argv[1]) : kDefaultPixelsPerSecond;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 60;
  ravok::test::ViewStage stage;
  stage.translations.install(QStringLiteral("en"));
  design::QmlOverlayPresenter overlays(stage.clock);
  design::QmlOverlayPresenter::install(&overlays);
  design::ThreadKit kit(design::LinkPorts{&overlays, nullptr, nullptr, nullptr});
  design::ThreadKit::install(&kit);

  servers::test::FakeHistory history;
  for (qint64 id = 1; id <= kSeeded; ++id) {
    const QString sender = QStringLiteral("u%1").arg(id % 12);
    QString text = QString::fromUtf8(kLines[id % 8]);
    if (id % 7 == 0) text = QStringLiteral("<@u%1> ").arg((id + 3) % 12) + text;
    QJsonObject more;
    if (id % 11 == 0 && id > 1) {
      more.insert("reply_to", QJsonObject{{"id", id - 1},
                                          {"from_user", QStringLiteral("u%1").arg((id - 1) % 12)},
                                          {"text", QString::fromUtf8(kLines[(id - 1) % 8]).left(100)}});
    }
    if (id % 5 == 0) more.insert("reactions", QJsonArray{QJsonObject{{"emoji", "👍"}, {"count", 2}}});
    history.model.add(servers::test::messageJson(id, sender, text, more));
  }
  servers::test::FakeSocket socket;
  servers::test::FakeTokens tokens;
  servers::test::FakeServerReads members;
  for (int i = 0; i < 12; ++i) {
    members.members.append(QJsonObject{{"user_id", QStringLiteral("u%1").arg(i)},
                                       {"username", QStringLiteral("member%1").arg(i)},
                                       {"display_name", QStringLiteral("Member %1").arg(i)},
                                       {"role_ids", QJsonArray{}}});
  }
  ChannelChatPorts ports(history, socket, tokens);
  ports.servers = &members;
  ChannelChatBloc bloc(std::move(ports), QStringLiteral("c1"), QStringLiteral("s1"));

  ravok::test::TempDir dir;
  ravok::test::FakeMediaPlatform platform(dir.path());
  NoPreview preview;
  ChannelViewPorts viewPorts([&bloc]() -> const ChannelChatState& { return bloc.state(); },
                             [&bloc](ChannelChatEvent event) { bloc.add(std::move(event)); }, preview, platform,
                             [](const QString&) {});
  viewPorts.faces = &stage.services;
  navigation::ChannelRouteArgs args;
  args.serverId = QStringLiteral("s1");
  args.channelId = QStringLiteral("c1");
  args.channelName = QStringLiteral("general");
  args.permissions = network::Permissions{network::Permission::sendMessages, network::Permission::addReactions};
  ChannelViewModel view(std::move(viewPorts), l10n::AppLocalizations::lookup(QStringLiteral("en")), args, true,
                        &overlays);
  // How long the view takes to take in each state (a page paged in among them), apart from the frames.
  std::vector<double> applyMs;
  QObject::connect(&bloc, &StateHolderBase::stateChanged, &view, [&] {
    QElapsedTimer took;
    took.start();
    view.apply(bloc.state());
    applyMs.push_back(took.nsecsElapsed() / 1e6);
  });
  view.start();

  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  engine.setInitialProperties({{"channel", QVariant::fromValue<QObject*>(&view)}});
  engine.loadData(kView);
  if (engine.rootObjects().isEmpty()) return 1;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  auto* list = window->findChild<QQuickItem*>(QStringLiteral("channel-thread"));
  if (!list) return 1;

  // The frames in which a page came in (more than one row inserted since the last swap), apart.
  std::vector<double> pageFrames;
  std::vector<double> otherFrames;
  int inserted = 0;
  QObject::connect(view.messages(), &QAbstractItemModel::rowsInserted, window,
                   [&inserted](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
  QElapsedTimer swaps;
  qint64 lastSwap = -1;
  QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
    const qint64 now = swaps.nsecsElapsed();
    if (lastSwap >= 0) (inserted > 1 ? pageFrames : otherFrames).push_back((now - lastSwap) / 1e6);
    lastSwap = now;
    inserted = 0;
  });
  swaps.start();

  const int callsBefore = int(history.calls.size());
  // Standing at the top while an older page is asked for (or still to be asked) is waiting, not the end.
  const ravok::test::ScrollFrames frames =
      ravok::test::scrollToTop(window, list, speed, qint64(seconds * 1'000'000'000LL), [&bloc] {
        const ChannelChatReady* ready = bloc.state().ready();
        return ready && (ready->loadingOlder || (!ready->rows.isEmpty() && ready->rows.first()->id != 1));
      });
  if (frames.frameMs.empty()) return 1;
  const ChannelChatReady* ready = bloc.state().ready();
  std::printf(
      "channel of %lld messages scrolled at %.0f px/s for up to %.0f s: %zu frames, %lld rows held, %d older "
      "pages read, %s, backend %s\n",
      qlonglong(kSeeded), speed, seconds, frames.frameMs.size(), qlonglong(ready ? ready->rows.size() : 0),
      int(history.calls.size()) - callsBefore, frames.reachedTop ? "reached the oldest" : "stopped before the oldest",
      frames.backend);
  frames.print();
  if (!pageFrames.empty() && !otherFrames.empty()) {
    std::printf("frames taking a page in: %zu, ms p50 %.2f  p99 %.2f; the others: %zu, ms p50 %.2f  p99 %.2f\n",
                pageFrames.size(), ravok::test::ScrollFrames::percentile(pageFrames, 0.5),
                ravok::test::ScrollFrames::percentile(pageFrames, 0.99), otherFrames.size(),
                ravok::test::ScrollFrames::percentile(otherFrames, 0.5),
                ravok::test::ScrollFrames::percentile(otherFrames, 0.99));
  }
  if (!applyMs.empty()) {
    double sum = 0;
    for (const double ms : applyMs) sum += ms;
    std::printf("states taken in: %zu, ms p50 %.2f  p99 %.2f  max %.2f  total %.0f\n", applyMs.size(),
                ravok::test::ScrollFrames::percentile(applyMs, 0.5),
                ravok::test::ScrollFrames::percentile(applyMs, 0.99), *std::max_element(applyMs.begin(), applyMs.end()),
                sum);
  }
  return 0;
}
