#pragma once
// The account's suspension as the app knows it: one app-wide store (the HTTP client fills it when
// the service answers 403 "ACCOUNT_SUSPENDED"; the suspension page lifts it), the re-check that
// lifts a suspension the service no longer applies, and the watch that stops the socket and leaves
// the rooms as soon as a suspension becomes known.
//
// Main thread only. A probe that fails answers false and leaves the store as it was; the watch and
// the store live as long as the app.

#include <QObject>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/network/session_events.h"

namespace ravok::session {

using network::AccountSuspension;

// "AccountSuspension(<reason>, <suspended at>)", for logs.
QString describeSuspension(const AccountSuspension& suspension);

class AccountSuspensionStore final : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  const std::optional<AccountSuspension>& value() const { return value_; }
  // Sets the value and returns the suspension.
  AccountSuspension suspend(const AccountSuspension& suspension);
  void lift();

 signals:
  void changed();

 private:
  void set(std::optional<AccountSuspension> value);

  std::optional<AccountSuspension> value_;
};

// True when the service answers for the signed-in account (GET "/v1/users/me"), false when it fails.
using SuspensionProbe = std::function<QCoro::Task<bool>()>;
using SocketAction = std::function<QCoro::Task<void>()>;

// With a suspension held: probe; when the service answers and a suspension is still held, lift it
// and then start the socket (its failure reaches the caller; the lift stands). Without one: nothing.
QCoro::Task<void> recheckSuspension(AccountSuspensionStore& store, SuspensionProbe probe, SocketAction startSocket);

struct SuspensionWatchHooks {
  SuspensionProbe probe;
  SocketAction stopSocket;
  // Leaves the voice room and hangs up a call, started together.
  std::function<QCoro::Task<void>()> leaveRooms;
};

// The listeners of watchAccountSuspension; lives as long as its parent (the process).
class AccountSuspensionWatch final : public QObject {
  Q_OBJECT
 public:
  AccountSuspensionWatch(AccountSuspensionStore& store, SuspensionWatchHooks hooks, QObject* parent = nullptr);

 public slots:
  // The service closed the socket for a suspension: probe while none is held (a suspended
  // account's refusal fills the store), then stop the socket while one is.
  void onClosedAsSuspended();

 private:
  QCoro::Task<void> closedAsSuspended();
  void onStoreChanged();

  AccountSuspensionStore& store_;
  SuspensionWatchHooks hooks_;
  std::optional<AccountSuspension> remembered_;
};

AccountSuspensionWatch* watchAccountSuspension(AccountSuspensionStore& store, SuspensionWatchHooks hooks,
                                               QObject* parent);

// The same, following `socket`'s closedAsSuspended signal.
template <typename Socket>
AccountSuspensionWatch* watchAccountSuspension(AccountSuspensionStore& store, SuspensionWatchHooks hooks,
                                               Socket& socket, QObject* parent) {
  AccountSuspensionWatch* watch = watchAccountSuspension(store, std::move(hooks), parent);
  QObject::connect(&socket, &Socket::closedAsSuspended, watch, &AccountSuspensionWatch::onClosedAsSuspended);
  return watch;
}

}  // namespace ravok::session
