// The window manager over a real QQuickWindow on a virtual X display (run under xvfb-run): showing,
// moving, maximizing, hiding and closing the window reach the placement, lifecycle, shown and tray
// services as the fakes elsewhere assume.

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QQuickWindow>

#include "core/lifecycle/app_lifecycle_service.h"
#include "core/lifecycle/qt_app_lifecycle.h"
#include "core/lifecycle/qt_window_manager.h"
#include "core/lifecycle/window_state_service.h"
#include "core/storage/store_keys.h"
#include "core/update/window_shown.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/task_helpers.h"

using namespace ravok;
using namespace ravok::lifecycle;
using namespace ravok::test;

namespace {

// Notes effects on the socket and database, and answers the focus probe with nothing, so the
// window states here come from the real window's reports alone.
class Effects final : public LifecycleSocket, public LifecycleDatabase, public WindowFocusProbe {
 public:
  void onAppPaused(std::optional<Millis>) override { effects << "pause"; }
  void onAppResumed() override { effects << "resume"; }
  QCoro::Task<void> checkpoint() override {
    effects << "checkpoint";
    co_return;
  }
  QCoro::Task<void> notifyMessagesChanged() override { co_return; }
  Subscription onFocusGained(std::function<void()>) override { return {}; }
  QCoro::Task<std::optional<AppWindowState>> currentWindowState() override { co_return std::nullopt; }
  QStringList effects;
};

// One long sequence on one window: each stage starts from the state the previous one left, so the
// order matters.
TEST(RealWindowTest, ShowMoveMaximizeHideAndCloseReachTheServices) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under xvfb-run with QT_QPA_PLATFORM=xcb";
  QQuickWindow window;
  window.setGeometry(100, 100, 800, 600);
  QtWindowManager manager(&window);
  QStringList events;
  auto recording = manager.listen([&](WindowEvent e) { events << windowEventName(e); });

  // Only the save delay runs on this fake clock. The window's own events arrive in real time,
  // which is why the test mixes waitUntil with advance().
  FakeClock clock;
  FakeSecureStore store;
  WindowStateService placement(store, manager, screenVisibleAreas, clock);
  placement.start();
  update::WindowShown shown(manager);
  Effects effects;
  QtAppLifecycle source(*qGuiApp, &window);
  AppLifecycleService::Dependencies deps;
  deps.source = &source;
  deps.socket = &effects;
  deps.database = &effects;
  deps.focusProbe = &effects;
  deps.clock = &clock;
  AppLifecycleService lifecycle(deps);
  lifecycle.start();
  EXPECT_FALSE(shown.value());
  EXPECT_EQ(lifecycle.windowState(), AppWindowState::hidden);
  ASSERT_FALSE(screenVisibleAreas().isEmpty());

  manager.show();
  // The display answers asynchronously, so each request is followed by a wait for its visible
  // result before anything is checked.
  ASSERT_TRUE(waitUntil([&] { return window.isExposed(); }, 5000));
  EXPECT_TRUE(shown.value());
  EXPECT_TRUE(events.contains("show"));
  // Rules out hidden only, since whether the shown window also gets the focus is up to the display
  // it runs on.
  EXPECT_NE(lifecycle.windowState(), AppWindowState::hidden);

  manager.setBounds(WindowRect::fromXywh(200, 150, 820, 610));
  // One call changes both position and size, and the two events may come apart, so both are
  // awaited before the save delay is run down.
  ASSERT_TRUE(waitUntil([&] { return events.contains("moved") && events.contains("resized"); }, 5000));
  EXPECT_EQ(window.geometry(), QRect(200, 150, 820, 610));
  clock.advance(Millis(500));
  EXPECT_EQ(store.value(storage::shell_keys::windowPlacement),
            QStringLiteral(R"({"x":200.0,"y":150.0,"w":820.0,"h":610.0,"max":false})"));

  manager.maximize();
  ASSERT_TRUE(waitUntil([&] { return events.contains("maximize"); }, 5000));
  EXPECT_TRUE(manager.isMaximized());
  EXPECT_TRUE(placement.maximized());
  clock.advance(Millis(500));
  // The bounds are still those from before maximizing, so the window has a normal size to return
  // to; only "max" changed.
  EXPECT_EQ(store.value(storage::shell_keys::windowPlacement),
            QStringLiteral(R"({"x":200.0,"y":150.0,"w":820.0,"h":610.0,"max":true})"));

  manager.setPreventClose(true);
  // Emptied so that the close can be compared with an exact list: it yields one event, and the
  // window stays visible because closing is prevented.
  events.clear();
  window.close();
  EXPECT_EQ(events, QStringList{"close"});
  EXPECT_TRUE(window.isVisible());

  manager.hide();
  ASSERT_TRUE(waitUntil([&] { return !shown.value(); }, 5000));
  EXPECT_TRUE(events.contains("hide"));
  EXPECT_EQ(lifecycle.windowState(), AppWindowState::hidden);
  // Shows the whole path from the real window through the source and the service to the database.
  EXPECT_TRUE(effects.effects.contains("checkpoint"));
}

}  // namespace
