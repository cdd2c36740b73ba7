// Scrolls a thread of 10,000 messages made of the thread kit's real delegates (face, name, time,
// link text, reaction chips, hover bar) from end to end at a steady speed in a ListView, and prints
// the frame times (p50, p95, p99, max), the scene graph's backend and the message at the top at the
// end (the oldest, #9999, when the whole thread went by). Beside it, as the anchor measured in the
// same run, the same thread drawn as plain text lines. Run by hand under Xvfb, built in Release
// (`cmake --preset bench && cmake --build --preset bench --target thread_kit_benchmark`, then
// `xvfb-run -a build/bench/tests/app/shared/design/thread_kit_benchmark [pixels per second]`); not
// run by CTest. Target: p99 under 16 ms.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStandardItemModel>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "shared/design/overlays/qml_overlay_presenter.h"
#include "shared/design/thread/thread_kit_qml.h"
#include "support/view_stage.h"

using namespace ravok;
using namespace ravok::design;

namespace {
constexpr int kMessages = 10000;
constexpr double kDefaultPixelsPerSecond = 20000;
constexpr qint64 kGiveUpNs = 300'000'000'000LL;

const char* kView = R"(
import QtQuick
import Ravok.Design
Window {
    id: root
    required property QtObject messages
    required property ReactionChipsModel chips
    required property ReactionChipsModel noChips
    width: 900; height: 720; visible: true
    color: AppTheme.colors.canvas
    ListView {
        objectName: "thread"
        anchors.fill: parent
        model: root.messages
        verticalLayoutDirection: ListView.BottomToTop
        reuseItems: true
        delegate: MessageHoverBar {
            id: message
            required property int index
            required property string text
            required property string name
            width: ListView.view.width
            height: body.height + 16
            Row {
                id: body
                x: 12; y: 8; spacing: 12
                UserAvatar { userId: "u" + (message.index % 7); name: message.name; size: 36 }
                Column {
                    width: message.width - 84
                    spacing: 4
                    Row {
                        spacing: 8
                        StyledText { text: message.name; textStyle: AppTheme.text.atMedium(AppTheme.text.body) }
                        MessageTime { time: new Date(2025, 0, 9, 14, message.index % 60) }
                    }
                    LinkText { width: parent.width; text: message.text }
                    ReactionChips { width: parent.width; model: message.index % 3 === 0 ? root.chips : root.noChips }
                }
            }
        }
    }
}
)";

// The anchor: the same messages as plain text lines, in the same list.
const char* kPlainView = R"(
import QtQuick
Window {
    id: root
    required property QtObject messages
    width: 900; height: 720; visible: true
    color: "white"
    ListView {
        objectName: "thread"
        anchors.fill: parent
        model: root.messages
        verticalLayoutDirection: ListView.BottomToTop
        reuseItems: true
        delegate: Item {
            id: line
            required property string text
            required property string name
            width: ListView.view.width
            height: label.height
            Text {
                id: label
                width: line.width
                padding: 12
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: line.name + "\n" + line.text
            }
        }
    }
}
)";

// The machine's load (the build machine is shared): the first three figures of /proc/loadavg.
QString loadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("unknown");
  return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(p * (values.size() - 1) + 0.5))];
}

struct Run {
  std::vector<double> frames;
  double seconds = 0;
  bool atTop = false;
  int oldest = -1;
  const char* backend = "unknown";
};

const char* backendOf(QQuickWindow* window) {
  const auto* renderer = window->rendererInterface();
  switch (renderer ? renderer->graphicsApi() : QSGRendererInterface::Unknown) {
    case QSGRendererInterface::Software:
      return "software";
    case QSGRendererInterface::OpenGL:
      return "OpenGL";
    case QSGRendererInterface::Vulkan:
      return "Vulkan";
    default:
      return "unknown";
  }
}

