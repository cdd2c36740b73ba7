/*
 * Runs the account deletion as coroutines that await the service and publish changed state copies
 * through emitWith. Server actions share onServer, which marks one server busy, sends the request
 * and reloads the facts before it frees the row; a deletion refused with OWNS_SERVERS reloads them
 * too. The busy, deleting and deleted fields keep actions from overlapping: a second one returns
 * at once. After an await, self and isClosed() are checked again before a state is published,
 * because the holder may have gone meanwhile.
 */
#include "features/settings/delete_account_cubit.h"

#include <QHash>
#include <QPointer>

#include "core/network/api_exception.h"

namespace ravok::settings_screens {

// The null error has its own text because apiFailureLine needs a cause to describe; load() makes
// such a line when a reload fails.
QString FailureLine::line(const l10n::AppLocalizations& texts) const {
  if (!error) return texts.text("deleteAccountLoadFailed");
  return network::apiFailureLine(texts, error);
}

// An unset field keeps the current value. The clear flags exist because an empty optional already
// means "no change", and they are applied after the values, so a With holding both busyServerId
// and clearBusy ends with no busy server.
DeleteAccountState DeleteAccountState::with(With c) const {
  DeleteAccountState next = *this;
  if (c.facts) next.facts = std::move(c.facts);
  if (c.loadFailed) next.loadFailed = *c.loadFailed;
  if (c.busyServerId) next.busyServerId = std::move(c.busyServerId);
  if (c.clearBusy) next.busyServerId.reset();
  if (c.deleting) next.deleting = *c.deleting;
  if (c.passwordIncorrect) next.passwordIncorrect = *c.passwordIncorrect;
  if (c.failure) next.failure = std::move(c.failure);
  if (c.clearFailure) next.failure.reset();
  if (c.deleted) next.deleted = *c.deleted;
  return next;
}

DeleteAccountCubit::DeleteAccountCubit(AccountDeletionSteps& steps, DeletionFaces* faces,
                                       std::function<void()> onDeleted, std::function<void()> serversChanged,
                                       QObject* parent)
    : StateHolder(QStringLiteral("DeleteAccountCubit"), DeleteAccountState{}, parent),
      steps_(steps),
      faces_(faces),
      onDeleted_(std::move(onDeleted)),
      serversChanged_(std::move(serversChanged)) {}

// States compare by serial alone, so the number must grow with every emission: two states with
// equal facts but serials 4 and 5 still count as different. Publish through here, not through
// setState directly.
void DeleteAccountCubit::emitWith(DeleteAccountState::With changes) {
  DeleteAccountState next = state().with(std::move(changes));
  next.serial = ++serial_;
  setState(std::move(next));
}

// Hands the names, avatars and icons found in the facts to the face directory. This is a side
// benefit, so an exception is swallowed and load() goes on to show the facts. They come by value
// because the loops and awaits outlive the caller's expression.
QCoro::Task<void> DeleteAccountCubit::remember(network::AccountDeletionFacts facts) {
  if (!faces_) co_return;
  try {
    QHash<QString, DeletionFaces::Face> users;
    QHash<QString, std::optional<QString>> icons;
    for (const network::OwnedServer& server : facts.servers) {
      for (const network::HandOverCandidate& member : server.members)
        users.insert(member.userId, {member.avatar, member.displayName, member.username});
      icons.insert(server.id, server.icon);
    }
    co_await faces_->rememberUsers(std::move(users));
    co_await faces_->rememberServers(std::move(icons));
  } catch (...) {
  }
}

QCoro::Task<void> DeleteAccountCubit::load() {
  QPointer<DeleteAccountCubit> self(this);
  std::optional<network::AccountDeletionFacts> facts;
  try {
    facts = co_await steps_.deletionFacts();
  } catch (...) {
  }
  if (!self || isClosed()) co_return;
  if (!facts) {
    // Without earlier facts there is nothing to show, so the whole load counts as failed. With
    // them, the old list stays and the failure becomes a line beside it.
    if (!state().facts) {
      DeleteAccountState::With failed;
      failed.loadFailed = true;
      emitWith(std::move(failed));
    } else {
      DeleteAccountState::With failed;
      failed.failure = FailureLine{};
      emitWith(std::move(failed));
    }
    co_return;
  }
  co_await remember(*facts);
  // remember() suspended as well, so the check made after the request no longer holds.
  if (!self || isClosed()) co_return;
  DeleteAccountState::With loaded;
  loaded.facts = std::move(facts);
  loaded.loadFailed = false;
  emitWith(std::move(loaded));
}

QCoro::Task<void> DeleteAccountCubit::onServer(QString serverId, Action action) {
  const DeleteAccountState& now = state();
  // A rejected call changes no state and reports nothing. The test must come before the busy state
  // is emitted, or a second action would overwrite the first one's busyServerId.
  if (isClosed() || now.busyServerId || now.deleting || now.deleted) co_return;
  QPointer<DeleteAccountCubit> self(this);
  DeleteAccountState::With busy;
  busy.busyServerId = serverId;
  busy.clearFailure = true;
  emitWith(std::move(busy));
  std::exception_ptr failure;
  try {
    co_await action();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (!self || isClosed()) co_return;
    DeleteAccountState::With failed;
    failed.clearBusy = true;
    failed.failure = FailureLine{failure};
    emitWith(std::move(failed));
    co_return;
  }
  if (serversChanged_) serversChanged_();
  if (!self) co_return;
  // The row stays busy through the reload, so nobody can act on the list from before the action.
  // If the reload fails, its failure line survives, since the last state clears just the busy
  // mark.
  co_await load();
  if (!self || isClosed()) co_return;
  DeleteAccountState::With done;
  done.clearBusy = true;
  emitWith(std::move(done));
}

QCoro::Task<void> DeleteAccountCubit::deleteServer(QString serverId) {
  // The action captures the steps pointer and copies of the ids, not this, so running it does not
  // depend on the holder.
  AccountDeletionSteps* steps = &steps_;
  Action action = [steps, serverId] { return steps->deleteServer(serverId); };
  co_await onServer(serverId, std::move(action));
}

QCoro::Task<void> DeleteAccountCubit::handOver(QString serverId, QString userId) {
  AccountDeletionSteps* steps = &steps_;
  Action action = [steps, serverId, userId] { return steps->transferOwnership(serverId, userId); };
  co_await onServer(serverId, std::move(action));
}

void DeleteAccountCubit::passwordEdited() {
  if (!state().passwordIncorrect) return;
  DeleteAccountState::With cleared;
  cleared.passwordIncorrect = false;
  emitWith(std::move(cleared));
}

// mayDelete() is tested here again because the state may have changed while the user was answering
// the question.
QCoro::Task<void> DeleteAccountCubit::deleteAccount(QString password) {
  if (isClosed() || !state().mayDelete()) co_return;
  QPointer<DeleteAccountCubit> self(this);
  // Kept beyond the holder: a confirmed deletion ends the session even after the view has gone.
  const std::function<void()> onDeleted = onDeleted_;
  DeleteAccountState::With sending;
  sending.deleting = true;
  sending.passwordIncorrect = false;
  sending.clearFailure = true;
  emitWith(std::move(sending));
  std::exception_ptr failure;
  try {
    co_await steps_.deleteAccount(std::move(password));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (!self || isClosed()) co_return;
    const std::optional<network::ApiException> refusal = network::apiExceptionOf(failure);
    const std::optional<QString> code = refusal ? refusal->code() : std::nullopt;
    // A wrong password marks the field and leaves failure empty, so the same mistake is not told
    // twice. An exception that is no ApiException gives no code and falls through to the general
    // line.
    if (code == QStringLiteral("PASSWORD_INCORRECT")) {
      DeleteAccountState::With wrong;
      wrong.deleting = false;
      wrong.passwordIncorrect = true;
      emitWith(std::move(wrong));
      co_return;
    }
    DeleteAccountState::With failed;
    failed.deleting = false;
    failed.failure = FailureLine{failure};
    emitWith(std::move(failed));
    // This refusal means the facts shown are out of date. The reload brings in the owned servers,
    // and a successful one leaves the failure line standing.
    if (code == QStringLiteral("OWNS_SERVERS")) co_await load();
    co_return;
  }
  if (self && !isClosed()) {
    DeleteAccountState::With done;
    // deleting stays true beside deleted, so nothing becomes enabled again between this state and
    // the end of the session.
    done.deleted = true;
    emitWith(std::move(done));
  }
  if (onDeleted) onDeleted();
}

}  // namespace ravok::settings_screens
