/*
 * Resolves the service's address and a locale's texts, ends a voice room and a call together, and
 * tells whether either is in progress. Both leaves run through a wrapper that stores an exception
 * instead of throwing it, so a failure of one does not stop the other from being awaited.
 */
#include "app/app_shell.h"

#include <exception>
#include <optional>

#include "core/network/api_headers.h"

namespace ravok::app {

QString AppConstants::resolveApiBaseUrl(const QString& builtIn) {
  // Trimmed before the test, so a value of three spaces counts as blank and yields the loopback
  // address.
  const QString trimmed = builtIn.trimmed();
  return trimmed.isEmpty() ? QString::fromLatin1(network::kLoopbackApiBaseUrl) : trimmed;
}

QString AppConstants::resolveApiBaseUrl() { return network::resolveApiBaseUrl(); }

l10n::AppLocalizations lookupAppLocalizations(const QString& locale) { return l10n::AppLocalizations::lookup(locale); }

namespace {

// Runs `leave` to its end and keeps its failure.
QCoro::Task<void> runKeeping(QCoro::Task<void> leave, std::exception_ptr& failure) {
  try {
    co_await std::move(leave);
  } catch (...) {
    // `failure` refers to a local of the awaiting coroutine, which must stay alive until this task
    // ends.
    failure = std::current_exception();
  }
}

QCoro::Task<void> nothing() { co_return; }

}  // namespace

QCoro::Task<void> leaveRoomsAndCall(RoomHolders holders) {
  std::exception_ptr roomFailure;
  std::exception_ptr callFailure;
  // Both start before either is awaited.
  QCoro::Task<void> room =
      holders.voice ? runKeeping(lifecycle::leaveVoiceRoom(*holders.voice), roomFailure) : nothing();
  QCoro::Task<void> call = holders.call ? runKeeping(lifecycle::hangUpCall(*holders.call), callFailure) : nothing();
  co_await std::move(room);
  co_await std::move(call);
  // When both fail, the room's exception is thrown and the call's is dropped.
  if (roomFailure) std::rethrow_exception(roomFailure);
  if (callFailure) std::rethrow_exception(callFailure);
}

bool inCallOrRoom(lifecycle::CallSessionState call, lifecycle::VoiceStatus voice) {
  using lifecycle::CallSessionState;
  using lifecycle::VoiceStatus;
  const bool calling = call != CallSessionState::idle && call != CallSessionState::ended;
  const bool inRoom = voice == VoiceStatus::connecting || voice == VoiceStatus::inChannel || voice == VoiceStatus::lost;
  return calling || inRoom;
}

}  // namespace ravok::app
