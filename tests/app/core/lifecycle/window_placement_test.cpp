// Window placement: what a stored text restores to on the displays present, the text a save writes,
// and when saves happen.

#include <gtest/gtest.h>

#include "core/lifecycle/window_state_service.h"
#include "core/storage/store_keys.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fake_window_manager.h"
#include "support/task_helpers.h"

using namespace ravok;
using namespace ravok::lifecycle;
using namespace ravok::test;

namespace {

// The single display of most rows; its right edge at 1920 and bottom at 1080 are what the expected
// positions are worked out from.
const WindowRect kFullHd = WindowRect::fromXywh(0, 0, 1920, 1080);

struct RestoreCase {
  const char* name;
  std::optional<QString> stored;
  QList<WindowRect> displays;
  std::optional<WindowRect> bounds;  // none: nothing applied
  bool maximized = false;
};

class RestoreTable : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(RestoreTable, StoredTextOnTheDisplaysGivesTheBounds) {
  const RestoreCase& c = GetParam();
  const std::optional<WindowPlacement> placement = WindowPlacement::decode(c.stored);
  std::optional<WindowRect> bounds;
  // A row can come to nothing at either step: text that cannot be read yields no placement, and a
  // readable one that fits no display yields no bounds.
  if (placement) bounds = restoredWindowBounds(c.displays, placement->bounds);
  EXPECT_EQ(bounds, c.bounds);
  if (c.bounds) {
    EXPECT_EQ(placement->maximized, c.maximized);
  }
}

// The last argument goes in unquoted, so "true" becomes a JSON boolean while a value with its own
// quotes becomes a JSON string.
QString stored(double x, double y, double w, double h, const char* max = "false") {
  return QStringLiteral(R"({"x":%1,"y":%2,"w":%3,"h":%4,"max":%5})").arg(x).arg(y).arg(w).arg(h).arg(max);
}

// Sizes are raised to 720 by 480 but never cut. A window past an edge is pushed back: 1920 - 800
// puts it at x 1120. A display qualifies with an overlap of at least 100 by 40: x 1821 leaves 99
// and fails, x 1820 with y 1040 leaves exactly 100 by 40. At x 1800 the displays share the window
// 120 to 680 and the second wins; at 1520 it is 400 each and the earlier one wins.
INSTANTIATE_TEST_SUITE_P(
    Placement, RestoreTable,
    ::testing::Values(
        RestoreCase{
            "raisedToTheMinimumSize", stored(100, 100, 500, 300), {kFullHd}, WindowRect::fromXywh(100, 100, 720, 480)},
        RestoreCase{"movedLeftIntoTheDisplay",
                    stored(1500, 100, 800, 600),
                    {kFullHd},
                    WindowRect::fromXywh(1120, 100, 800, 600)},
        RestoreCase{
            "movedUpIntoTheDisplay", stored(100, 900, 800, 600), {kFullHd}, WindowRect::fromXywh(100, 480, 800, 600)},
        RestoreCase{"widerThanItsDisplayMeetsItsLeftEdge",
                    stored(300, 0, 2500, 600),
                    {kFullHd},
                    WindowRect::fromXywh(0, 0, 2500, 600)},
        RestoreCase{"onAMonitorNoLongerAttached", stored(2500, 100, 800, 600), {kFullHd}, std::nullopt},
        RestoreCase{"overlapJustUnder100Wide", stored(1821, 100, 800, 600), {kFullHd}, std::nullopt},
        RestoreCase{"overlapOf100By40Qualifies",
                    stored(1820, 1040, 800, 600),
                    {kFullHd},
                    WindowRect::fromXywh(1120, 480, 800, 600)},
        RestoreCase{"theLargerOverlapWins",
                    stored(1800, 100, 800, 600),
                    {kFullHd, WindowRect::fromXywh(1920, 0, 1920, 1080)},
                    WindowRect::fromXywh(1920, 100, 800, 600)},
        RestoreCase{"onATieTheEarlierDisplayWins",
                    stored(1520, 100, 800, 600),
                    {kFullHd, WindowRect::fromXywh(1920, 0, 1920, 1080)},
                    WindowRect::fromXywh(1120, 100, 800, 600)},
        RestoreCase{"noDisplays", stored(100, 100, 800, 600), {}, std::nullopt},
        RestoreCase{"maximizedOnlyForJsonTrue",
                    stored(100, 100, 800, 600, "true"),
                    {kFullHd},
                    WindowRect::fromXywh(100, 100, 800, 600),
                    true},
        RestoreCase{"maxAsTextIsNotMaximized",
                    stored(100, 100, 800, 600, "\"true\""),
                    {kFullHd},
                    WindowRect::fromXywh(100, 100, 800, 600),
                    false},
        RestoreCase{"widthMissing", QStringLiteral(R"({"x":1,"y":2,"h":600})"), {kFullHd}, std::nullopt},
        RestoreCase{"xNotFinite", QStringLiteral(R"({"x":1e999,"y":2,"w":800,"h":600})"), {kFullHd}, std::nullopt},
        RestoreCase{"xAsText", QStringLiteral(R"({"x":"1","y":2,"w":800,"h":600})"), {kFullHd}, std::nullopt},
        RestoreCase{"notAnObject", QStringLiteral("[1,2,3,4]"), {kFullHd}, std::nullopt},
        RestoreCase{"notJson", QStringLiteral("{x:1"), {kFullHd}, std::nullopt},
        RestoreCase{"empty", QString(), {kFullHd}, std::nullopt},
        RestoreCase{"absent", std::nullopt, {kFullHd}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The text is compared exactly: whole numbers keep a ".0", fractions stay as they are, and the key
// order is fixed. toString() prints edges instead of sizes, so 100 + 720 gives 820 and 100 + 480
// gives 580.
TEST(WindowPlacementTest, TextIsWrittenByteForByte) {
  EXPECT_EQ(WindowPlacement({WindowRect::fromXywh(100, 100, 720, 480), false}).encode(),
            QStringLiteral(R"({"x":100.0,"y":100.0,"w":720.0,"h":480.0,"max":false})"));
  EXPECT_EQ(WindowPlacement({WindowRect::fromXywh(-1920, 12.5, 800.25, 600), true}).encode(),
            QStringLiteral(R"({"x":-1920.0,"y":12.5,"w":800.25,"h":600.0,"max":true})"));
  EXPECT_EQ(WindowPlacement({WindowRect::fromXywh(100, 100, 720, 480), true}).toString(),
            QStringLiteral("WindowPlacement(Rect.fromLTRB(100.0, 100.0, 820.0, 580.0), maximized: true)"));
}

TEST(WindowPlacementTest, BoundsFromADamagedStoreBecomePixelsWithinRange) {
  // Finite, so read; never shrunk, so restored wider than any display.
  const std::optional<WindowPlacement> huge =
      WindowPlacement::decode(QStringLiteral(R"({"x":-1e308,"y":0,"w":1.7e308,"h":1e300,"max":false})"));
  ASSERT_TRUE(huge);
  // The right edge is -1e308 + 1.7e308, about 7e307, so the window covers the display and
  // qualifies. Being wider than the display, it is moved to the left edge, x 0.
  const std::optional<WindowRect> restored = restoredWindowBounds({kFullHd}, huge->bounds);
  ASSERT_TRUE(restored);
  // The bound is 16777215, which toPixels() applies to positions and sizes alike.
  constexpr int largest = (1 << 24) - 1;
  EXPECT_EQ(restored->toPixels(), QRect(0, 0, largest, largest));
  // -1e9 is held at the negative bound, while values in range are rounded: 12.4 to 12 and 800.5 to
  // 801.
  EXPECT_EQ(WindowRect::fromXywh(-1e9, 12.4, 800.5, 600).toPixels(), QRect(-largest, 12, 801, 600));
  // Finite numbers whose far edge is not: refused (it could not be written back as JSON).
  EXPECT_FALSE(WindowPlacement::decode(QStringLiteral(R"({"x":1e308,"y":0,"w":1.7e308,"h":500,"max":false})")));
  // Here the bottom edge is -1e308 + -1e308, which overflows to minus infinity although both
  // numbers are finite.
  EXPECT_FALSE(WindowPlacement::decode(QStringLiteral(R"({"x":0,"y":-1e308,"w":500,"h":-1e308,"max":false})")));
}

class WindowStateServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { window.currentBounds = WindowRect::fromXywh(50, 60, 900, 700); }

  // Built on first use. The displays are handed over as a function, so the service reads the
  // fixture's list when it asks, not when it is built.
  WindowStateService& service() {
    if (!service_) {
      service_ = std::make_unique<WindowStateService>(
          store, window, [this] { return displays; }, clock);
    }
    return *service_;
  }
  // The clock is flushed but not advanced, so a restore must finish without waiting for any delay.
  void restore(bool showNow) {
    auto task = service().restore(showNow);
    clock.flush();
    ASSERT_TRUE(task.isReady());
  }
  std::optional<QString> saved() const { return store.value(storage::shell_keys::windowPlacement); }
  int writes() const { return int(store.changes().size()); }

  FakeClock clock;
  FakeSecureStore store;
  FakeWindowManager window;
  QList<WindowRect> displays{kFullHd};
  // Comes after the store, window and clock it uses, so it is destroyed before them.
  std::unique_ptr<WindowStateService> service_;
};

TEST_F(WindowStateServiceTest, ADragSavesOnce500msAfterItsLastMove) {
  service().start();
  // Moves fall at 0, 200 and 400 ms, and the loop ends at 600. Each move restarts the 500 ms
  // delay, so the save is due at 900: 299 more is too early, one further hits it. The saved x is
  // that of the last move, 100 + 2 * 10.
  for (int i = 0; i < 3; ++i) {
    window.currentBounds = WindowRect::fromXywh(100 + i * 10, 100, 900, 700);
    window.report(WindowEvent::moved);
    clock.advance(Millis(200));
  }
  EXPECT_EQ(writes(), 0);
  clock.advance(Millis(299));
  EXPECT_EQ(writes(), 0);
  clock.advance(Millis(1));
  EXPECT_EQ(writes(), 1);
  EXPECT_EQ(saved(), QStringLiteral(R"({"x":120.0,"y":100.0,"w":900.0,"h":700.0,"max":false})"));
}

TEST_F(WindowStateServiceTest, MaximizeKeepsTheNormalBoundsAndUnmaximizeTakesNewOnes) {
  service().start();
  // Gives the service its normal bounds, 50,60 at 900 by 700, before the window is maximized.
  window.report(WindowEvent::resized);
  clock.advance(Millis(500));
  window.maximize();
  // The window now covers the display, but the save must keep the earlier bounds; writing these
  // would leave no normal size to go back to.
  window.currentBounds = WindowRect::fromXywh(0, 0, 1920, 1080);
  clock.advance(Millis(500));
  EXPECT_EQ(saved(), QStringLiteral(R"({"x":50.0,"y":60.0,"w":900.0,"h":700.0,"max":true})"));
  window.unmaximize();
  window.currentBounds = WindowRect::fromXywh(70, 80, 1000, 750);
  window.report(WindowEvent::resized);
  clock.advance(Millis(500));
  EXPECT_EQ(saved(), QStringLiteral(R"({"x":70.0,"y":80.0,"w":1000.0,"h":750.0,"max":false})"));
}

TEST_F(WindowStateServiceTest, NothingIsSavedInFullScreen) {
  service().start();
  window.setFullScreen(true);
  window.report(WindowEvent::moved);
  window.report(WindowEvent::resized);
  // Four times the save delay, so a save that was merely late would show as well.
  clock.advance(Millis(2000));
  EXPECT_EQ(writes(), 0);
}

TEST_F(WindowStateServiceTest, MaximizedBeforeAnyNormalBoundsWritesNothing) {
  // Set before the service starts, so it has seen no normal bounds. A placement needs them, and
  // the maximized ones must not take their place, so nothing is written.
  window.maximized = true;
  service().start();
  window.report(WindowEvent::maximize);
  clock.advance(Millis(500));
  EXPECT_EQ(writes(), 0);
}

TEST_F(WindowStateServiceTest, RestoresShownMaximizedAtOnce) {
  store.set(storage::shell_keys::windowPlacement, stored(100, 100, 500, 300, "true"));
  restore(true);
  // The bounds come first, already raised from 500 by 300 to the minimum, so that leaving the
  // maximized state later returns to them.
  EXPECT_EQ(window.calls, QStringList({"setBounds(100,100,720,480)", "maximize"}));
  EXPECT_TRUE(service().maximized());
}

TEST_F(WindowStateServiceTest, AHiddenStartMaximizesAtTheFirstShowAndSavesIt) {
  store.set(storage::shell_keys::windowPlacement, stored(100, 100, 800, 600, "true"));
  window.visible = false;
  // With the window not to be shown yet, only the bounds are applied and the maximizing is kept
  // for the first show.
  restore(false);
  service().start();
  EXPECT_EQ(window.calls, QStringList({"setBounds(100,100,800,600)"}));
  EXPECT_TRUE(service().maximizeOnShow());

  window.show();
  EXPECT_EQ(window.calls.mid(1), QStringList({"show", "maximize"}));
  EXPECT_FALSE(service().maximizeOnShow());
  clock.advance(Millis(500));
  // No move or resize was reported, so the normal bounds written here are the ones the restore
  // applied.
  EXPECT_EQ(saved(), QStringLiteral(R"({"x":100.0,"y":100.0,"w":800.0,"h":600.0,"max":true})"));
  window.hide();
  window.show();
  // The wish to maximize is used up by the first show; hiding and showing again must not repeat
  // it.
  EXPECT_EQ(window.calls.count(QStringLiteral("maximize")), 1);
}

TEST_F(WindowStateServiceTest, FailuresEndTheRestoreQuietly) {
  store.set(storage::shell_keys::windowPlacement, stored(100, 100, 800, 600, "true"));
  // Failing at the first window call must also stop the maximize that the stored text asks for,
  // and the bounds that were not applied must not be remembered as normal.
  window.failing = [](const QString& op) { return op == QLatin1String("setBounds"); };
  restore(true);
  EXPECT_TRUE(window.calls.isEmpty());
  EXPECT_FALSE(service().lastNormalBounds());

  // Now the store fails and the window works again, so the empty call list is down to the store
  // alone.
  store.failAll();
  window.failing = nullptr;
  restore(true);
  EXPECT_TRUE(window.calls.isEmpty());
}

}  // namespace