// Loads `view` and scrolls its list from the newest message up to the oldest at `speed` pixels a
// second, each frame moving by the time the last one took.
Run scroll(QApplication& app, const char* view, const QVariantMap& properties, double speed) {
  Run run;
  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  engine.setInitialProperties(properties);
  engine.loadData(view);
  if (engine.rootObjects().isEmpty()) return run;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  auto* list = window->findChild<QQuickItem*>("thread");
  const auto topIndex = [list] {
    int index = -1;
    QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, 20),
                              Q_ARG(qreal, list->property("contentY").toReal() + 1));
    return index;
  };
  QElapsedTimer clock;
  qint64 last = -1;
  QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
    const qint64 now = clock.nsecsElapsed();
    if (last >= 0) run.frames.push_back((now - last) / 1e6);
    const double seconds = last >= 0 ? (now - last) / 1e9 : 0;
    last = now;
    run.atTop = run.frames.size() > 10 && list->property("atYBeginning").toBool();
    if (run.atTop || now > kGiveUpNs) {
      app.quit();
      return;
    }
    const qreal y = list->property("contentY").toReal() - speed * seconds;
    list->setProperty("contentY", std::max(y, list->property("originY").toReal()));
    window->update();
  });
  clock.start();
  window->update();
  app.exec();
  run.seconds = last / 1e9;
  run.oldest = topIndex();
  run.backend = backendOf(window);
  return run;
}

void print(const char* what, const Run& run) {
  if (run.frames.empty()) {
    std::printf("%s: no frames\n", what);
    return;
  }
  std::printf("%s: %zu frames in %.1f s, %s (message #%d of 0..%d at the top), backend %s\n", what, run.frames.size(),
              run.seconds, run.atTop ? "scrolled to the oldest" : "gave up before the oldest", run.oldest,
              kMessages - 1, run.backend);
  std::printf("  frame ms: p50 %.2f  p95 %.2f  p99 %.2f  max %.2f\n", percentile(run.frames, 0.5),
              percentile(run.frames, 0.95), percentile(run.frames, 0.99),
              *std::max_element(run.frames.begin(), run.frames.end()));
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const double speed = argc > 1 ? std::atof(argv[1]) : kDefaultPixelsPerSecond;
  test::ViewStage stage;
  QmlOverlayPresenter overlays(stage.clock);
  QmlOverlayPresenter::install(&overlays);
  ThreadKit kit(LinkPorts{&overlays, nullptr, nullptr, nullptr});
  ThreadKit::install(&kit);

  QStandardItemModel messages;
  messages.setItemRoleNames({{Qt::UserRole, "text"}, {Qt::UserRole + 1, "name"}});
  const QStringList names{"Ada Lovelace", "Grace Hopper", "İsmail Çelik", "Şule Yıldız"};
  for (int i = 0; i < kMessages; ++i) {
    auto* row = new QStandardItem;
    row->setData(i % 4 == 0
                     ? QString("Message %1 with a link https://example.com/notes/%1 and <b>typed</b> text").arg(i)
                     : QString("Message %1, a line of plain text that wraps now and then in a narrow window").arg(i),
                 Qt::UserRole);
    row->setData(names[i % names.size()], Qt::UserRole + 1);
    messages.appendRow(row);
  }
  ReactionChipsModel chips([](const QString& id) { return id; });
  ReactionChoice choice;
  choice.myId = "me";
  choice.tallies = {{QString::fromUtf8("\U0001F44D"), {"a", "me"}, {}, {}},
                    {QString::fromUtf8("\U0001F389"), {"b"}, {}, {}}};
  chips.setChoice(choice);
  ReactionChipsModel noChips([](const QString& id) { return id; });
  choice.tallies.clear();
  noChips.setChoice(choice);

  std::printf("thread of %d messages scrolled at %.0f px/s, load average %s\n", kMessages, speed,
              qPrintable(loadAverage()));
  const Run thread = scroll(app, kView,
                            {{"messages", QVariant::fromValue<QObject*>(&messages)},
                             {"chips", QVariant::fromValue<QObject*>(&chips)},
                             {"noChips", QVariant::fromValue<QObject*>(&noChips)}},
                            speed);
  const Run anchor = scroll(app, kPlainView, {{"messages", QVariant::fromValue<QObject*>(&messages)}}, speed);
  print("thread kit delegates", thread);
  print("anchor, plain text lines", anchor);
  if (!thread.frames.empty() && !anchor.frames.empty())
    std::printf("p99 ratio to the anchor: %.2f  (target: thread p99 < 16 ms)\n",
                percentile(thread.frames, 0.99) / percentile(anchor.frames, 0.99));
  return thread.atTop ? 0 : 1;
}
