#pragma once
// What the app knows about a required update, the watcher that reacts to it, the two small
// requests that make the service state its verdict on the app's age and on the account, and the
// connection check of the auto-download setting.

#include <QList>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/network/api_client.h"
#include "core/network/connectivity_monitor.h"
#include "core/network/session_events.h"

namespace ravok::network {

// Holds the first required update of this run; nothing clears it.
class AppUpdateStore : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  const std::optional<AppUpdate>& value() const { return value_; }
  // The first refusal wins: later ones with other details change nothing. Returns the held one.
  AppUpdate tooOld(const AppUpdate& update);

 signals:
  void changed();

 private:
  std::optional<AppUpdate> value_;
};

class AppUpdateApi {
 public:
  explicit AppUpdateApi(ApiClient& api) : api_(api) {}
  // GET "/v1/app/update": a 426 fills the update store through the client's error path; the
  // failure itself is swallowed.
  QCoro::Task<void> ask();

 private:
  ApiClient& api_;
};

class AccountSuspensionApi {
 public:
  explicit AccountSuspensionApi(ApiClient& api) : api_(api) {}
  // GET "/v1/users/me": true when it succeeded, false when it failed (a 403 "ACCOUNT_SUSPENDED"
  // of the current session raises the suspension on its way).
  QCoro::Task<bool> probe();

 private:
  ApiClient& api_;
};

struct AppUpdateHooks {
  std::function<QCoro::Task<void>()> ask;
  std::function<void()> leaveVoiceAndHangUp;  // leaves the voice room and hangs up a call at once
  std::function<void()> stopWebSocket;
};

// The listeners of watchAppUpdate; lives as long as its parent (the process).
class AppUpdateWatch : public QObject {
  Q_OBJECT
 public:
  AppUpdateWatch(AppUpdateStore& store, AppUpdateHooks hooks, QObject* parent = nullptr);

 public slots:
  // The WebSocket upgrade was refused with 426.
  void onRefusedAsTooOld();
  // The app's own build files are gone (browser builds; never on the desktop).
  void onBuildFilesGone(bool gone);

 private:
  void onStoreChanged();

  AppUpdateStore& store_;
  AppUpdateHooks hooks_;
};

AppUpdateWatch* watchAppUpdate(AppUpdateStore& store, AppUpdateHooks hooks, QObject* parent);

// The same, following `socket`'s refusedAsTooOld signal.
template <typename Socket>
AppUpdateWatch* watchAppUpdate(AppUpdateStore& store, AppUpdateHooks hooks, Socket& socket, QObject* parent) {
  AppUpdateWatch* watch = watchAppUpdate(store, std::move(hooks), parent);
  QObject::connect(&socket, &Socket::refusedAsTooOld, watch, &AppUpdateWatch::onRefusedAsTooOld);
  return watch;
}

class NetworkStatus {
 public:
  explicit NetworkStatus(ConnectivityMonitor& monitor) : monitor_(monitor) {}
  // Wi-Fi or Ethernet among the current connections; false on any error of the monitor.
  QCoro::Task<bool> isUnmetered();

 private:
  ConnectivityMonitor& monitor_;
};

}  // namespace ravok::network
