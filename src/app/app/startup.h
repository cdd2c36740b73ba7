#pragma once
// The app's start-up: from nothing to the root view in one fixed order of steps, each one a call
// on a `StartupPlatform` (the desktop's is made by the composition; tests record the calls). An
// awaited step finishes before the next begins; a started one runs on while start-up goes on.
//
// Main thread. A step that throws stops start-up there: `runStartup` fails with `StartupFailed`,
// which names the step, and no later step runs. The steps whose owners absorb their own failures
// (settings loads, the placement restore, the tray) never throw; self-update's failure is dropped.

#include <QCoro/QCoroTask>
#include <QSize>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace ravok::app {

class StartupFailed : public std::runtime_error {
 public:
  StartupFailed(QString step, const QString& reason)
      : std::runtime_error((step + QStringLiteral(": ") + reason).toStdString()), step_(std::move(step)) {}
  // The label of the step that failed ("open the database").
  const QString& step() const { return step_; }

 private:
  QString step_;
};

// The settings start-up loads (the names of their registrations); each list is read together.
extern const QStringList kStartupSettings;       // step 12
extern const QStringList kStartupLocalSettings;  // step 16

// True when one argument is exactly "--hidden".
bool startsHidden(const QStringList& arguments);

class StartupPlatform {
 public:
  virtual ~StartupPlatform() = default;
  virtual bool isDesktop() const { return true; }

  virtual void initialiseBinding() = 0;
  // Whether this process holds the device tab; when not, `runAnotherTabUntilHeld` shows the
  // another-tab app until it does.
  virtual QCoro::Task<bool> claimDeviceTab() = 0;
  virtual QCoro::Task<void> runAnotherTabUntilHeld() = 0;
  virtual void installSecureStorageQueue() = 0;
  virtual QCoro::Task<void> moveSecretsOutOfFormerFolder() = 0;
  virtual void initialiseMediaPlayer() = 0;
  virtual QCoro::Task<void> initialiseWindowManager() = 0;
  virtual QCoro::Task<void> setMinimumWindowSize(QSize size) = 0;
  virtual void configureDependencies() = 0;
  virtual QCoro::Task<void> openDatabase() = 0;
  virtual void startDailySweep() = 0;
  // Makes the placement service, registers it and restores the placement (shown unless hidden).
  virtual QCoro::Task<void> restoreWindowPlacement(bool show) = 0;
  virtual void startWindowPlacement() = 0;
  virtual QCoro::Task<void> loadSetting(QString name) = 0;
  virtual void startNoiseSuppressionAtLaunch() = 0;
  virtual void startPushToTalk() = 0;
  virtual void startToggleShortcuts() = 0;
  virtual QCoro::Task<void> ensureMediaStoreReady() = 0;
  virtual QCoro::Task<void> startTray() = 0;
  virtual void watchAppUpdate() = 0;
  virtual void watchAccountSuspension() = 0;
  virtual QCoro::Task<void> startSelfUpdate() = 0;
  virtual void watchDeviceTabLoss() = 0;
  virtual void runRootView() = 0;
  // Told each step's label as it begins (timing, logs).
  virtual void stepBegins(const QString& label) { Q_UNUSED(label); }
};

// Runs start-up with the program's arguments (without the program's name).
QCoro::Task<void> runStartup(QStringList arguments, StartupPlatform& platform);

}  // namespace ravok::app
