// Start-up over a recording platform: the order of every step and settings load, the hidden
// switch, a step that fails stopping everything after it, and the failures start-up rides over.

#include <gtest/gtest.h>

#include "app/startup.h"
#include "core/base/clock.h"
#include "support/task_helpers.h"

namespace ravok::app {
namespace {

using ravok::test::await;

// Runs the real runStartup against a platform that only writes down what it is asked to do, then
// compares the written list with the expected one. Plain steps go through note at once, while
// awaited steps go through later, which suspends on nextTurn before it notes. Both fill the same
// calls list, so its order is the order in which steps took effect. Each test sets the platform's
// flags before runStartup and reads calls after it has finished or thrown.
QCoro::Task<void> nextTurn() { co_await Clock::system().delay(Millis(0)); }

// Records each call; awaited calls finish on a later turn of the loop, so an order that only held
// because everything ran at once would show.
class RecordingPlatform : public StartupPlatform {
 public:
  // One label per step that took effect, in order. A step told to fail is still listed, because
  // note appends before it throws.
  QStringList calls;
  // Compared with the label given to note, such as "open database", not with the step name that
  // StartupFailed carries.
  QString failAt;
  bool desktop = true;
  bool tabHeld = true;
  bool selfUpdateFails = false;
  // The settings asked for, as they are asked; and the one whose read throws.
  QStringList asked;
  // Compared with the bare setting name, without the "load " that calls puts in front.
  QString failingSetting;

  bool isDesktop() const override { return desktop; }
  void initialiseBinding() override { note("binding"); }
  // A coroutine of its own, since later returns no value. With tabHeld false the answer sends
  // start-up to runAnotherTabUntilHeld.
  QCoro::Task<bool> claimDeviceTab() override {
    co_await later("claim tab");
    co_return tabHeld;
  }
  QCoro::Task<void> runAnotherTabUntilHeld() override { return later("another tab"); }
  void installSecureStorageQueue() override { note("storage queue"); }
  QCoro::Task<void> moveSecretsOutOfFormerFolder() override { return later("move secrets"); }
  void initialiseMediaPlayer() override { note("media player"); }
  QCoro::Task<void> initialiseWindowManager() override { return later("window manager"); }
  // The size is part of the label: 720 by 480 is noted as "minimum 720x480", so the order list
  // checks the numbers too.
  QCoro::Task<void> setMinimumWindowSize(QSize size) override {
    return later(QStringLiteral("minimum %1x%2").arg(size.width()).arg(size.height()));
  }
  void configureDependencies() override { note("registry"); }
  QCoro::Task<void> openDatabase() override { return later("open database"); }
  void startDailySweep() override { note("daily sweep"); }
  QCoro::Task<void> restoreWindowPlacement(bool show) override {
    return later(show ? "restore shown" : "restore hidden");
  }
  void startWindowPlacement() override { note("placement listener"); }
  // Not a coroutine itself, so asked grows at the moment of the call while calls grows a turn
  // later. That gap lets a test tell reads begun together from reads made one after another. The
  // failing setting appears in asked but never in calls.
  QCoro::Task<void> loadSetting(QString name) override {
    asked << name;
    if (name == failingSetting) return failLater(name);
    return later("load " + name);
  }
  void startNoiseSuppressionAtLaunch() override { note("noise at launch"); }
  void startPushToTalk() override { note("push-to-talk"); }
  void startToggleShortcuts() override { note("toggle shortcuts"); }
  QCoro::Task<void> ensureMediaStoreReady() override { return later("media store"); }
  QCoro::Task<void> startTray() override { return later("tray"); }
  void watchAppUpdate() override { note("update watch"); }
  void watchAccountSuspension() override { note("suspension watch"); }
  // Notes the call first and throws only after a turn, so the failure arrives when start-up may
  // already have moved on.
  QCoro::Task<void> startSelfUpdate() override {
    note("self-update");
    co_await nextTurn();
    if (selfUpdateFails) throw std::runtime_error("feed unreachable");
  }
  void watchDeviceTabLoss() override { note("tab watch"); }
  void runRootView() override { note("root view"); }

