/*
 * Runs the app's start-up as a fixed list of named steps, one after another, through the platform
 * interface. The list is built first, with the desktop's steps left out elsewhere, and then each
 * step is announced and awaited before the next begins. The first step that throws ends the
 * start-up with its label and reason. The order carries the dependencies: settings are loaded
 * before the features that use them start, and the root view comes last.
 */
#include "app/startup.h"

#include <exception>
#include <functional>
#include <vector>

namespace ravok::app {

// These names are read together in one step, so none of them may depend on another having been
// loaded first.
const QStringList kStartupSettings{
    QStringLiteral("ReadReceiptToggleService"), QStringLiteral("ThemeModeService"),
    QStringLiteral("EffectiveLanguage"),        QStringLiteral("AutoDownloadPolicyService"),
    QStringLiteral("ChosenCameraService"),      QStringLiteral("ChosenMicrophoneService"),
    QStringLiteral("ChosenSpeakerService"),     QStringLiteral("OutputVolumeService"),
    QStringLiteral("NoiseSuppressionService"),  QStringLiteral("AutoGainControlService")};

const QStringList kStartupLocalSettings{QStringLiteral("LocalAudioPrefs"), QStringLiteral("CollapsedSectionsService"),
                                        QStringLiteral("EmojiPrefsService")};

// Matches a whole argument exactly: "--hidden" counts, "--hidden=1" does not.
bool startsHidden(const QStringList& arguments) { return arguments.contains(QStringLiteral("--hidden")); }

namespace {

// An exception pointer can only be looked into by throwing it again. What is not a
// `std::exception` has no text to give, so it gets a fixed one.
QString reasonOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

// Self-update runs apart from start-up: whatever it ends with is dropped.
QCoro::Task<void> dropFailure(QCoro::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
}

// The settings of a step are read together: each read waits for the secure store's worker, and one
// after another they would cost a trip each before the shell can show. Every read ends before the
// step does; the first failure is the step's.
QCoro::Task<void> loadTogether(StartupPlatform& p, const QStringList& names) {
  std::vector<QCoro::Task<void>> reads;
  reads.reserve(std::size_t(names.size()));
  // A QCoro task starts running when it is called, so this loop sets all the reads going before
  // the first one is awaited.
  for (const QString& name : names) reads.push_back(p.loadSetting(name));
  std::exception_ptr failure;
  for (QCoro::Task<void>& read : reads) {
    try {
      co_await std::move(read);
    } catch (...) {
      // First means first in the list, not in time: if the second and the fifth of ten reads fail,
      // all ten are still awaited and the second's error is thrown.
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

struct Step {
  QString label;
  std::function<QCoro::Task<void>()> run;
};

// Gives a plain call the same shape as an awaited step. If the call throws, the exception is kept
// in the task and comes out where the step is awaited.
template <typename Call>
std::function<QCoro::Task<void>()> now(Call call) {
  return [call]() -> QCoro::Task<void> {
    call();
    co_return;
  };
}

// The steps in their order; the desktop's own only on the desktop.
std::vector<Step> stepsOf(StartupPlatform& p, bool hidden) {
  const bool desktop = p.isDesktop();
  std::vector<Step> steps;
  steps.push_back({QStringLiteral("initialise the UI binding"), now([&p] { p.initialiseBinding(); })});
  steps.push_back({QStringLiteral("claim the device tab"), [&p]() -> QCoro::Task<void> {
                     // When another tab holds the device, this step does not end until the claim
                     // is won, and the later steps wait with it.
                     const bool held = co_await p.claimDeviceTab();
                     if (!held) co_await p.runAnotherTabUntilHeld();
                   }});
  steps.push_back({QStringLiteral("install the secure-storage queue"), now([&p] { p.installSecureStorageQueue(); })});
  steps.push_back({QStringLiteral("move stored secrets"), [&p] { return p.moveSecretsOutOfFormerFolder(); }});
  steps.push_back({QStringLiteral("initialise the media player"), now([&p] { p.initialiseMediaPlayer(); })});
  if (desktop) {
    steps.push_back({QStringLiteral("initialise the window"), [&p]() -> QCoro::Task<void> {
                       co_await p.initialiseWindowManager();
                       co_await p.setMinimumWindowSize(QSize(720, 480));
                     }});
  }
  steps.push_back({QStringLiteral("build the services"), now([&p] { p.configureDependencies(); })});
  steps.push_back({QStringLiteral("open the database"), [&p] { return p.openDatabase(); }});
  steps.push_back({QStringLiteral("start the daily sweep"), now([&p] { p.startDailySweep(); })});
  if (desktop) {
    steps.push_back({QStringLiteral("restore the window placement"), [&p, hidden]() -> QCoro::Task<void> {
                       // A hidden start passes false here. The placement is followed only after it
                       // has been restored.
                       co_await p.restoreWindowPlacement(!hidden);
                       p.startWindowPlacement();
                     }});
  }
  steps.push_back({QStringLiteral("load the settings"),
                   [&p]() -> QCoro::Task<void> { co_await loadTogether(p, kStartupSettings); }});
  // Must stay behind the settings step, which loads `NoiseSuppressionService`.
  steps.push_back(
      {QStringLiteral("apply the noise suppression level"), now([&p] { p.startNoiseSuppressionAtLaunch(); })});
  if (desktop) {
    steps.push_back({QStringLiteral("start push-to-talk"), [&p]() -> QCoro::Task<void> {
                       // The setting is loaded before the feature starts; the toggle shortcuts and
                       // the tray below keep the same order.
                       co_await p.loadSetting(QStringLiteral("PushToTalkService"));
                       p.startPushToTalk();
                     }});
  }
  steps.push_back({QStringLiteral("start the toggle shortcuts"), [&p]() -> QCoro::Task<void> {
                     co_await p.loadSetting(QStringLiteral("ToggleShortcutService"));
                     p.startToggleShortcuts();
                   }});
  steps.push_back({QStringLiteral("load the local preferences"),
                   [&p]() -> QCoro::Task<void> { co_await loadTogether(p, kStartupLocalSettings); }});
  steps.push_back({QStringLiteral("make the media store ready"), [&p] { return p.ensureMediaStoreReady(); }});
  if (desktop) {
    steps.push_back({QStringLiteral("start the tray"), [&p]() -> QCoro::Task<void> {
                       co_await p.loadSetting(QStringLiteral("TrayPrefs"));
                       co_await p.startTray();
                     }});
  }
  steps.push_back({QStringLiteral("watch for app updates"), now([&p] { p.watchAppUpdate(); })});
  steps.push_back({QStringLiteral("watch for suspension"), now([&p] { p.watchAccountSuspension(); })});
  // The task is not awaited, so a slow update check does not hold up the steps after it.
  steps.push_back({QStringLiteral("start self-update"), now([&p] { dropFailure(p.startSelfUpdate()); })});
  steps.push_back({QStringLiteral("watch the device tab"), now([&p] { p.watchDeviceTabLoss(); })});
  steps.push_back({QStringLiteral("show the root view"), now([&p] { p.runRootView(); })});
  return steps;
}

}  // namespace

QCoro::Task<void> runStartup(QStringList arguments, StartupPlatform& platform) {
  // Outside the desktop the argument has no effect.
  const bool hidden = platform.isDesktop() && startsHidden(arguments);
  // The list must live until the last step ends: a step's coroutine reads its captures from the
  // function object stored here. `platform` is a reference and must outlive the whole run too.
  const std::vector<Step> steps = stepsOf(platform, hidden);
  for (const Step& s : steps) {
    platform.stepBegins(s.label);
    std::exception_ptr failure;
    try {
      co_await s.run();
    } catch (...) {
      failure = std::current_exception();
    }
    // No later step runs after this. If opening the database throws "disk full", the caller gets
    // `StartupFailed` with "open the database" and "disk full".
    if (failure) throw StartupFailed(s.label, reasonOf(failure));
  }
}

}  // namespace ravok::app
