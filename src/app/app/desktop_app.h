#pragma once
// The desktop app as the host starts it: the start-up steps carried out for real (the device tab,
// always held on the desktop; with another lock, the another-tab app until this process holds it;
// the secure store's queue, libmpv's locale, the window and its placement, the registry over the
// desktop makers, the database, the daily sweep, the settings, the media store's folder, the tray
// with its icon and the window's closes, the update and suspension watches, the always-held tab's
// loss hooks) and, at the last step, the root view with its providers: the theme (light or dark by
// the theme setting, the system's palette when it says "system"; the design system blends over
// 200 ms) and the language (the effective one, re-read in place), the router's pages with the
// account and conversation screens, and the links the host hands in, each opened once through the
// app's link door.
//
// The window is made hidden at the window step, before the services exist, and gets its parts at
// the last step; the placement shows it unless the start is hidden.
//
// Main thread. A failed step ends start-up: `finished` gets 1 after `showFailure` was told the
// step (by default a plain error window; the process's loop then ends with 1). The timing of each
// step is kept for the start-up benchmark.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

#include "app/desktop_makers.h"
#include "app/router_pages.h"
#include "app/service_registry.h"
#include "app/startup.h"

class QQmlApplicationEngine;
class QQuickWindow;

namespace ravok::session {
class TabLock;
}
namespace ravok::tray {
class AppTray;
}
namespace ravok::roommedia {
class CallToggleHolder;
class VoiceToggleHolder;
}  // namespace ravok::roommedia

namespace ravok::app {

class RootViewModel;
class CallStateHolder;

struct DesktopOptions {
  DesktopSetting setting;
  // Tells the user which step failed; none: a plain error window.
  std::function<void(const StartupFailed&)> showFailure;
  // The device tab's lock; none: the desktop's, always held.
  session::TabLock* tabLock = nullptr;
  // Ends the process at the quit's end with the code; none: the event loop exits with it.
  std::function<void(int)> exitProcess;
};
class DesktopApp final : public QObject, public StartupPlatform {
  Q_OBJECT
 public:
  using Options = DesktopOptions;

  explicit DesktopApp(QStringList arguments, Options options = {}, QObject* parent = nullptr);
  ~DesktopApp() override;

  // Runs start-up; `finished` follows with 0 or 1.
  void start();
  // A "ravok:" link from the host: opened once through the link door once the root view runs,
  // kept in order until then.
  void openLink(const QString& link);

  ServiceRegistry& registry() { return registry_; }
  QQuickWindow* window() const;
  RootViewModel* rootViewModel() const { return root_; }
  // The tray once its step ran (none on a hidden start's failure before it).
  tray::AppTray* tray() const;
  // The call holder that the shell and the root view's layers read, made at the root view's step
  // (none before). Until its state machine lands, whatever drives a call hands it its states.
  CallStateHolder* callHolder() const;
  // The holders the toggle shortcuts press; a none puts back the idle one of its kind.
  void setToggleHolders(roommedia::CallToggleHolder* call, roommedia::VoiceToggleHolder* voice);
  // Each step's label and its time in milliseconds, in order.
  const QList<QPair<QString, double>>& stepTimes() const { return stepTimes_; }
  // Milliseconds from the start to the window's first frame, and to its first frame with the
  // root view's pages; below 0 before it.
  double firstFrameMs() const { return firstFrameMs_; }
  double pageFrameMs() const { return pageFrameMs_; }
  // Milliseconds from the start to the first frame that shows the signed-in home shell; below 0
  // before it (or signed out).
  double shellFrameMs() const { return shellFrameMs_; }
  // Milliseconds from the start to the service's socket first connected; below 0 before it.
  double connectedMs() const { return connectedMs_; }

  // StartupPlatform
  void initialiseBinding() override;
  QCoro::Task<bool> claimDeviceTab() override;
  QCoro::Task<void> runAnotherTabUntilHeld() override;
  void installSecureStorageQueue() override;
  QCoro::Task<void> moveSecretsOutOfFormerFolder() override;
  void initialiseMediaPlayer() override;
  QCoro::Task<void> initialiseWindowManager() override;
  QCoro::Task<void> setMinimumWindowSize(QSize size) override;
  void configureDependencies() override;
  QCoro::Task<void> openDatabase() override;
  void startDailySweep() override;
  QCoro::Task<void> restoreWindowPlacement(bool show) override;
  void startWindowPlacement() override;
  QCoro::Task<void> loadSetting(QString name) override;
  void startNoiseSuppressionAtLaunch() override;
  void startPushToTalk() override;
  void startToggleShortcuts() override;
  QCoro::Task<void> ensureMediaStoreReady() override;
  QCoro::Task<void> startTray() override;
  void watchAppUpdate() override;
  void watchAccountSuspension() override;
  QCoro::Task<void> startSelfUpdate() override;
  void watchDeviceTabLoss() override;
  void runRootView() override;
  void stepBegins(const QString& label) override;

 signals:
  void finished(int exitCode);

 private:
  QCoro::Task<void> run();
  void failed(const StartupFailed& failure);
  void followTheme();
  session::TabLock& tabLock();
  void followLanguage();
  void openKeptLinks();
  // Leaves the voice room and hangs up the call, those that exist.
  QCoro::Task<void> leaveRooms();

  struct Parts;
  QStringList arguments_;
  Options options_;
  ServiceRegistry registry_;
  std::unique_ptr<Parts> parts_;
  RootViewModel* root_ = nullptr;
  PageDirectory pages_;
  QStringList keptLinks_;
  bool linksOpen_ = false;
  roommedia::CallToggleHolder* toggleCall_ = nullptr;
  roommedia::VoiceToggleHolder* toggleVoice_ = nullptr;
  QElapsedTimer stepTimer_;
  QList<QPair<QString, double>> stepTimes_;
  double firstFrameMs_ = -1;
  double pageFrameMs_ = -1;
  double shellFrameMs_ = -1;
  double connectedMs_ = -1;
  std::atomic<bool> firstFrameSeen_ = false;
  std::atomic<bool> pageFrameSeen_ = false;
  std::atomic<bool> rootViewRuns_ = false;
  // The frame being made shows the home shell (looked for until it first does), and it was drawn.
  std::atomic<bool> shellInFrame_ = false;
  std::atomic<bool> shellFrameSeen_ = false;
  // Render thread only: what the frame being drawn showed when it was synchronised.
  bool shellInDrawnFrame_ = false;
  bool pageInDrawnFrame_ = false;
};

}  // namespace ravok::app
