// The session owner: restore, sign-in, the generation and the realtime turn, refused refreshes.

#include <QTest>

#include "auth_fixture.h"
#include "core/storage/store_keys.h"

namespace ravok::auth::test {
namespace {

using ravok::test::await;

const QStringList kStartLabels{"turn",     "pickup box",    "router", "socket",
                               "channels", "notifications", "VoIP",   "prekeys"};

TEST_F(AuthBlocTest, WithoutAStoredSessionTheRestoreSignsOutAndStartsNothing) {
  bloc().add(SessionRestoreRequested{});
  ASSERT_TRUE(settle([&] { return std::holds_alternative<SignedOut>(state()); }));
  EXPECT_EQ(std::get<SignedOut>(state()), SignedOut{});
  EXPECT_TRUE(calls.list.isEmpty());
  EXPECT_EQ(api.refreshes, 0);
}

TEST_F(AuthBlocTest, AnUnreachableServiceResumesTheStoredSessionInTheStartOrder) {
  storeSession();
  api.username = std::nullopt;  // the profile fetch fails too: the stored name is used
  await(s.tokens.saveProfile(QStringLiteral("Ada ")));
  bloc().add(SessionRestoreRequested{});
  ASSERT_TRUE(settle([&] { return isSignedIn(state()); }));
  EXPECT_EQ(std::get<Authenticated>(state()), (Authenticated{"u1", 7, QStringLiteral("ada"), false}));
  EXPECT_EQ(api.refreshes, 1);
  EXPECT_EQ(calls.list, QStringList(kStartCalls) << "launch open");
  EXPECT_EQ(summaryLabels("session restore"), kStartLabels);
}

TEST_F(AuthBlocTest, ASignInStartsTheServicesPublishesAndAnswersTrue) {
  storeSession();
  auto admitted = bloc().admit(QStringLiteral("u1"), 7, QStringLiteral("ada"));
  ASSERT_TRUE(settle([&] { return admitted.isReady(); }));
  EXPECT_TRUE(ravok::test::resultOf(admitted));
  EXPECT_EQ(std::get<Authenticated>(state()), (Authenticated{"u1", 7, QStringLiteral("ada"), false}));
  EXPECT_EQ(calls.list, QStringList(kStartCalls) << "launch forget");
  EXPECT_EQ(summaryLabels("sign-in"), kStartLabels);
  EXPECT_EQ(bloc().signedInAccount(), QStringLiteral("u1"));
}

// The shell does not wait on the service's prekey count: the signed-in state goes out before the
// top-up, which still runs inside the start (a stop waits for it).
TEST_F(AuthBlocTest, TheSignedInStateGoesOutBeforeThePrekeyTopUpEnds) {
  storeSession();
  prekeys.hold.arm();
  bloc().add(SessionRestoreRequested{});
  ASSERT_TRUE(settle([&] { return calls.list.contains("prekeys top up"); }));
  EXPECT_TRUE(isSignedIn(state()));
  EXPECT_FALSE(calls.list.contains("launch open"));
  bloc().add(SignOutRequested{});
  s.clock.advance(Millis(100));
  EXPECT_FALSE(calls.list.contains("lifecycle stop")) << "the stop waits for the start's turn";
  prekeys.hold.release();
  ASSERT_TRUE(settle([&] { return std::holds_alternative<SignedOut>(state()); }));
  EXPECT_LT(calls.list.indexOf("launch open"), calls.list.indexOf("lifecycle stop"));
}

TEST_F(AuthBlocTest, QuickSignInsTheOvertakenOnesAnswerFalseAndTheLastRuns) {
  storeSession();
  socket.holdStart.arm();
  auto running = bloc().admit(QStringLiteral("u1"), 7, QStringLiteral("ada"));
  ASSERT_TRUE(settle([&] { return calls.list.contains("socket start"); }));
  // Overtaken while it runs (the first) and before its turn came (the second).
  auto waiting = bloc().admit(QStringLiteral("u1"), 7, QStringLiteral("ada"));
  auto last = bloc().admit(QStringLiteral("u1"), 7, QStringLiteral("ada"));
  s.clock.advance(Millis(10000));
  EXPECT_TRUE(lines.contains("sign-in: socket still running after 10 s"));
  socket.holdStart.release();
  ASSERT_TRUE(settle([&] { return running.isReady() && waiting.isReady() && last.isReady(); }));
  EXPECT_FALSE(ravok::test::resultOf(running));
  EXPECT_FALSE(ravok::test::resultOf(waiting));
  EXPECT_TRUE(ravok::test::resultOf(last));
  EXPECT_EQ(calls.list.count("socket start"), 2);
  // The first start's services were stopped before the last start had its turn.
  EXPECT_LT(calls.list.indexOf("socket stop"), calls.list.lastIndexOf("socket start"));
  EXPECT_TRUE(isSignedIn(state()));
}

// A start that fails half-way no longer leaves what it started running until the next stop.
TEST_F(AuthBlocTest, AStartThatFailsHalfWayStopsWhatItStarted) {
  storeSession();
  router.failStart = true;
  auto admitted = bloc().admit(QStringLiteral("u1"), 7, QStringLiteral("ada"));
  ASSERT_TRUE(settle([&] { return admitted.isReady(); }));
  EXPECT_FALSE(ravok::test::resultOf(admitted));
  EXPECT_EQ(state(), AuthState(AuthInitial{}));
  EXPECT_TRUE(calls.list.contains("socket stop"));
  EXPECT_TRUE(calls.list.contains("lifecycle stop"));
  EXPECT_FALSE(calls.list.contains("outbox start"));
}

TEST_F(AuthBlocTest, ARevokedDeviceDuringTheRestoreErasesAndTheRestorePublishesNothing) {
  storeSession();
  bloc();
  api.refreshAnswers = false;
  api.duringRefresh = [this]() -> QCoro::Task<void> {
    // As the client does: tokens cleared, then the refusal dispatched, all before it answers.
    co_await s.tokens.clearTokens();
    co_await sessionSignals.dispatchRefreshDenied(QStringLiteral("DEVICE_REVOKED"));
  };
  await(s.keys.makeIdentity());
  QList<AuthState> seen;
  QObject::connect(&bloc(), &StateHolderBase::stateChanged, [&] { seen << state(); });
  bloc().add(SessionRestoreRequested{});
  ASSERT_TRUE(settle([&] { return std::holds_alternative<SignedOut>(state()); }));
  ASSERT_TRUE(settle([&] { return api.refreshes == 1 && !s.eraser.erasing(); }));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(seen, (QList<AuthState>{SignedOut{QStringLiteral("DEVICE_REVOKED"), std::nullopt}}));
  EXPECT_FALSE(s.secrets.contains(storage::secret_keys::identitySigningKey));
  EXPECT_FALSE(calls.list.contains("socket start"));
}

TEST_F(AuthBlocTest, RefusedRefreshCodesWhileSignedIn) {
  struct Case {
    std::optional<QString> code;
    std::optional<QString> ownerEmail;
  };
  const Case cases[] = {
      {QStringLiteral("SESSION_EXPIRED"), QStringLiteral("ada@example.com")},
      {QStringLiteral("TOKEN_REUSED"), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    calls.list.clear();
    signInAs();
    calls.list.clear();
    await(s.keys.makeIdentity());
    await(sessionSignals.dispatchRefreshDenied(c.code));
    ASSERT_TRUE(settle([&] { return std::holds_alternative<SignedOut>(state()); }));
    EXPECT_EQ(std::get<SignedOut>(state()), (SignedOut{c.code, c.ownerEmail}));
    EXPECT_EQ(calls.list, kStopCalls);
    EXPECT_TRUE(s.secrets.contains(storage::secret_keys::identitySigningKey));  // data kept
    // Already signed out: another refusal changes nothing.
    await(sessionSignals.dispatchRefreshDenied(QStringLiteral("DEVICE_REVOKED")));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(std::get<SignedOut>(state()).reason, c.code);
  }
}

// A refused refresh whose stop fails still ends signed out: the client has cleared the tokens.
TEST_F(AuthBlocTest, ARefusedRefreshWithAFailingStopStillSignsOut) {
  signInAs();
  socket.failStop = true;
  await(sessionSignals.dispatchRefreshDenied(QStringLiteral("SESSION_EXPIRED")));
  ASSERT_TRUE(settle([&] { return std::holds_alternative<SignedOut>(state()); }));
  EXPECT_TRUE(calls.list.contains("own presence dispose"));
}

// The process ends while the restore waits on the secure store: the answer that comes after the
// bloc went resumes nothing of it (a resumed restore reads the gone bloc; AddressSanitizer and
// UBSan stop on it), and the next process restores the session.
TEST_F(AuthBlocTest, ABlocThatGoesWhileItsRestoreWaitsOnTheStoreIsNotResumed) {
  storeSession();
  s.secrets.hold();
  bloc().add(SessionRestoreRequested{});
  ASSERT_TRUE(settle([&] { return s.secrets.pendingCalls() > 0; }));
  restartProcess();
  s.secrets.release();
  QTest::qWait(20);
  bloc().add(SessionRestoreRequested{});
  EXPECT_TRUE(settle([&] { return isSignedIn(state()); }));
}

}  // namespace
}  // namespace ravok::auth::test
