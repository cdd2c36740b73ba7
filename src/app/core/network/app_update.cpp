/*
 * Turns a refusal of this app version into one stored update and an end to live connections. When
 * the store takes its first update it signals the watcher, which calls hooks to stop the socket
 * and leave calls. A socket refusal that comes while the store is still empty first triggers the
 * update request, whose failed reply is expected to fill the store.
 */
#include "core/network/app_update.h"

#include "core/base/task.h"

namespace ravok::network {

AppUpdate AppUpdateStore::tooOld(const AppUpdate& update) {
  if (!value_) {
    // Set before the signal, since onStoreChanged reads the store and returns early while it is
    // empty.
    value_ = update;
    emit changed();
  }
  return *value_;
}

QCoro::Task<void> AppUpdateApi::ask() {
  try {
    co_await api_.call("GET", QStringLiteral("/v1/app/update"));
  } catch (const ApiException&) {
    // The verdict arrives through the error path; the failure itself says nothing more.
  }
}

QCoro::Task<bool> AccountSuspensionApi::probe() {
  try {
    co_await api_.call("GET", QStringLiteral("/v1/users/me"));
  } catch (const ApiException&) {
    co_return false;
  }
  co_return true;
}

AppUpdateWatch::AppUpdateWatch(AppUpdateStore& store, AppUpdateHooks hooks, QObject* parent)
    : QObject(parent), store_(store), hooks_(std::move(hooks)) {
  connect(&store_, &AppUpdateStore::changed, this, &AppUpdateWatch::onStoreChanged);
}

void AppUpdateWatch::onRefusedAsTooOld() {
  if (!store_.value()) {
    // The REST reply describes the update; its 426 fills the store.
    if (hooks_.ask) runDetached(QStringLiteral("app update check"), hooks_.ask());
    return;
  }
  // A filled store does not emit changed() again, so the socket is stopped here directly.
  if (hooks_.stopWebSocket) hooks_.stopWebSocket();
}

void AppUpdateWatch::onStoreChanged() {
  if (!store_.value()) return;
  if (hooks_.stopWebSocket) hooks_.stopWebSocket();
  if (hooks_.leaveVoiceAndHangUp) hooks_.leaveVoiceAndHangUp();
}

void AppUpdateWatch::onBuildFilesGone(bool gone) {
  if (!gone) return;
  if (hooks_.stopWebSocket) hooks_.stopWebSocket();
  if (hooks_.leaveVoiceAndHangUp) hooks_.leaveVoiceAndHangUp();
}

AppUpdateWatch* watchAppUpdate(AppUpdateStore& store, AppUpdateHooks hooks, QObject* parent) {
  return new AppUpdateWatch(store, std::move(hooks), parent);
}

QCoro::Task<bool> NetworkStatus::isUnmetered() {
  try {
    const QList<ConnectivityKind> kinds = monitor_.current();
    // One unmetered link is enough: Wi-Fi listed beside another kind still gives true, and an
    // empty list gives false.
    co_return kinds.contains(ConnectivityKind::Wifi) || kinds.contains(ConnectivityKind::Ethernet);
  } catch (...) {
    co_return false;
  }
}

}  // namespace ravok::network
