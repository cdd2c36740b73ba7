// Scrolls a thread of 10,000 messages made of the thread kit's real delegates (face, name, time,
// link text, reaction chips, hover bar) from end to end at a steady speed in a ListView, and prints
// the frame times (p50, p95, p99, max) and the scene graph's backend. Run by hand under Xvfb
// (`xvfb-run -a thread_kit_benchmark`), best in Release; not run by CTest. Target: p99 under 16 ms.
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStandardItemModel>
#include <cstdio>
#include <vector>

#include "shared/design/overlays/qml_overlay_presenter.h"
#include "shared/design/thread/thread_kit_qml.h"
#include "support/scroll_frames.h"
#include "support/view_stage.h"

using namespace ravok;
using namespace ravok::design;

namespace {
constexpr int kMessages = 10000;
constexpr double kPixelsPerSecond = 20000;

const char* kView = R"(
import QtQuick
import Ravok.Design
Window {
    required property QtObject messages
    required property ReactionChipsModel chips
    width: 900; height: 720; visible: true
    color: AppTheme.colors.canvas
    ListView {
        objectName: "thread"
        anchors.fill: parent
        model: parent.messages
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
                    ReactionChips { width: parent.width; model: message.index % 3 === 0 ? chips : emptyChips }
                }
            }
        }
    }
    property ReactionChipsModel emptyChips: chips
}
)";

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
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

  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  engine.setInitialProperties(
      {{"messages", QVariant::fromValue<QObject*>(&messages)}, {"chips", QVariant::fromValue<QObject*>(&chips)}});
  engine.loadData(kView);
  if (engine.rootObjects().isEmpty()) return 1;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  auto* list = window->findChild<QQuickItem*>("thread");

  const test::ScrollFrames frames = test::scrollToTop(window, list, kPixelsPerSecond, 60'000'000'000LL);
  if (frames.frameMs.empty()) return 1;
  std::printf("thread of %d messages, %zu frames, %s, backend %s\n", kMessages, frames.frameMs.size(),
              frames.reachedTop ? "scrolled to the oldest" : "stopped after 60 s before the oldest", frames.backend);
  frames.print();
  return 0;
}
