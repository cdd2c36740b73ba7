/*
 * Runs the life of a session: restoring it at start, signing in, signing out, deleting the
 * account, and ending it when a refresh is refused. Events reach handle(), which passes them to
 * one coroutine per kind. Because these coroutines suspend, a sign-in or an end of session raises
 * generation_, and a start that finds its own number outdated gives up. Starting and stopping the
 * signed-in services share one gate, so they do not interleave. Invite and add links that arrive
 * without a usable session are held and opened after the next start.
 */
#include "features/auth/bloc/auth_bloc.h"

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/network/api_exception.h"
#include "features/auth/bloc/auth_log.h"

namespace ravok::auth {

using session::StepClock;

namespace {

// Makes a task of the wait so that timed() can measure it. The turn goes into the caller's
// variable, because a local one would end with this coroutine.
QCoro::Task<void> takeTurn(SerialGate::Awaiter wait, std::optional<SerialGate::Turn>& turn) {
  turn.emplace(co_await std::move(wait));
}

// `work` under `label` of `clock`, or untimed without one.
QCoro::Task<void> timed(StepClock* clock, QString label, QCoro::Task<void> work) {
  if (clock) {
    co_await clock->time(std::move(label), std::move(work));
  } else {
    co_await std::move(work);
  }
}

void logFailure(const QString& what) { log::failure(logCategory(), what, describeException(std::current_exception())); }

// Whether the service must be told to drop the device's push tokens after a failed revoke: yes when
// it answered (with an error code, or an HTTP answer without one), no when no answer came.
bool serviceAnswered(const std::exception_ptr& error) {
  return network::apiExceptionOf(error).has_value() || network::answeredInTheBackendsPlace(error);
}

// Blank text counts as none: "  " gives nothing and " abc " gives "abc".
std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

}  // namespace

bool signingOut(const AuthState& state) {
  const auto* authenticated = std::get_if<Authenticated>(&state);
  return authenticated && authenticated->signingOut;
}

bool isSignedIn(const AuthState& state) { return std::holds_alternative<Authenticated>(state); }

QString stateName(const AuthState& state) {
  // The names stand in the order of the variant's alternatives. A new alternative needs its name
  // at the same position, or the index picks the wrong one or runs past the end.
  static const char* const names[] = {"AuthInitial", "Authenticated", "SignedOut"};
  return QString::fromLatin1(names[state.index()]);
}

AuthBloc::AuthBloc(Collaborators collaborators, QObject* parent)
    : Bloc(QStringLiteral("AuthBloc"), AuthInitial{}, parent), c_(std::move(collaborators)) {
  // The handler captures this bloc, so the destructor replaces it with an empty one.
  c_.sessionSignals->setRefreshDeniedHandler(
      [this](std::optional<QString> code) { return refreshDeniedHandler(std::move(code)); });
}

AuthBloc::~AuthBloc() { c_.sessionSignals->setRefreshDeniedHandler({}); }

QCoro::Task<bool> AuthBloc::admit(QString userId, qint64 deviceId, std::optional<QString> username) {
  // The completer travels inside the event, and signIn completes it: the caller waits through the
  // service start and the opening of held links, and gets false when the start failed or was
  // overtaken.
  Completer<bool> completed;
  add(AdmitSucceeded{std::move(userId), deviceId, std::move(username), completed});
  co_return co_await completed.wait();
}

void AuthBloc::hand(deeplink::LinkEvent event) {
  std::visit([this](auto& e) { add(AuthEvent(std::move(e))); }, event);
}

std::optional<QString> AuthBloc::signedInAccount() const {
  const auto* authenticated = std::get_if<Authenticated>(&state());
  // An account that is signing out no longer counts as signed in, although the state is still
  // Authenticated.
  if (!authenticated || authenticated->signingOut) return std::nullopt;
  return authenticated->userId;
}

QCoro::Task<void> AuthBloc::handle(AuthEvent event) {
  if (std::holds_alternative<SessionRestoreRequested>(event)) {
    co_await restore();
  } else if (auto* admitted = std::get_if<AdmitSucceeded>(&event)) {
    co_await signIn(std::move(*admitted));
  } else if (std::holds_alternative<SignOutRequested>(event)) {
    co_await signOut();
  } else if (std::holds_alternative<AccountDeleted>(event)) {
    co_await deleteAccount();
  } else if (auto* denied = std::get_if<RefreshDenied>(&event)) {
    co_await refreshDenied(std::move(*denied));
  } else if (auto* invite = std::get_if<ExternalInviteTokenReceived>(&event)) {
    co_await externalInvite(std::move(*invite));
  } else if (auto* join = std::get_if<ConversationInviteJoinConfirmed>(&event)) {
    co_await conversationInvite(std::move(*join));
  } else if (auto* addLink = std::get_if<ExternalAddLinkReceived>(&event)) {
    co_await externalAddLink(std::move(*addLink));
  }
}

// ---- the realtime turn ----

template <typename Action>
auto AuthBloc::inRealtimeTurn(StepClock* clock, Action action) -> decltype(action()) {
  // The place in line is taken now, before anything waits.
  auto wait = turn_.wait();
  // The turn lives in this coroutine's frame until the action has finished, so the next start or
  // stop in line waits for the whole action and not just for its beginning.
  std::optional<SerialGate::Turn> turn;
  co_await timed(clock, QStringLiteral("turn"), takeTurn(std::move(wait), turn));
  co_return co_await action();
}

// Keeps a failure aside so that the clock is closed on both paths, and passes it on afterwards.
QCoro::Task<bool> AuthBloc::startRealtime(quint64 generation, StepClock& clock, std::function<void()> running) {
  std::exception_ptr failure;
  bool started = false;
  try {
    started = co_await inRealtimeTurn(
        &clock, [this, generation, &clock, &running] { return startRealtimeSteps(generation, &clock, running); });
  } catch (...) {
    failure = std::current_exception();
  }
  clock.done();
  if (failure) std::rethrow_exception(failure);
  co_return started;
}

QCoro::Task<bool> AuthBloc::startRealtimeSteps(quint64 generation, StepClock* clock, std::function<void()> running) {
  // The wait for the turn can be long. If the session ended meanwhile, nothing has been started
  // yet and nothing needs tearing down.
  if (!current(generation)) co_return false;
  const session::RealtimeServices& s = c_.services;
  s.lifecycle->start();
  try {
    co_await timed(clock, QStringLiteral("pickup box"), s.pickupBox->collect());
  } catch (...) {
    // A failed collection is logged and the start goes on; a failure in the block below, the
    // prekey top-up excepted, ends the start.
    logFailure(QStringLiteral("collecting the pick-up box"));
  }
  std::exception_ptr failure;
  try {
    // The router listens before the socket opens: the service hands over everything that waits
    // the moment the device connects, and nothing of it may pass unheard.
    co_await timed(clock, QStringLiteral("router"), s.messageRouter->start());
    co_await timed(clock, QStringLiteral("socket"), s.socket->start());
    co_await timed(clock, QStringLiteral("channels"), s.channelNotifications->start());
    s.outbox->start();
    s.friendsSync->start();
    s.friendPresence->start();
    s.communityUnread->start();
    s.presenceReporter->start();
    s.uploadResumer->start();
    // Checked again before each of the remaining steps, since every wait gives a sign-out the
    // chance to overtake this start. The teardown at the end then stops what is already running.
    if (current(generation)) co_await timed(clock, QStringLiteral("notifications"), s.notifications->startSession());
    if (current(generation)) co_await timed(clock, QStringLiteral("VoIP"), s.callPush->registerSession());
    // The signed-in state goes out now: the top-up asks the service and may make keys, and nothing
    // on screen needs it.
    if (current(generation) && running) running();
    if (current(generation)) {
      try {
        co_await timed(clock, QStringLiteral("prekeys"), s.prekeys->topUpIfNeeded());
      } catch (...) {
        // A failed top-up leaves the session running, so it must not reach the outer handler,
        // which would tear everything down.
        logFailure(QStringLiteral("topping up the prekeys"));
      }
    }
  } catch (...) {
    // C++ allows no co_await inside a catch block, so the exception is stored and the teardown
    // follows outside.
    failure = std::current_exception();
  }
  if (failure) {
    // What this start got going would otherwise run until the next stop.
    try {
      // Calls the teardown directly because this start already holds the turn; stopRealtime would
      // wait in line behind it and never get through. It is no logout, so the push tokens are
      // kept.
      co_await tearDownRealtime(false, false, nullptr);
    } catch (...) {
      logFailure(QStringLiteral("stopping the services of a failed start"));
    }
    std::rethrow_exception(failure);
  }
  // A start that was overtaken while it ran undoes its own work and reports false, so its caller
  // does not go on with the session.
  if (current(generation)) co_return true;
  co_await tearDownRealtime(false, false, nullptr);
  co_return false;
}

QCoro::Task<void> AuthBloc::stopRealtime(StepClock* clock, bool logout, bool tellServer) {
  co_await inRealtimeTurn(clock,
                          [this, logout, tellServer, clock] { return tearDownRealtime(logout, tellServer, clock); });
}

QCoro::Task<void> AuthBloc::tearDownRealtime(bool logout, bool tellServer, StepClock* clock) {
  const session::RealtimeServices& s = c_.services;
  // Every step runs even when one before it failed, so that no service is left running; the first
  // failure is passed on at the end.
  std::exception_ptr first;
  // Must be called from a catch block, as it reads the exception being handled. Later failures are
  // logged, but the first is the one that is kept.
  auto keep = [&first](const QString& what) {
    logFailure(what);
    if (!first) first = std::current_exception();
  };
  // The voice room first, while the socket can still say "voice_leave".
  if (s.voiceRoom) {
    try {
      co_await timed(clock, QStringLiteral("voice room"), s.voiceRoom->leaveForSessionEnd());
    } catch (...) {
      keep(QStringLiteral("leaving the voice room"));
    }
  }
  try {
    s.lifecycle->stop();
  } catch (...) {
    keep(QStringLiteral("stopping the lifecycle service"));
  }
  // The table holds functions and not tasks: a QCoro task begins to run when it is made, so a
  // table of tasks would stop all the services at once instead of in this order.
  struct Step {
    const char* label;
    std::function<QCoro::Task<void>()> run;
  };
  const Step steps[] = {
      {"ring", [&s] { return s.callPush->endSession(); }},
      {"router", [&s] { return s.messageRouter->stop(); }},
      {"channels", [&s] { return s.channelNotifications->stop(); }},
      {"socket", [&s] { return s.socket->stop(); }},
      {"outbox", [&s] { return s.outbox->dispose(); }},
      {"uploads", [&s] { return s.uploadResumer->dispose(); }},
      {"friends", [&s] { return s.friendsSync->dispose(); }},
      {"presence", [&s] { return s.friendPresence->dispose(); }},
      {"unread", [&s] { return s.communityUnread->dispose(); }},
      {"own presence", [&s] { return s.presenceReporter->dispose(); }},
  };
  for (const Step& step : steps) {
    const QString label = QString::fromLatin1(step.label);
    try {
      // run() is called inside the try, so an exception thrown while the task is made is kept too
      // and the loop goes on.
      co_await timed(clock, label, step.run());
    } catch (...) {
      keep(QStringLiteral("stopping ") + label);
    }
  }
  if (logout) {
    // Both at once, then wait for both.
    QCoro::Task<void> pushToken =
        timed(clock, QStringLiteral("push token"), s.notifications->clearTokenForLogout(tellServer));
    // Starts while the first task may still be waiting. Each task has its own try, so a failure of
    // the first does not skip the wait for the second.
    QCoro::Task<void> callToken = timed(clock, QStringLiteral("VoIP token"), s.callPush->clearForLogout(tellServer));
    try {
      co_await std::move(pushToken);
    } catch (...) {
      keep(QStringLiteral("dropping the push token"));
    }
    try {
      co_await std::move(callToken);
    } catch (...) {
      keep(QStringLiteral("dropping the call-push token"));
    }
  } else {
    try {
      // Without a logout the notification session is just stopped and the token is not cleared;
      // the two branches exclude each other.
      co_await timed(clock, QStringLiteral("notifications"), s.notifications->stopSession());
    } catch (...) {
      keep(QStringLiteral("stopping the notification session"));
    }
  }
  if (first) std::rethrow_exception(first);
}

// ---- restore ----

// The restore and the resumption read the stores, whose answers can come after the bloc went (the
// process ends during the restore): each answer is checked against that before the bloc is read.
QCoro::Task<void> AuthBloc::restore() {
  QPointer<AuthBloc> self(this);
  // Reads the generation without raising it, so a sign-in that begins during the restore wins and
  // the restore stops at its next check.
  const quint64 generation = generation_;
  // A session whose end did not finish erasing ends now, before anything reads its data. When a
  // revocation began that erasure and the process ended during it, the reason still shows here.
  std::optional<session::FinishedErasure> unfinishedEnd;
  try {
    unfinishedEnd = co_await c_.eraser->finishPending();
  } catch (...) {
    logFailure(QStringLiteral("finishing the erasure of the local data"));
    // A failed finish is treated like a found one: the tokens go and the state becomes signed out,
    // so no session is resumed on half-erased data.
    unfinishedEnd.emplace();
  }
  if (!self) co_return;
  if (unfinishedEnd) {
    try {
      co_await c_.tokens->clearTokens();
    } catch (...) {
      logFailure(QStringLiteral("clearing the tokens of an ended session"));
    }
    // An existing SignedOut state is left alone, as it may carry a reason that this one would
    // overwrite.
    if (self && current(generation) && !std::holds_alternative<SignedOut>(state()))
      setState(SignedOut{unfinishedEnd->refusal, std::nullopt});
    co_return;
  }

  const std::optional<QString> refreshToken = co_await c_.tokens->getRefreshToken();
  if (!self) co_return;
  if (refreshToken && !refreshToken->isEmpty()) {
    bool refreshed = false;
    try {
      refreshed = co_await c_.api->refreshSession();
    } catch (...) {
      // A failed refresh does not sign the user out by itself: the stored access token, user id
      // and device id together still resume the session below. A refusal that was handled
      // meanwhile has raised generation_ and stops that path.
      refreshed = false;
    }
    if (!self) co_return;
    if (refreshed) {
      if (current(generation)) co_await resumePersistedSession(generation);
      co_return;
    }
  }
  const std::optional<QString> accessToken = co_await c_.tokens->getAccessToken();
  if (!self) co_return;
  const std::optional<QString> userId = co_await c_.tokens->getUserId();
  if (!self) co_return;
  const std::optional<qint64> deviceId = co_await c_.tokens->getDeviceId();
  if (!self || !current(generation)) co_return;
  if (accessToken && !accessToken->isEmpty() && userId && deviceId) {
    co_await resumePersistedSession(generation);
  } else if (!std::holds_alternative<SignedOut>(state())) {
    setState(SignedOut{});
  }
}

QCoro::Task<void> AuthBloc::resumePersistedSession(quint64 generation) {
  QPointer<AuthBloc> self(this);
  const std::optional<QString> userId = co_await c_.tokens->getUserId();
  if (!self) co_return;
  const std::optional<qint64> deviceId = co_await c_.tokens->getDeviceId();
  if (!self || !current(generation)) co_return;
  if (!userId || !deviceId) {
    setState(SignedOut{});
    co_return;
  }
  std::optional<QString> username;
  // Separates a profile without a username from a failed request. In the first case the empty name
  // is saved; in the second the stored name is used.
  bool fetched = false;
  try {
    username = co_await c_.api->ownUsername();
    fetched = true;
  } catch (...) {
    logFailure(QStringLiteral("fetching the own profile"));
  }
  if (!self || !current(generation)) co_return;
  if (fetched) {
    co_await c_.tokens->saveProfile(username);
  } else {
    username = co_await c_.tokens->getUsername();
  }
  if (!self || !current(generation)) co_return;

  StepClock clock(QStringLiteral("session restore"), c_.timing);
  // Given to the start as its running callback, so the signed-in state goes out before the prekey
  // top-up. It holds copies of the values it needs.
  std::function<void()> signedIn = [this, signedInAs = Authenticated{*userId, *deviceId, username, false}] {
    setState(signedInAs);
  };
  const bool started = co_await startRealtime(generation, clock, std::move(signedIn));
  // An overtaken start must not open anything: the notification and the held links would act for a
  // session that has ended.
  if (!started) co_return;
  try {
    co_await c_.services.notifications->openLaunchNotification();
  } catch (...) {
    logFailure(QStringLiteral("opening the launch notification"));
  }
  if (!self) co_return;
  co_await openPendingAddLink();
  if (self) co_await openPendingInvite();
}

// ---- sign-in ----

QCoro::Task<void> AuthBloc::signIn(AdmitSucceeded event) {
  // Raising the generation makes a restore or an earlier start that is still under way outdated.
  const quint64 generation = ++generation_;
  auto answer = [&event](bool value) {
    if (event.completed) event.completed->complete(value);
  };
  try {
    StepClock clock(QStringLiteral("sign-in"), c_.timing);
    // A sign-in answers its page only once the whole start is over: the signed-in state takes that
    // page down, so both go out together, after the top-up.
    std::function<void()> atTheEnd;
    const bool started = co_await startRealtime(generation, clock, std::move(atTheEnd));
    // Another event has taken over, so the page gets its answer and the state is left to that
    // event.
    if (!started) {
      answer(false);
      co_return;
    }
    setState(Authenticated{event.userId, event.deviceId, event.username, false});
    // A launch notification is opened on the restore path alone; after a fresh sign-in it is
    // dropped.
    c_.services.notifications->forgetLaunchNotification();
    QPointer<AuthBloc> self(this);
    co_await openPendingAddLink();
    if (self) co_await openPendingInvite();
    // The answer uses nothing but the event, which this coroutine owns, so it is given even if the
    // bloc went while the links were opened.
    answer(true);
  } catch (...) {
    answer(false);
    throw;
  }
}

// ---- sign-out and deletion ----

QCoro::Task<void> AuthBloc::signOut() {
  // A second request during a running sign-out does nothing. The signing-out state is set before
  // the first wait, so links and questions for the current account already see the session as
  // closed.
  if (signingOut(state())) co_return;
  if (const auto* authenticated = std::get_if<Authenticated>(&state())) setState(authenticated->withSigningOut(true));
  ++generation_;
  // Drops the links held for the ending session. One that arrives while the sign-out runs is held
  // anew and stored at the end.
  forgetHeldLinks();
  StepClock clock(QStringLiteral("sign-out"), c_.timing);

  // Stays true when no device id could be read. After a successful revoke it is false, after a
  // revoke that the service refused it is true, and after one without any answer it is false.
  bool tellServer = true;
  std::optional<qint64> deviceId;
  try {
    deviceId = co_await c_.tokens->getDeviceId();
  } catch (...) {
    logFailure(QStringLiteral("reading the own device id"));
  }
  if (deviceId) {
    try {
      // The revoke comes before endSession, which clears the tokens.
      co_await clock.time(QStringLiteral("revoke"), c_.api->revokeDevice(*deviceId, kRevokeLimit));
      tellServer = false;
    } catch (...) {
      tellServer = serviceAnswered(std::current_exception());
      logFailure(QStringLiteral("revoking the own device"));
    }
  }
  co_await endSession(clock, tellServer);
  clock.done();
  // Comes after the erasure and the clearing of the tokens, so that neither can remove what is
  // stored here.
  co_await keepHeldLinks();
  setState(SignedOut{});
}

QCoro::Task<void> AuthBloc::deleteAccount() {
  const auto* authenticated = std::get_if<Authenticated>(&state());
  // Unlike signOut, this needs a signed-in state. It skips the revoke and has the token steps run
  // without telling the server.
  if (!authenticated || authenticated->signingOut) co_return;
  setState(authenticated->withSigningOut(true));
  ++generation_;
  forgetHeldLinks();
  StepClock clock(QStringLiteral("account deletion"), c_.timing);
  co_await endSession(clock, false);
  clock.done();
  co_await keepHeldLinks();
  setState(SignedOut{});
}

// Stops the services, then erases, then clears the tokens, so that running services do not write
// into data being erased. Each stage catches its own failure, so the later ones still run and the
// caller always reaches its signed-out state.
QCoro::Task<void> AuthBloc::endSession(StepClock& clock, bool tellServer) {
  try {
    co_await stopRealtime(&clock, true, tellServer);
  } catch (...) {
    logFailure(QStringLiteral("stopping the signed-in services"));
  }
  try {
    co_await clock.time(QStringLiteral("erase"), c_.eraser->erase());
  } catch (...) {
    logFailure(QStringLiteral("erasing the local data"));
  }
  try {
    co_await clock.time(QStringLiteral("tokens"), c_.tokens->clearTokens());
  } catch (...) {
    logFailure(QStringLiteral("clearing the tokens"));
  }
}

// ---- refused refresh ----

QCoro::Task<void> AuthBloc::refreshDeniedHandler(std::optional<QString> code) {
  // The signed-out state follows even when the erasure could not finish (its mark stays).
  try {
    // The erasure is applied before the event is queued, so it does not wait for other events. The
    // code is copied here and moved just below, after its last use.
    co_await c_.eraser->applyRefreshDenial(code);
  } catch (...) {
    logFailure(QStringLiteral("applying the refused refresh"));
  }
  add(RefreshDenied{std::move(code)});
}

QCoro::Task<void> AuthBloc::refreshDenied(RefreshDenied event) {
  // A sign-out that is running or done already covers this refusal, so its state is not replaced.
  if (std::holds_alternative<SignedOut>(state()) || signingOut(state())) co_return;
  ++generation_;
  // During a restore the state is not yet Authenticated, and links that arrived by then stay held
  // for the next sign-in.
  if (std::holds_alternative<Authenticated>(state())) forgetHeldLinks();
  try {
    co_await stopRealtime(nullptr);
  } catch (...) {
    logFailure(QStringLiteral("stopping the signed-in services"));
  }
  co_await keepHeldLinks();
  std::optional<QString> ownerEmail;
  // The owner's address goes with an expired session alone; for other codes, or when reading
  // fails, the state carries none.
  if (event.code == QStringLiteral("SESSION_EXPIRED")) {
    try {
      ownerEmail = co_await c_.tokens->getOwnerEmail();
    } catch (...) {
      logFailure(QStringLiteral("reading the owner e-mail"));
    }
  }
  setState(SignedOut{event.code, ownerEmail});
}

// ---- links ----

void AuthBloc::forgetHeldLinks() {
  c_.pendingInvite->forget();
  c_.pendingAddLink->forget();
}

// Writes what is held in memory over what the store has, so a link from before the sign-out does
// not come back. A failed write is logged and the signed-out state still follows.
QCoro::Task<void> AuthBloc::keepHeldLinks() {
  try {
    co_await c_.tokens->setPendingInviteToken(c_.pendingInvite->held());
    co_await c_.tokens->setPendingAddLink(c_.pendingAddLink->held());
  } catch (...) {
    logFailure(QStringLiteral("keeping the held links"));
  }
}

QCoro::Task<void> AuthBloc::externalAddLink(ExternalAddLinkReceived event) {
  const QString botName = event.botName.trimmed();
  if (botName.isEmpty()) co_return;
  if (!isSignedIn(state()) || signingOut(state())) {
    // Held in memory before the store is written, so the link is there for the next sign-in even
    // when the write fails. The stored copy lets it outlast a restart.
    c_.pendingAddLink->hold(botName);
    try {
      co_await c_.tokens->setPendingAddLink(botName);
    } catch (...) {
      logFailure(QStringLiteral("storing the held add link"));
    }
    co_return;
  }
  co_await c_.pendingAddLink->open(botName);
}

QCoro::Task<void> AuthBloc::externalInvite(ExternalInviteTokenReceived event) {
  const QString token = event.value.trimmed();
  // Text that is no server invite code is dropped before it is held or stored.
  if (!deeplink::isServerInviteCode(token)) co_return;
  if (!isSignedIn(state()) || signingOut(state())) {
    c_.pendingInvite->hold(token);
    try {
      co_await c_.tokens->setPendingInviteToken(token);
    } catch (...) {
      logFailure(QStringLiteral("storing the held invite"));
    }
    co_return;
  }
  co_await c_.pendingInvite->open(token);
}

QCoro::Task<void> AuthBloc::conversationInvite(ConversationInviteJoinConfirmed event) {
  const QString token = event.token.trimmed();
  if (!deeplink::isConversationInviteToken(token)) co_return;
  const auto* authenticated = std::get_if<Authenticated>(&state());
  // The join is valid just for the account that confirmed it: if user A confirmed and user B is
  // signed in when the event is handled, nothing is sent.
  if (!authenticated || authenticated->signingOut || authenticated->userId != event.confirmedBy) co_return;
  std::exception_ptr failure;
  try {
    co_await c_.api->acceptInvite(token);
  } catch (...) {
    failure = std::current_exception();
  }
  // The failure goes to the callback of whoever asked and does not leave the handler; without a
  // callback it is dropped.
  if (failure && event.onJoinFailed) event.onJoinFailed(failure);
}

// The held link and invite are read from the store, whose answer can come after the bloc went.
QCoro::Task<void> AuthBloc::openPendingAddLink() {
  QPointer<AuthBloc> self(this);
  try {
    // Memory comes first and the store is asked when it has nothing usable, as after a restart.
    std::optional<QString> link = trimmedOrNone(c_.pendingAddLink->take());
    if (!link) link = trimmedOrNone(co_await c_.tokens->getPendingAddLink());
    if (!link || !self) co_return;
    // Cleared before the link is opened, so one that fails to open is not tried again at each
    // sign-in. The local copy still serves this attempt.
    co_await c_.tokens->setPendingAddLink(std::nullopt);
    if (!self) co_return;
    co_await c_.pendingAddLink->open(*link);
  } catch (...) {
    logFailure(QStringLiteral("opening the held add link"));
  }
}

QCoro::Task<void> AuthBloc::openPendingInvite() {
  QPointer<AuthBloc> self(this);
  try {
    std::optional<QString> token = trimmedOrNone(c_.pendingInvite->take());
    if (!token) token = trimmedOrNone(co_await c_.tokens->getPendingInviteToken());
    if (!token || !self) co_return;
    co_await c_.tokens->setPendingInviteToken(std::nullopt);
    // The code is checked again because it may come from the store. One that fails the check has
    // already been removed and is not opened.
    if (self && deeplink::isServerInviteCode(*token)) co_await c_.pendingInvite->open(*token);
  } catch (...) {
    logFailure(QStringLiteral("opening the held invite"));
  }
}

}  // namespace ravok::auth
