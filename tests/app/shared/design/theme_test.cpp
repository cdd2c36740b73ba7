/*
 * Checks that the theme blends between its light and dark colours over 200 ms, and that its layout
 * and shortcut helpers answer by size and platform. A fake clock drives the blend, so each test
 * can stop at an exact moment and compare the whole colour set with a lerp worked out by hand. The
 * last test loads real QML to see bound colours follow the theme.
 */
#include <gtest/gtest.h>
#include <QKeySequence>
#include <QQmlComponent>
#include <QQuickItem>
#include <QSignalSpy>

#include "shared/design/theme/app_theme.h"
#include "support/fake_clock.h"
#include "support/qml_harness.h"

using namespace ravok::design;
using ravok::Millis;
using ravok::test::FakeClock;
using ravok::test::QmlHarness;

namespace {

TEST(AppTheme, TheBlendShowsEveryTokenAtLerpOfItsTime) {
  FakeClock clock;
  AppTheme theme(clock);
  const DesignColors& light = DesignColors::light();
  const DesignColors& dark = DesignColors::dark();
  EXPECT_EQ(theme.colors()->set(), light);

  QSignalSpy changes(theme.colors(), &ThemeColors::changed);
  theme.setDark(true);
  EXPECT_TRUE(theme.isDark());
  EXPECT_EQ(theme.colors()->set(), light);  // nothing moves before the first frame
  const qint64 start = clock.nowMs();
  for (int ms : {10, 50, 100, 150, 190}) {
    // Advances by the difference to an absolute time, so the steps are 10, 40, 50, 50 and 40 ms
    // and the blend is read at exactly the listed moments.
    clock.advance(Millis(start + ms - clock.nowMs()));
    // The divisor is a floating point number because whole-number division would give 0 at each of
    // these times; 50 ms gives 0.25.
    EXPECT_EQ(theme.colors()->set(), light.lerp(&dark, ms / 200.0)) << ms;
  }
  clock.advance(Millis(10));
  EXPECT_EQ(theme.colors()->set(), dark);
  const auto frames = changes.count();
  clock.advance(Millis(500));
  EXPECT_EQ(changes.count(), frames);  // the blend has stopped
  EXPECT_EQ(clock.pendingTimers(), 0);

  // Back to light halfway through a blend: the new blend starts where the old one stood.
  theme.setDark(false);
  clock.advance(Millis(100));
  // Turning round does not shorten the blend: it takes a fresh 200 ms from these mixed colours.
  // After 100 ms it is halfway from midway to dark, so about three quarters dark.
  const DesignColors midway = dark.lerp(&light, 0.5);
  theme.setDark(true);
  clock.advance(Millis(100));
  EXPECT_EQ(theme.colors()->set(), midway.lerp(&dark, 0.5));
  clock.advance(Millis(100));
  EXPECT_EQ(theme.colors()->set(), dark);
}

TEST(AppTheme, ReducedMotionSwitchesAtOnce) {
  FakeClock clock;
  AppTheme theme(clock);
  theme.setDark(true);
  clock.advance(Millis(50));
  theme.setReducedMotion(true);  // a blend under way ends at its target
  EXPECT_EQ(theme.colors()->set(), DesignColors::dark());
  // The clock is not advanced before the next check, so the switch has to be complete when setDark
  // returns.
  theme.setDark(false);
  EXPECT_EQ(theme.colors()->set(), DesignColors::light());
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(AppTheme, LayoutAndShortcutHelpers) {
  FakeClock clock;
  AppTheme windows(clock, TargetPlatform::windows);
  AppTheme mac(clock, TargetPlatform::macos);
  EXPECT_EQ(windows.primaryShortcutLabel("K"), "Ctrl+K");
  EXPECT_EQ(mac.primaryShortcutLabel("K"), QString::fromUtf8("⌘K"));
  EXPECT_TRUE(windows.desktopSurfaces(720, 480));
  EXPECT_FALSE(windows.desktopSurfaces(719, 900));
  EXPECT_EQ(windows.paneLayout(760, AppTheme::ConversationsWorkspace), AppTheme::PaneSplit);
  EXPECT_EQ(windows.paneLayout(960, AppTheme::ServersWorkspace), AppTheme::PaneDocked);

  // A shell shortcut fires on exactly the primary modifier and its key.
  const QKeySequence commandMenu(windows.primaryShortcut("K"));
  EXPECT_EQ(commandMenu.matches(QKeySequence(Qt::CTRL | Qt::Key_K)), QKeySequence::ExactMatch);
  EXPECT_EQ(commandMenu.matches(QKeySequence(Qt::META | Qt::Key_K)), QKeySequence::NoMatch);
  EXPECT_EQ(commandMenu.matches(QKeySequence(Qt::CTRL | Qt::META | Qt::Key_K)), QKeySequence::NoMatch);
}

// An item made before the switch keeps its state and only its bound colours change.
TEST(AppTheme, AnItemMadeBeforeASwitchSurvivesIt) {
  FakeClock clock;
  AppTheme theme(clock);
  // Installed before the QML is loaded, so that the bindings to AppTheme.colors read this theme
  // and follow its clock.
  AppTheme::install(&theme);
  QmlHarness harness;
  QObject* root = harness.loadInline(
      "import QtQuick\nimport Ravok.Design\n"
      "Rectangle { objectName: 'swatch'; property int touched: 0; color: AppTheme.colors.canvas\n"
      "  StyledText { objectName: 'label'; text: 'Ravok'; color: AppTheme.colors.ink } }\n");
  ASSERT_NE(root, nullptr);
  // A value set from outside: an item built anew by the switch would be back at 0.
  root->setProperty("touched", 7);
  // Becomes null if the label is destroyed, which the assertion after the blend looks for.
  QPointer<QObject> label = harness.find("label");
  theme.setDark(true);
  clock.advance(Millis(100));
  EXPECT_EQ(root->property("color").value<QColor>().rgba(),
            DesignColors::light().lerp(&DesignColors::dark(), 0.5).canvas);
  clock.advance(Millis(200));
  EXPECT_EQ(root->property("color").value<QColor>().rgba(), DesignColors::dark().canvas);
  ASSERT_TRUE(label);
  EXPECT_EQ(label->property("color").value<QColor>().rgba(), DesignColors::dark().ink);
  EXPECT_EQ(root->property("touched").toInt(), 7);
  // The theme is a local of this test, so the installed pointer is withdrawn before it goes out of
  // scope.
  AppTheme::install(nullptr);
}

}  // namespace
