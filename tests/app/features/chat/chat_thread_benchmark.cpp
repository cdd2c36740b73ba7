// Scrolls a 500-message window of the chat thread's real rows (text bubbles with stamps and
// delivery marks, quotes, notices, day labels, deleted and unreadable lines, photo, video and file
// tiles with pictures decoded through the bounded provider, reaction chips) from the newest to the
// oldest at a steady speed, and prints the frame times (p50, p95, p99, max) and the scene graph's
// backend. Run by hand under Xvfb (`xvfb-run -a chat_thread_benchmark`), best in Release; not run
// by CTest. Target: p99 under 16 ms.
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <cstdio>
#include <vector>

#include "core/media/bounded_image.h"
#include "shared/design/overlays/qml_overlay_presenter.h"
#include "shared/design/thread/thread_kit_qml.h"
#include "support/fake_media_platform.h"
#include "support/fake_overlay_presenter.h"
#include "support/scroll_frames.h"
#include "support/temp_dir.h"
#include "support/view_stage.h"
#include "thread_scene.h"

using namespace ravok;
using namespace ravok::chats;

namespace {
constexpr int kMessages = 500;
constexpr double kPixelsPerSecond = 4000;

const char* kView = R"(
import QtQuick
import Ravok.Design
import Ravok.Features.Chat
Window {
    id: win
    required property ThreadModel thread
    width: 900; height: 720; visible: true
    color: AppTheme.colors.canvas
    ChatThread { objectName: "chat"; anchors.fill: parent; viewModel: win.thread }
}
)";

// The scene's rows repeated, each round a day later, cut to `count`.
std::vector<storage::Message> window(qint64 nowMs, int count) {
  std::vector<storage::Message> rows;
  const std::vector<storage::Message> scene = chats::test::sceneThread(nowMs);
  for (int round = 0; int(rows.size()) < count; ++round) {
    for (storage::Message m : scene) {
      if (int(rows.size()) == count) break;
      m.id = QStringLiteral("r%1-%2").arg(round).arg(m.id);
      m.createdAt = m.createdAt.addDays(round - 30);
      if (m.replyTo) m.replyTo = QStringLiteral("r%1-%2").arg(round).arg(*m.replyTo);
      rows.push_back(m);
    }
  }
  return rows;
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ravok::test::ViewStage stage;
  design::QmlOverlayPresenter overlays(stage.clock);
  design::QmlOverlayPresenter::install(&overlays);
  design::ThreadKit kit(design::LinkPorts{&overlays, nullptr, nullptr, nullptr});
  design::ThreadKit::install(&kit);

  ravok::test::TempDir dir;
  chats::test::SceneMedia media(dir.path());
  ravok::test::FakeMediaPlatform platform(dir.path());
  ravok::test::FakeOverlayPresenter tileOverlays;
  chats::test::SceneActions actions;
  ThreadModel thread(ThreadModel::Services{stage.clock, TileServices{media, platform, tileOverlays, stage.clock, true},
                                           &actions, true});
  thread.setPeople(chats::test::scenePeople());
  thread.setMessages(window(stage.clock.nowMs(), kMessages), chats::test::sceneReactions(), true);

  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  engine.addImageProvider(QString::fromLatin1(media::BoundedImageProvider::kProviderId),
                          new media::BoundedImageProvider);
  engine.setInitialProperties({{"thread", QVariant::fromValue<QObject*>(&thread)}});
  engine.loadData(kView);
  if (engine.rootObjects().isEmpty()) return 1;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  auto* list = window->findChild<QQuickItem*>("chat-thread-list");
  if (!list) return 1;

  const ravok::test::ScrollFrames frames = ravok::test::scrollToTop(window, list, kPixelsPerSecond, 120'000'000'000LL);
  if (frames.frameMs.empty()) return 1;
  std::printf("chat thread of %d messages, %zu frames, %s, backend %s\n", kMessages, frames.frameMs.size(),
              frames.reachedTop ? "scrolled to the oldest" : "stopped after 120 s before the oldest", frames.backend);
  frames.print();
  return 0;
}
