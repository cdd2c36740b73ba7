/*
 * Keeps the account's suspension in a store and acts on its changes. A value that differs from the
 * held one is stored and announced through changed(); the watch hears that signal and, if nothing
 * was held before, starts stopping the socket and leaving the rooms as detached tasks.
 * recheckSuspension() is the way back: an answered probe empties the store, then the socket is
 * started.
 */
#include "core/session/account_suspension.h"

#include "core/base/task.h"

namespace ravok::session {

QString describeSuspension(const AccountSuspension& suspension) {
  const QString at =
      suspension.suspendedAt ? suspension.suspendedAt->toString(Qt::ISODateWithMs) : QStringLiteral("null");
  return QStringLiteral("AccountSuspension(%1, %2)").arg(suspension.reason, at);
}

AccountSuspension AccountSuspensionStore::suspend(const AccountSuspension& suspension) {
  set(suspension);
  return suspension;
}

void AccountSuspensionStore::lift() { set(std::nullopt); }

void AccountSuspensionStore::set(std::optional<AccountSuspension> value) {
  // An equal value emits nothing, so hearing of the same suspension again does not run the
  // listeners again.
  if (value == value_) return;
  value_ = std::move(value);
  emit changed();
}

QCoro::Task<void> recheckSuspension(AccountSuspensionStore& store, SuspensionProbe probe, SocketAction startSocket) {
  if (!store.value()) co_return;
  const bool answered = co_await probe();
  // The session may have signed out (lifting the suspension) while the probe was out.
  if (!answered || !store.value()) co_return;
  store.lift();
  co_await startSocket();
}

// A suspension already held at construction counts as known, so it starts neither hook.
AccountSuspensionWatch::AccountSuspensionWatch(AccountSuspensionStore& store, SuspensionWatchHooks hooks,
                                               QObject* parent)
    : QObject(parent), store_(store), hooks_(std::move(hooks)), remembered_(store.value()) {
  connect(&store_, &AccountSuspensionStore::changed, this, &AccountSuspensionWatch::onStoreChanged);
}

void AccountSuspensionWatch::onClosedAsSuspended() {
  runDetached(QStringLiteral("suspension check"), closedAsSuspended());
}

QCoro::Task<void> AccountSuspensionWatch::closedAsSuspended() {
  // The probe's answer is unused; the store is read again instead. A suspension that arrives
  // during the probe also reaches onStoreChanged(), so stopSocket can be called twice.
  if (!store_.value()) co_await hooks_.probe();
  if (store_.value()) co_await hooks_.stopSocket();
}

void AccountSuspensionWatch::onStoreChanged() {
  const bool newlySuspended = !remembered_ && store_.value();
  // Updated before the early return, so that a lift is remembered and the next suspension counts
  // as new. Replacing one suspension by another starts nothing.
  remembered_ = store_.value();
  if (!newlySuspended) return;
  runDetached(QStringLiteral("stopping the socket for a suspension"), hooks_.stopSocket());
  runDetached(QStringLiteral("leaving the rooms for a suspension"), hooks_.leaveRooms());
}

AccountSuspensionWatch* watchAccountSuspension(AccountSuspensionStore& store, SuspensionWatchHooks hooks,
                                               QObject* parent) {
  return new AccountSuspensionWatch(store, std::move(hooks), parent);
}

}  // namespace ravok::session
