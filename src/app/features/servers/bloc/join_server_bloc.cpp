#include "features/servers/bloc/join_server_bloc.h"

#include <QPointer>

#include "core/network/api_exception.h"
#include "l10n/app_localizations.h"

namespace ravok::servers {

namespace {

TextLine failureOf(std::exception_ptr error) {
  return [error](const l10n::AppLocalizations& texts) { return joinFailureMessage(texts, error); };
}

}  // namespace

QString joinFailureMessage(const l10n::AppLocalizations& texts, const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const network::InvalidInviteCode&) {
    return texts.text("serverJoinNotACode");
  } catch (...) {
  }
  if (const std::optional<network::ApiException> refusal = network::apiExceptionOf(error)) {
    if (refusal->statusCode() == 429) return network::inviteBlockedLine(texts, *refusal);
    if (refusal->statusCode() == 404) return texts.text("refusalInviteInvalid");
  }
  return network::apiFailureLine(texts, error);
}

JoinServerBloc::JoinServerBloc(InviteLookups& invites, MemberOf memberOf, QObject* parent)
    : Bloc(QStringLiteral("JoinServerBloc"), JoinServerEntry{}, parent),
      invites_(invites),
      memberOf_(std::move(memberOf)) {}

bool JoinServerBloc::busy() const {
  return std::holds_alternative<JoinServerChecking>(state()) || std::holds_alternative<JoinServerJoining>(state()) ||
         std::holds_alternative<JoinServerJoined>(state());
}

QCoro::Task<void> JoinServerBloc::handle(JoinServerEvent event) {
  if (const auto* lookup = std::get_if<JoinPreviewRequested>(&event)) {
    co_await lookUp(lookup->code);
  } else if (std::holds_alternative<JoinConfirmed>(event)) {
    co_await join();
  } else if (std::holds_alternative<JoinRestarted>(event)) {
    publishState(JoinServerEntry{});
  }
}

QCoro::Task<std::optional<network::ServerSummary>> JoinServerBloc::membership(QString serverId) {
  // A membership that cannot be checked counts as none: the preview still shows.
  if (!memberOf_) co_return std::nullopt;
  try {
    co_return co_await memberOf_(std::move(serverId));
  } catch (...) {
  }
  co_return std::nullopt;
}

QCoro::Task<void> JoinServerBloc::lookUp(QString code) {
  QPointer<JoinServerBloc> self(this);
  publishState(JoinServerChecking{});
  std::exception_ptr failure;
  network::ServerInvitePreview preview;
  try {
    preview = co_await invites_.preview(code);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    publishState(JoinServerEntry{failureOf(failure)});
    co_return;
  }
  const std::optional<network::ServerSummary> member = co_await membership(preview.serverId);
  if (!self) co_return;
  if (member) {
    publishState(JoinServerJoined{network::ServerJoinResult{*member, false}});
    co_return;
  }
  publishState(JoinServerReady{code, preview});
}

QCoro::Task<void> JoinServerBloc::join() {
  const auto* ready = std::get_if<JoinServerReady>(&state());
  if (!ready) co_return;
  const QString code = ready->code;
  QPointer<JoinServerBloc> self(this);
  publishState(JoinServerJoining{});
  std::exception_ptr failure;
  network::ServerJoinResult result;
  try {
    result = co_await invites_.redeem(code);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    publishState(JoinServerEntry{failureOf(failure)});
    co_return;
  }
  publishState(JoinServerJoined{result});
}

}  // namespace ravok::servers
