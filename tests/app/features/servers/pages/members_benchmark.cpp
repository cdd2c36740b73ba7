// The members page over 5,000 seeded members (a real members holder over a service that answers at
// once): its roster scrolled from the top to the end one step per frame, beside a plain ListView of
// the same names in the same window and the same run. Prints the 99th percentile of the frame
// times of each and their ratio (at most 1.2), then the longest hold of the UI thread (a 1 ms
// watchdog timer) while Ctrl+A selects everyone and while a bulk kick of 50 runs to its last re-read,
// each beside the plain list's 99th percentile frame. Run by hand under Xvfb
// (`xvfb-run -a -s "-screen 0 1280x800x24" members_benchmark [members] [runs]`), best in Release;
// not run by CTest.
#include <QApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "app/features/servers/members_fakes.h"
#include "features/servers/pages/members_page_model.h"
#include "shared/design/overlays/qml_overlay_presenter.h"
#include "support/fake_overlay_presenter.h"
#include "support/task_helpers.h"
#include "support/view_stage.h"

using namespace ravok;
using namespace ravok::servers;

namespace {

const char* kPage = R"(
import QtQuick
import Ravok.Design
import Ravok.Features.Servers
Rectangle {
    required property ServerMembersPageModel viewModel
    color: AppTheme.colors.canvas
    ServerMembersPage { anchors.fill: parent; viewModel: parent.viewModel }
}
)";

// The same names, one text per row, at the members page's dense row height.
const char* kPlain = R"(
import QtQuick
import Ravok.Design
Rectangle {
    required property var rows
    color: AppTheme.colors.canvas
    ListView {
        objectName: "plain-roster"
        anchors.fill: parent
        model: parent.rows
        delegate: Text { required property var modelData; text: modelData; height: 40; font.pixelSize: 14 }
    }
}
)";

QQuickItem* findNamed(QQuickItem* item, const QString& name) {
  if (!item) return nullptr;
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = findNamed(child, name)) return found;
  return nullptr;
}

// Waits for the next frame the window swaps.
void nextFrame(QQuickWindow& window) {
  bool swapped = false;
  auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
  window.update();
  while (!swapped) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  QObject::disconnect(connection);
}

