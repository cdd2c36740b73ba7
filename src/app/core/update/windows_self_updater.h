#pragma once
// The self-updater: once at start and then every day it fetches the signed feed, downloads the
// newest installer above the running version into the "updates" folder of the storage root
// ("setup-<short version>.exe", written as ".part" first), checks its size and signature on a worker,
// and, while the window is shown, reports it "ready" to its listener. Asked to install, it checks
// the file once more and hands it to the host, which checks the installer's own signature and starts
// it silently. Asked before anything was downloaded, it checks at once and installs as soon as a
// verified installer is there.
//
// Failures of a check are kept as the last error and reported ("failed" with the text) only when the
// user asked to install; otherwise the next daily check tries again. Nothing unverified is ever
// handed to the host, a refused installer is deleted, and every start deletes the "setup-" files
// left in the folder ("setup.log" stays). At most one check runs at a time.
//
// Main thread only, but for the installer check's worker. Lives as long as the app; nothing stops its
// daily timer.

#include <QObject>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/base/shared_flight.h"
#include "core/update/update_config.h"
#include "core/update/update_feed.h"
#include "core/update/update_http.h"
#include "core/update/update_native.h"
#include "core/update/window_shown.h"

namespace ravok::update {

// What SelfUpdate drives. The listener gets "ready" (with the short version) and "failed" (with a
// text).
class SelfUpdateRunner {
 public:
  using Listener = std::function<void(const QString& event, const QString& detail)>;
  virtual ~SelfUpdateRunner() = default;
  virtual QCoro::Task<void> start(Listener listener) = 0;
  virtual QCoro::Task<QVariantMap> state() = 0;
  // True when the install is under way or has been asked for; false when it failed at once.
  virtual QCoro::Task<bool> install() = 0;
  // Sets the ready update aside.
  virtual QCoro::Task<void> later() = 0;
};

class WindowsSelfUpdater final : public QObject, public SelfUpdateRunner {
  Q_OBJECT
 public:
  using InstallerCheck = std::function<QCoro::Task<bool>(QString file, FeedItem item, QString key)>;
  static constexpr Millis kCheckInterval{86'400'000};

  struct Parts {
    std::optional<WindowsUpdateConfig> config;
    QString notStarted;  // why no updater runs, when there is no configuration
    std::shared_ptr<WindowsUpdateNative> native;
    std::shared_ptr<UpdateHttp> http;
    std::function<QString()> downloadsFolder;
    std::shared_ptr<WindowShown> shown;
    InstallerCheck installerCheck;  // none: installerVerifies
    Millis checkInterval = kCheckInterval;
    Clock* clock = nullptr;  // none: the system clock
  };

  explicit WindowsSelfUpdater(Parts parts, QObject* parent = nullptr);
  ~WindowsSelfUpdater() override;

  // The build's configuration, the host's "ravok/self_update", the updater's HTTP client, the
  // folder "updates" under the storage root and the window's shown signal.
  static std::unique_ptr<WindowsSelfUpdater> forThisApp(lifecycle::WindowManager& window);

  QCoro::Task<void> start(Listener listener) override;
  QCoro::Task<QVariantMap> state() override;
  QCoro::Task<bool> install() override;
  QCoro::Task<void> later() override;
  // Starts a check unless one runs (then joins it), nothing is configured, an installer is already
  // downloaded or running.
  QCoro::Task<void> check();

  std::optional<QString> lastError() const { return lastError_; }
  bool ready() const { return ready_; }
  bool setupRunning() const { return setupRunning_; }
  std::optional<QString> downloadedFile() const;

 private:
  struct Downloaded {
    QString file;
    FeedItem item;
  };

  QCoro::Task<void> runCheck();
  QCoro::Task<std::optional<QString>> runInstaller();
  void readyTest();
  void reportFailure(const QString& text);
  void forgetDownload();
  void setupEnded(int code);
  void clearOldDownloads();
  QString folder() const;

  Parts parts_;
  Listener listener_;
  TimerHandle periodic_;
  QVariantMap runnerState_;
  std::optional<qint64> lastCheckMs_;
  std::optional<QString> version_;
  std::optional<QString> lastError_;
  std::optional<Downloaded> downloaded_;
  bool ready_ = false;
  bool installWhenReady_ = false;
  bool setupRunning_ = false;
  bool listening_ = false;
  SharedFlight<> check_;
};

}  // namespace ravok::update