 private:
  // The append must stay ahead of the throw: tests find the failed step as the last entry.
  void note(const QString& call) {
    calls << call;
    if (call == failAt) throw std::runtime_error("refused");
  }
  // The name is taken by value because the coroutine uses it after suspending, when a reference to
  // the caller's string could dangle.
  QCoro::Task<void> failLater(QString name) {
    co_await nextTurn();
    throw std::runtime_error(("no " + name).toStdString());
  }
  // Noting after the suspension exposes a missing await: if "move secrets" were started but not
  // awaited, "media player" would be noted before it. The label is by value because loadSetting
  // passes a temporary.
  QCoro::Task<void> later(QString call) {
    co_await nextTurn();
    note(call);
  }
};

// The run with the default flags and no arguments, so "another tab" is absent and the window is
// restored shown. Ten settings load as one group before "noise at launch"; later loads such as
// PushToTalkService come just before the step they belong to.
const QStringList kDesktopOrder{"binding",
                                "claim tab",
                                "storage queue",
                                "move secrets",
                                "media player",
                                "window manager",
                                "minimum 720x480",
                                "registry",
                                "open database",
                                "daily sweep",
                                "restore shown",
                                "placement listener",
                                "load ReadReceiptToggleService",
                                "load ThemeModeService",
                                "load EffectiveLanguage",
                                "load AutoDownloadPolicyService",
                                "load ChosenCameraService",
                                "load ChosenMicrophoneService",
                                "load ChosenSpeakerService",
                                "load OutputVolumeService",
                                "load NoiseSuppressionService",
                                "load AutoGainControlService",
                                "noise at launch",
                                "load PushToTalkService",
                                "push-to-talk",
                                "load ToggleShortcutService",
                                "toggle shortcuts",
                                "load LocalAudioPrefs",
                                "load CollapsedSectionsService",
                                "load EmojiPrefsService",
                                "media store",
                                "load TrayPrefs",
                                "tray",
                                "update watch",
                                "suspension watch",
                                "self-update",
                                "tab watch",
                                "root view"};

TEST(StartupTest, RunsEveryStepAndSettingsLoadInItsOrder) {
  RecordingPlatform p;
  await(runStartup({}, p));
  EXPECT_EQ(p.calls, kDesktopOrder);
}

TEST(StartupTest, TheSettingsOfAStepAreReadTogether) {
  RecordingPlatform p;
  // Every read of the step is asked before the first one ends; a failed read fails the step only
  // after the others ended, naming the setting.
  p.failingSetting = QStringLiteral("ThemeModeService");
  try {
    await(runStartup({}, p));
    // FAIL leaves the test here, so the checks below run only after a StartupFailed was caught.
    FAIL() << "the step did not fail";
  } catch (const StartupFailed& e) {
    EXPECT_EQ(e.step(), "load the settings");
    EXPECT_NE(QString::fromUtf8(e.what()).indexOf("no ThemeModeService"), -1) << e.what();
  }
  // Equality also shows that the failing read did not keep later ones from being asked, and that
  // no setting of a later step was reached.
  EXPECT_EQ(p.asked, kStartupSettings);
  const qsizetype firstRead = p.calls.indexOf("load ReadReceiptToggleService");
  // Stops here when the label is missing, since mid would otherwise be given -1 and compare the
  // wrong slice.
  ASSERT_NE(firstRead, -1);
  // Nine of the group's ten loads remain, without ThemeModeService. The slice runs to the end of
  // calls, so it also proves that "noise at launch" never ran.
  EXPECT_EQ(p.calls.mid(firstRead),
            (QStringList{"load ReadReceiptToggleService", "load EffectiveLanguage", "load AutoDownloadPolicyService",
                         "load ChosenCameraService", "load ChosenMicrophoneService", "load ChosenSpeakerService",
                         "load OutputVolumeService", "load NoiseSuppressionService", "load AutoGainControlService"}));
}

TEST(StartupTest, OnlyTheExactHiddenSwitchRestoresWithoutShowing) {
  struct Case {
    QStringList arguments;
    bool hidden;
  };
  // Position does not matter, but case, dash count, an added value and a trailing space do.
  const Case cases[] = {{{"--hidden"}, true},
                        {{"--profile", "x", "--hidden"}, true},
                        {{"--Hidden"}, false},
                        {{"-hidden"}, false},
                        {{"--hidden=1"}, false},
                        {{"--hidden "}, false},
                        {{}, false}};
  for (const Case& c : cases) {
    RecordingPlatform p;
    await(runStartup(c.arguments, p));
    EXPECT_EQ(p.calls.contains("restore hidden"), c.hidden) << c.arguments.join(' ').toStdString();
    // Checked along with the line above so that a run that restores both ways, or not at all,
    // fails too.
    EXPECT_EQ(p.calls.contains("restore shown"), !c.hidden) << c.arguments.join(' ').toStdString();
  }
}

TEST(StartupTest, AFailedStepStopsStartUpNamingIt) {
  struct Case {
    const char* failAt;
    const char* step;
  };
  // Covers both ways a step can fail: "open database" and "media store" throw after a turn, inside
  // a coroutine, while "media player" and "registry" throw straight out of a plain call.
  const Case cases[] = {{"open database", "open the database"},
                        {"media player", "initialise the media player"},
                        {"media store", "make the media store ready"},
                        {"registry", "build the services"}};
  for (const Case& c : cases) {
    RecordingPlatform p;
    p.failAt = c.failAt;
    try {
      await(runStartup({}, p));
      // ADD_FAILURE rather than FAIL, so the remaining cases still run.
      ADD_FAILURE() << c.failAt << " did not stop start-up";
    } catch (const StartupFailed& e) {
      EXPECT_EQ(e.step(), c.step);
    }
    // The failed step noted itself before throwing, so being last means nothing ran after it.
    EXPECT_EQ(p.calls.last(), c.failAt);
    EXPECT_FALSE(p.calls.contains("root view"));
  }
  // A database that cannot open stops before any setting loads.
  RecordingPlatform p;
  p.failAt = "open database";
  EXPECT_THROW(await(runStartup({}, p)), StartupFailed);
  for (const QString& call : p.calls) EXPECT_FALSE(call.startsWith("load ")) << call.toStdString();
}

TEST(StartupTest, AFailingSelfUpdateLetsStartUpFinish) {
  RecordingPlatform p;
  p.selfUpdateFails = true;
  await(runStartup({}, p));
  EXPECT_EQ(p.calls.last(), "root view");
  // The condition is never true, so the wait runs its full length and the loop can resume the
  // self-update. That task reads selfUpdateFails after its turn, so p has to be alive until then.
  ravok::test::sleepUntil([] { return false; }, 30);  // the dropped failure lands harmlessly
}

TEST(StartupTest, AnotherTabWaitsAndOtherPlatformsSkipTheDesktopSteps) {
  RecordingPlatform waiting;
  waiting.tabHeld = false;
  await(runStartup({"--hidden"}, waiting));
  // Index 0 is "binding", so the slice of two starts at the claim and shows the wait directly
  // after it.
  EXPECT_EQ(waiting.calls.mid(1, 2), (QStringList{"claim tab", "another tab"}));

  RecordingPlatform other;
  other.desktop = false;
  await(runStartup({"--hidden"}, other));
  // Both restore labels are listed because "--hidden" is passed: skipping the step must not turn
  // into restoring the window shown.
  for (const char* desktopOnly : {"window manager", "restore hidden", "restore shown", "push-to-talk", "tray",
                                  "load TrayPrefs", "load PushToTalkService"})
    EXPECT_FALSE(other.calls.contains(desktopOnly)) << desktopOnly;
  // Shows that the steps were skipped and start-up went on, rather than ending early.
  EXPECT_EQ(other.calls.last(), "root view");
}

}  // namespace
}  // namespace ravok::app