// Scrolls `list` from its top to its end, `step` pixels a frame; the time of each frame.
std::vector<double> scrollThrough(QQuickWindow& window, QQuickItem* list, qreal step) {
  std::vector<double> frames;
  list->setProperty("contentY", 0);
  nextFrame(window);
  QElapsedTimer timer;
  for (;;) {
    const qreal end = list->property("contentHeight").toReal() - list->height();
    const qreal at = list->property("contentY").toReal();
    if (at >= end - 0.5) break;
    timer.start();
    list->setProperty("contentY", std::min(at + step, end));
    nextFrame(window);
    frames.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  return frames;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// The longest gap between the ticks of a 1 ms timer while `work` runs and until `done`.
class Watchdog {
 public:
  Watchdog() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const double now = double(clock_.nsecsElapsed()) / 1e6;
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
  }
  double measure(const std::function<void()>& work, const std::function<bool()>& done) {
    longest_ = 0;
    clock_.start();
    last_ = 0;
    timer_.start();
    work();
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // A few more ticks, so that the last turn's hold is seen.
    const double end = double(clock_.nsecsElapsed()) / 1e6 + 20;
    while (double(clock_.nsecsElapsed()) / 1e6 < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    timer_.stop();
    return longest_;
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  double last_ = 0;
  double longest_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int count = argc > 1 ? std::max(60, atoi(argv[1])) : 5000;
  const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
  ravok::test::ViewStage stage;
  stage.translations.install(QStringLiteral("en"));
  design::QmlOverlayPresenter layer(stage.clock);
  design::QmlOverlayPresenter::install(&layer);
  ravok::test::FakeOverlayPresenter overlays;
  overlays.confirmAnswer = true;

  servers::test::FakeMembersService service;
  service.members << servers::test::member(QStringLiteral("me"), network::ServerRole::owner);
  QStringList names;
  for (int i = 1; i < count; ++i) {
    network::ServerMember m = servers::test::member(QStringLiteral("u%1").arg(i, 5, 10, QLatin1Char('0')));
    m.displayName = QStringLiteral("Member %1").arg(i);
    service.members << m;
    names << *m.displayName;
  }
  servers::test::MemberTokens tokens;
  servers::test::FakeRoles roles;
  servers::test::FakeDoorbells doorbells;
  sync::ServerPermissionsNudge nudge;
  const network::Permissions rights{network::Permission::kickMembers, network::Permission::banMembers};

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent page(&engine);
  page.setData(kPage, QUrl(QStringLiteral("qrc:/bench/MembersBench.qml")));
  QQmlComponent plain(&engine);
  plain.setData(kPlain, QUrl(QStringLiteral("qrc:/bench/PlainBench.qml")));
  if (page.isError() || plain.isError()) {
    std::fprintf(stderr, "%s%s\n", qPrintable(page.errorString()), qPrintable(plain.errorString()));
    return 1;
  }
  QQuickWindow window;
  window.resize(1000, 720);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;

  std::vector<double> ours, anchor, selects, kicks, redraws;
  for (int run = 0; run < runs; ++run) {
    auto bloc = std::make_unique<ServerMembersBloc>(
        ServerMembersServices{service, tokens, nullptr, roles, doorbells, nudge}, rights, QStringLiteral("s1"));
    MembersPageParts parts{
        ServersEnv{stage.translations, overlays, [] { return true; }}, QStringLiteral("Atlas"), rights, {}, {}, {}, {}};
    ServerMembersPageModel model(std::move(bloc), std::move(parts));
    auto* item = qobject_cast<QQuickItem*>(
        page.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(&model)}}));
    item->setParentItem(window.contentItem());
    item->setSize(window.size());
    ravok::test::waitUntil([&] { return model.status() == QLatin1String("ready"); }, 30000);
    nextFrame(window);
    QQuickItem* roster = findNamed(item, QStringLiteral("members-roster"));
    const std::vector<double> frames = scrollThrough(window, roster, 60);
    ours.push_back(percentile(frames, 0.99));

    // Ctrl+A on the roster's scope, then a bulk kick of the first 50 selected.
    QQuickItem* scope = findNamed(item, QStringLiteral("members-scope"));
    scope->forceActiveFocus();
    Watchdog watchdog;
    selects.push_back(watchdog.measure([&] { QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier); },
                                       [&] { return model.selection()->count() == count - 1; }));
    const QStringList fifty = model.selection()->selected().mid(0, 50);
    model.selection()->clear();
    model.selection()->selectAll(fifty);
    nextFrame(window);
    const int reads = service.count(QStringLiteral("members"));
    kicks.push_back(watchdog.measure([&] { model.runBulk(QStringLiteral("bulk-kick")); },
                                     [&] { return service.count(QStringLiteral("members")) >= reads + 50; }));
    // One redraw of the whole roster alone (a tab's choice draws at once).
    QElapsedTimer redraw;
    redraw.start();
    model.selectTab(QStringLiteral("members"));
    redraws.push_back(double(redraw.nsecsElapsed()) / 1e6);
    delete item;

    auto* list = qobject_cast<QQuickItem*>(plain.createWithInitialProperties({{QStringLiteral("rows"), names}}));
    list->setParentItem(window.contentItem());
    list->setSize(window.size());
    nextFrame(window);
    anchor.push_back(percentile(scrollThrough(window, findNamed(list, QStringLiteral("plain-roster")), 60), 0.99));
    delete list;
    service.calls.clear();
  }
  const auto mid = [](std::vector<double> v) { return percentile(std::move(v), 0.5); };
  const double a = mid(ours);
  const double b = mid(anchor);
  std::printf(
      "members %d, runs %d\nframe p99: members page %.2f ms, plain ListView %.2f ms, ratio %.2f (at most 1.2)\n"
      "longest UI hold: Ctrl+A %.2f ms, bulk kick of 50 %.2f ms; plain p99 frame %.2f ms\n"
      "one redraw of the roster: %.2f ms\n",
      count, runs, a, b, a / b, mid(selects), mid(kicks), b, mid(redraws));
  return 0;
}
