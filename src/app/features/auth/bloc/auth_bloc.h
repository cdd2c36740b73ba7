#pragma once
// The one owner of the signed-in session. It restores a stored session at start, turns a successful
// admission into a running session, and ends the session on sign-out, after the account was deleted
// and when the service refuses to refresh the tokens. A session runs once the realtime services are
// started in their fixed order; ending it stops them in their fixed order and, for sign-out and
// deletion, erases the local data. It also holds invite codes and bot add links that arrive while
// nobody is signed in and opens them after sign-in.
//
// Events are handled concurrently: each handler starts when its event arrives. Two things order
// them: the run generation (raised by sign-in, sign-out, deletion and a refused refresh; a restore
// only reads it), which makes work begun under an older generation drop its result, and the
// realtime turn, through which every start and stop of the services passes strictly one after the
// other. A start overtaken before its turn starts nothing; one overtaken while it runs tears its
// services down before it answers; one that fails half-way tears down what it started.
//
// Ending a session never leaves a signed-in state whose services are gone: once a sign-out or an
// account deletion has begun tearing down, a failing step is logged and the erasure and the clearing
// of the tokens still run, and the state ends SignedOut; a refused refresh ends SignedOut too.
//
// Main thread only. Each timed operation writes one summary line (StepClock); no line holds a token.

#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/serial_gate.h"
#include "core/base/state_holder.h"
#include "core/deeplink/app_links.h"
#include "core/session/local_data_eraser.h"
#include "core/session/session_services.h"
#include "core/session/session_signals.h"
#include "core/session/step_clock.h"
#include "core/storage/token_storage.h"
#include "features/auth/bloc/auth_state.h"

namespace ravok::auth {

class AuthBloc final : public Bloc<AuthState, AuthEvent>, public deeplink::LinkSessionOwner {
 public:
  static constexpr Millis kRevokeLimit{5000};

  struct Collaborators {
    storage::TokenStorage* tokens = nullptr;
    session::SessionAccountApi* api = nullptr;
    deeplink::PendingInvite* pendingInvite = nullptr;
    deeplink::PendingAddLink* pendingAddLink = nullptr;
    session::SessionSignals* sessionSignals = nullptr;
    session::LocalDataEraser* eraser = nullptr;
    session::RealtimeServices services;
    session::StepTiming timing;  // where the step clocks take their time and write
  };

  // Installs the refused-refresh handler into the session signals.
  explicit AuthBloc(Collaborators collaborators, QObject* parent = nullptr);
  ~AuthBloc() override;

  // Adds AdmitSucceeded and answers whether the session now runs (false when the start was
  // superseded or failed).
  QCoro::Task<bool> admit(QString userId, qint64 deviceId, std::optional<QString> username);

  quint64 runGeneration() const { return generation_; }

  // LinkSessionOwner
  void hand(deeplink::LinkEvent event) override;
  std::optional<QString> signedInAccount() const override;

 protected:
  QCoro::Task<void> handle(AuthEvent event) override;
  EventMode modeOf(const AuthEvent&) const override { return EventMode::Concurrent; }

 private:
  QCoro::Task<void> restore();
  QCoro::Task<void> resumePersistedSession(quint64 generation);
  QCoro::Task<void> signIn(AdmitSucceeded event);
  QCoro::Task<void> signOut();
  QCoro::Task<void> deleteAccount();
  QCoro::Task<void> refreshDenied(RefreshDenied event);
  QCoro::Task<void> refreshDeniedHandler(std::optional<QString> code);
  QCoro::Task<void> externalInvite(ExternalInviteTokenReceived event);
  QCoro::Task<void> externalAddLink(ExternalAddLinkReceived event);
  QCoro::Task<void> conversationInvite(ConversationInviteJoinConfirmed event);

  // The realtime services, always through the turn.
  // `running` is called once the services the signed-in screens stand on have started, before the
  // prekey top-up (still inside the turn): the shell need not wait on the service's prekey count.
  QCoro::Task<bool> startRealtime(quint64 generation, session::StepClock& clock, std::function<void()> running);
  QCoro::Task<bool> startRealtimeSteps(quint64 generation, session::StepClock* clock, std::function<void()> running);
  QCoro::Task<void> stopRealtime(session::StepClock* clock, bool logout = false, bool tellServer = false);
  QCoro::Task<void> tearDownRealtime(bool logout, bool tellServer, session::StepClock* clock);
  template <typename Action>
  auto inRealtimeTurn(session::StepClock* clock, Action action) -> decltype(action());

  // Sign-out and deletion after the revoke: stop, erase, clear the tokens, each logged on failure.
  QCoro::Task<void> endSession(session::StepClock& clock, bool tellServer);
  QCoro::Task<void> keepHeldLinks();
  QCoro::Task<void> openPendingAddLink();
  QCoro::Task<void> openPendingInvite();
  void forgetHeldLinks();
  bool current(quint64 generation) const { return generation == generation_; }

  Collaborators c_;
  quint64 generation_ = 0;
  SerialGate turn_;
};

}  // namespace ravok::auth
