// Full screen, the focus probe and the caption colours over a fake window manager and a private
// channel bus.

#include <gtest/gtest.h>

#include "core/base/log.h"
#include "core/lifecycle/full_screen_display.h"
#include "core/lifecycle/window_chrome.h"
#include "core/lifecycle/window_focus_probe.h"
#include "shared/design/theme/app_theme.h"
#include "support/fake_clock.h"
#include "support/fake_window_manager.h"
#include "support/log_capture.h"
#include "support/task_helpers.h"

using namespace ravok;
using namespace ravok::lifecycle;
using namespace ravok::test;

namespace {

struct FullScreenCase {
  const char* name;
  bool maximized, fullScreen;  // before
  QStringList steps;           // enter, exit, userLeaves, spuriousLeave
  QStringList calls;           // what the window was told
  int endedByOs;
  bool maximizedAfter, fullScreenAfter;
};

class FullScreenTable : public ::testing::TestWithParam<FullScreenCase> {};

TEST_P(FullScreenTable, StepsReachTheWindow) {
  const FullScreenCase& c = GetParam();
  FakeWindowManager window;
  window.maximized = c.maximized;
  window.fullScreen = c.fullScreen;
  WindowFullScreenDisplay display(window);
  int ended = 0;
  QObject::connect(&display, &FullScreenDisplay::endedByOs, [&] { ++ended; });
  for (const QString& step : c.steps) {
    if (step == QLatin1String("enter")) display.enter();
    if (step == QLatin1String("exit")) display.exit();
    if (step == QLatin1String("userLeaves")) {
      window.fullScreen = false;
      window.report(WindowEvent::leaveFullScreen);
    }
    if (step == QLatin1String("spuriousLeave")) window.report(WindowEvent::leaveFullScreen);
  }
  EXPECT_EQ(window.calls, c.calls);
  EXPECT_EQ(ended, c.endedByOs);
  EXPECT_EQ(window.maximized, c.maximizedAfter);
  EXPECT_EQ(window.fullScreen, c.fullScreenAfter);
  EXPECT_EQ(window.listenerCount(), display.active() ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    FullScreen, FullScreenTable,
    ::testing::Values(
        FullScreenCase{"enterAndExit",
                       false,
                       false,
                       {"enter", "exit"},
                       {"setFullScreen(true)", "setFullScreen(false)"},
                       0,
                       false,
                       false},
        FullScreenCase{"fromMaximizedAndBack",
                       true,
                       false,
                       {"enter", "exit"},
                       {"unmaximize", "setFullScreen(true)", "setFullScreen(false)", "maximize"},
                       0,
                       true,
                       false},
        FullScreenCase{"alreadyFullScreenStaysSo", false, true, {"enter", "exit"}, {}, 0, false, true},
        FullScreenCase{"endedByTheUser",
                       true,
                       false,
                       {"enter", "userLeaves", "exit"},
                       {"unmaximize", "setFullScreen(true)"},
                       1,
                       false,
                       false},
        FullScreenCase{"aLeaveReportWhileStillFullScreen",
                       false,
                       false,
                       {"enter", "spuriousLeave"},
                       {"setFullScreen(true)"},
                       0,
                       false,
                       true},
        FullScreenCase{"enterTwiceActsOnce", false, false, {"enter", "enter"}, {"setFullScreen(true)"}, 0, false, true},
        FullScreenCase{"exitWithoutEnter", false, false, {"exit", "userLeaves"}, {}, 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FullScreenTest, AFailureIsLoggedAndTheDisplayStaysActive) {
  LogCapture log;
  FakeWindowManager window;
  window.failing = [](const QString& op) { return op == QLatin1String("setFullScreen"); };
  WindowFullScreenDisplay display(window);
  display.enter();
  EXPECT_TRUE(display.active());
  EXPECT_EQ(log.lines, QStringList{"full screen enter failed: the window refused"});
  display.exit();
  EXPECT_EQ(log.lines.value(1), QStringLiteral("full screen exit failed: the window refused"));
}

TEST(WindowFocusProbeTest, AnswersWhatTheWindowLooksLike) {
  struct Row {
    bool focused, minimized, visible;
    std::optional<AppWindowState> expected;
  };
  const Row rows[] = {
      {true, false, true, AppWindowState::focused},
      {false, true, true, AppWindowState::hidden},  // minimized, whatever visibility says
      {false, false, true, AppWindowState::visibleUnfocused},
      {false, false, false, AppWindowState::hidden},
  };
  for (const Row& r : rows) {
    FakeWindowManager window;
    window.focused = r.focused;
    window.minimized = r.minimized;
    window.visible = r.visible;
    WindowManagerFocusProbe probe(window);
    auto task = probe.currentWindowState();
    EXPECT_EQ(resultOf(task), r.expected);
  }

  LogCapture log;
  FakeWindowManager window;
  window.failing = [](const QString&) { return true; };
  WindowManagerFocusProbe probe(window);
  auto task = probe.currentWindowState();
  EXPECT_EQ(resultOf(task), std::nullopt);
  EXPECT_EQ(log.lines, QStringList{"window focus probe failed: the window refused"});

  int gains = 0;
  auto subscription = probe.onFocusGained([&] { ++gains; });
  window.failing = nullptr;
  window.report(WindowEvent::blur);
  window.report(WindowEvent::focus);
  subscription.cancel();
  window.report(WindowEvent::focus);
  EXPECT_EQ(gains, 1);
}

class WindowChromeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus.setHandler(kWindowChromeChannel, ChannelSide::Native, [this](const MethodCall& call) -> QCoro::Task<QVariant> {
      calls << call;
      co_return QVariant();
    });
  }
  WindowChrome chrome() { return WindowChrome(MethodChannel(kWindowChromeChannel, ChannelSide::App, &bus)); }

  ChannelMessenger bus;
  QList<MethodCall> calls;
};

TEST_F(WindowChromeTest, FollowsTheThemeFrameByFrame) {
  FakeClock clock;
  design::AppTheme theme(clock);
  WindowChrome layer = chrome();
  auto follow = [&] {
    const design::DesignColors& set = theme.colors()->set();
    layer.themeInForce(set.canvas, set.ink, theme.isDark());
  };
  QObject::connect(theme.colors(), &design::ThemeColors::changed, follow);
  follow();  // first frame
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].method, QStringLiteral("setCaptionColors"));
  EXPECT_EQ(calls[0].arguments.toMap(),
            QVariantMap({{"caption", qlonglong(0xFFE4E7F5)}, {"text", qlonglong(0xFF292B31)}, {"dark", false}}));
  follow();  // a rebuild with the same theme
  EXPECT_EQ(calls.size(), 1);

  theme.setDark(true);
  clock.advance(Millis(400));
  EXPECT_GT(calls.size(), 3);
  QSet<qlonglong> captions;
  for (const MethodCall& call : calls) captions.insert(call.arguments.toMap().value("caption").toLongLong());
  EXPECT_EQ(captions.size(), calls.size()) << "only a changed caption colour is sent";
  EXPECT_EQ(calls.last().arguments.toMap(),
            QVariantMap({{"caption", qlonglong(0xFF262C38)}, {"text", qlonglong(0xFFE8ECF2)}, {"dark", true}}));
}

TEST_F(WindowChromeTest, WithoutAHandlerNothingIsLogged) {
  LogCapture log;
  bus.setHandler(kWindowChromeChannel, ChannelSide::Native, {});
  WindowChrome layer = chrome();
  layer.themeInForce(0xFFE4E7F5, 0xFF292B31, false);
  EXPECT_TRUE(log.lines.isEmpty());
  EXPECT_EQ(layer.lastCaptionSent(), 0xFFE4E7F5u);
}

}  // namespace
