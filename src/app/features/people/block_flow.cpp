/*
 * Runs the block and unblock flows against the block list and reports failures as toasts. A menu
 * action leads to confirmAndBlock(), which asks and then calls blockPerson(), or straight to
 * unblockPerson(). After a successful block the call with that person is ended. BlockedBuilder is
 * independent of these flows: it listens to the list and so sees their results as it would any
 * other change.
 */
#include "features/people/block_flow.h"

#include "core/base/task.h"
#include "core/network/api_exception.h"

namespace ravok::people {

std::optional<design::RowAction> blockRowAction(const PeopleEnv& env, const PeopleServices& services,
                                                QPointer<QObject> context, const QString& name, const QString& userId,
                                                const std::optional<QString>& username) {
  sync::BlockList* list = blockListOrNull(services);
  if (!list) return std::nullopt;
  const l10n::AppLocalizations texts = env.texts();
  design::RowAction action;
  action.icon = QStringLiteral("block");
  if (list->isBlocked(userId)) {
    action.label = texts.text("blockUnblock");
    action.key = QStringLiteral("row-unblock");
    // The captures are copies because the action runs after this function has returned; only
    // `context` is a guarded pointer that may have become null by then.
    action.onSelected = [env, services, context, userId] {
      runDetached(QStringLiteral("unblocking"), unblockPerson(env, services, context, userId));
    };
    return action;
  }
  action.label = texts.text("blockBlock");
  action.key = QStringLiteral("row-block");
  action.destructive = true;
  action.onSelected = [env, services, context, name, userId, username] {
    runDetached(QStringLiteral("blocking"), confirmAndBlock(env, services, context, name, userId, username));
  };
  return action;
}

QCoro::Task<bool> confirmAndBlock(PeopleEnv env, PeopleServices services, QPointer<QObject> context, QString name,
                                  QString userId, std::optional<QString> username) {
  sync::BlockList* list = blockListOrNull(services);
  if (!list) co_return false;
  const l10n::AppLocalizations texts = env.texts();
  design::ConfirmSpec question;
  question.title = texts.text("blockConfirmTitle").arg(name);
  question.message = texts.text("blockConfirmBody");
  question.confirmLabel = texts.text("blockBlock");
  question.confirmKey = QStringLiteral("block-confirm");
  const bool confirmed = co_await env.overlays.showConfirm(std::move(question));
  // If the asking view went away while the question was open, even a confirmed block is dropped.
  // The list looked up before the question is the one used after it, so it must outlive the
  // dialog.
  if (!confirmed || !context) co_return false;
  co_return co_await blockPerson(env, services, context, list, std::move(userId), std::move(username));
}

QCoro::Task<bool> blockPerson(PeopleEnv env, PeopleServices services, QPointer<QObject> context, sync::BlockList* list,
                              QString userId, std::optional<QString> username) {
  if (!list) list = blockListOrNull(services);
  if (!list) co_return false;
  // Keeps the exception beyond the handler, so the failure text is made in ordinary code after it.
  std::exception_ptr failure;
  try {
    co_await list->block(userId, std::move(username));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // A missing view silences only the toast; the caller still gets false.
    if (context) env.toast(network::apiFailureLine(env.texts(), failure), true, QStringLiteral("block-failure"));
    co_return false;
  }
  // Reached only when the block went through, so a refused block leaves the call running.
  endCallWith(services.call, userId);
  co_return true;
}

QCoro::Task<bool> unblockPerson(PeopleEnv env, PeopleServices services, QPointer<QObject> context, QString userId,
                                sync::BlockList* list) {
  // Callers that already hold the list pass it; the row action relies on the default and gets the
  // registered one.
  if (!list) list = blockListOrNull(services);
  if (!list) co_return false;
  std::exception_ptr failure;
  try {
    co_await list->unblock(std::move(userId));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (context) env.toast(network::apiFailureLine(env.texts(), failure), true, QStringLiteral("unblock-failure"));
    co_return false;
  }
  co_return true;
}

void endCallWith(CallEnding* call, const QString& userId) {
  // The test for an empty id matters: a peer id that is empty too would otherwise count as a match
  // and end that call.
  if (!call || userId.isEmpty() || call->peerUserId() != userId) return;
  switch (call->callState()) {
    case calls::CallState::outgoingRinging:
      call->cancelOutgoing();
      return;
    case calls::CallState::incomingRinging:
      call->declineIncoming();
      return;
    case calls::CallState::connecting:
    case calls::CallState::active:
      call->hangUp();
      return;
    case calls::CallState::idle:
    case calls::CallState::ended:
      return;
  }
}

BlockedBuilder::BlockedBuilder(sync::BlockList* list, QString userId, Build build, QObject* parent)
    : QObject(parent), list_(list), userId_(std::move(userId)), build_(std::move(build)) {
  // Listens for later changes, then reads the present entry. This first build emits no `changed`,
  // so whoever connects afterwards must read person() once.
  if (list_) changes_ = list_->changes().listen([this](const sync::BlockedPeople&) { read(false); });
  person_ = entryNow();
  if (build_) build_(person_);
}

void BlockedBuilder::setUserId(const QString& userId) {
  if (userId == userId_) return;
  userId_ = userId;
  // Forced, because two people who are both not blocked have equal (absent) entries and the switch
  // would otherwise go unnoticed.
  read(true);
}

std::optional<sync::BlockedPerson> BlockedBuilder::entryNow() const {
  if (!list_ || userId_.isEmpty()) return std::nullopt;
  const auto& people = *list_->current();
  if (auto found = people.constFind(userId_); found != people.constEnd()) return *found;
  return std::nullopt;
}

void BlockedBuilder::read(bool tell) {
  std::optional<sync::BlockedPerson> now = entryNow();
  // The list reports changes about anyone; comparing entries lets through just those that touch
  // this person.
  if (now == person_ && !tell) return;
  // Stored before the builder and the signal run, so both find the new state in person() and
  // blocked().
  person_ = std::move(now);
  if (build_) build_(person_);
  emit changed();
}

}  // namespace ravok::people
