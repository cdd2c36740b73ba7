// Scrolls a 500-message window of the chat thread's real rows (text bubbles with stamps and
// delivery marks, quotes, notices, day labels, deleted and unreadable lines, photo, video and file
// tiles with pictures decoded through the bounded provider, reaction chips) from the newest to the
// oldest at a steady speed, and prints the frame times (p50, p95, p99, max) and the scene graph's
// backend. Run by hand under Xvfb (`xvfb-run -a chat_thread_benchmark`), best in Release; not run
// by CTest. Target: p99 under 16 ms.
#include <QApplication>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/media/bounded_image.h"
#include "shared/design/overlays/qml_overlay_presenter.h"
#include "shared/design/thread/thread_kit_qml.h"
#include "support/fake_media_platform.h"
#include "support/fake_overlay_presenter.h"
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

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(p * (values.size() - 1) + 0.5))];
}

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

  std::vector<double> frames;
  QElapsedTimer clock;
  qint64 last = -1;
  bool atTop = false;
  QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
    const qint64 now = clock.nsecsElapsed();
    if (last >= 0) frames.push_back((now - last) / 1e6);
    const double seconds = last >= 0 ? (now - last) / 1e9 : 0;
    last = now;
    // Up the thread (towards the oldest message) until the list stands at its top, or 120 s passed.
    atTop = frames.size() > 10 && list->property("atYBeginning").toBool();
    if (atTop || now > 120'000'000'000LL) {
      app.quit();
      return;
    }
    const qreal y = list->property("contentY").toReal() - kPixelsPerSecond * seconds;
    const qreal top = list->property("originY").toReal() - list->property("topMargin").toReal();
    list->setProperty("contentY", std::max(y, top));
    window->update();
  });
  clock.start();
  window->update();
  app.exec();

  const auto* renderer = window->rendererInterface();
  const char* backend = "unknown";
  switch (renderer ? renderer->graphicsApi() : QSGRendererInterface::Unknown) {
    case QSGRendererInterface::Software:
      backend = "software";
      break;
    case QSGRendererInterface::OpenGL:
      backend = "OpenGL";
      break;
    default:
      break;
  }
  if (frames.empty()) return 1;
  std::printf("chat thread of %d messages, %zu frames, %s, backend %s\n", kMessages, frames.size(),
              atTop ? "scrolled to the oldest" : "stopped after 120 s before the oldest", backend);
  std::printf("frame ms: p50 %.2f  p95 %.2f  p99 %.2f  max %.2f  (target p99 < 16)\n", percentile(frames, 0.5),
              percentile(frames, 0.95), percentile(frames, 0.99), *std::max_element(frames.begin(), frames.end()));
  return 0;
}
