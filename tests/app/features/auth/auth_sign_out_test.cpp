// The session owner: sign-out, account deletion and the links it holds.

#include "auth_fixture.h"
#include "core/storage/store_keys.h"

namespace ravok::auth::test {
namespace {

using ravok::test::await;

const QStringList kSignOutLabels{"revoke",     "turn",       "ring",    "router",   "channels", "socket",
                                 "outbox",     "uploads",    "friends", "presence", "unread",   "own presence",
                                 "push token", "VoIP token", "erase",   "tokens"};

bool identityLeft(session::test::SessionStores& s) {
  return s.secrets.contains(storage::secret_keys::identitySigningKey);
}

TEST_F(AuthBlocTest, SignOutRevokesStopsErasesAndClearsTheTokensInOrder) {
  signInAs();
  await(s.keys.makeIdentity());
  calls.list.clear();
  QList<AuthState> seen;
  QObject::connect(&bloc(), &StateHolderBase::stateChanged, [&] { seen << state(); });
  bloc().add(SignOutRequested{});
  bloc().add(SignOutRequested{});  // while signing out: ignored
  ASSERT_TRUE(settle([&] { return std::holds_alternative<SignedOut>(state()); }));
  EXPECT_EQ(seen, (QList<AuthState>{Authenticated{"u1", 7, QStringLiteral("ada"), true}, SignedOut{}}));
  EXPECT_EQ(api.revoked, QList<qint64>{7});
  EXPECT_EQ(api.revokeLimit, Millis(5000));
  EXPECT_EQ(calls.list,
            (QStringList{"lifecycle stop", "ring end", "router stop", "channels stop", "socket stop", "outbox dispose",
                         "uploads dispose", "friends dispose", "presence dispose", "unread dispose",
                         "own presence dispose", "push token tell=0", "VoIP token tell=0"}));
  EXPECT_EQ(summaryLabels("sign-out"), kSignOutLabels);
  EXPECT_FALSE(identityLeft(s));
  EXPECT_FALSE(await(s.tokens.getAccessToken()));
  EXPECT_FALSE(await(s.tokens.getOwnerMarker()));
}

// A signed-out account's microphone must not stay in its voice room until the room notices the
// stopped socket: every stop of the session leaves the room before anything else stops.
TEST_F(AuthBlocTest, EveryStopOfTheSessionLeavesTheVoiceRoomFirst) {
  withVoiceRoom = true;
  const std::function<void()> stops[] = {
      [&] { bloc().add(SignOutRequested{}); },
      [&] { bloc().add(AccountDeleted{}); },
      [&] { await(sessionSignals.dispatchRefreshDenied(QStringLiteral("DEVICE_REVOKED"))); },
  };
  for (const auto& stop : stops) {
    signInAs();
    calls.list.clear();
    stop();
    ASSERT_TRUE(settle([&] { return std::holds_alternative<SignedOut>(state()); }));
    ASSERT_FALSE(calls.list.isEmpty());
    EXPECT_EQ(calls.list.first(), "voice room leave");
    EXPECT_LT(calls.list.indexOf("voice room leave"), calls.list.indexOf("socket stop"));
  }
}

TEST_F(AuthBlocTest, TheServiceIsToldToDropTheTokensOnlyWhenTheRevokeGotAnAnswer) {
  struct Case {
    Revoke revoke;
    bool storedDevice;
    const char* told;
  };
  const Case cases[] = {
      {Revoke::succeeds, true, "VoIP token tell=0"},
      {Revoke::refusedWithCode, true, "VoIP token tell=1"},
      {Revoke::answeredWithoutCode, true, "VoIP token tell=1"},
      {Revoke::noAnswer, true, "VoIP token tell=0"},
      {Revoke::succeeds, false, "VoIP token tell=1"},
  };
  for (const Case& c : cases) {
    signInAs();
    if (!c.storedDevice) s.secrets.erase(storage::session_keys::deviceId);
    api.revoke = c.revoke;
    api.revoked.clear();
    calls.list.clear();
    bloc().add(SignOutRequested{});
    ASSERT_TRUE(settle([&] { return std::holds_alternative<SignedOut>(state()); }));
    EXPECT_TRUE(calls.list.contains(c.told)) << c.told << " for case " << int(c.revoke);
    EXPECT_EQ(api.revoked.size(), c.storedDevice ? 1 : 0);
    EXPECT_FALSE(await(s.tokens.getAccessToken()));  // a failed revoke never stops the sign-out
  }
}

// Once the teardown has begun, a failing step no longer brings back a signed-in state whose
// services are gone, nor skips the erasure and the tokens.
TEST_F(AuthBlocTest, ASignOutWhoseStopFailsStillErasesClearsAndEndsSignedOut) {
  signInAs();
  await(s.keys.makeIdentity());
  router.failStop = true;
  bloc().add(SignOutRequested{});
  ASSERT_TRUE(settle([&] { return !signingOut(state()) && !s.eraser.erasing(); }));
  EXPECT_EQ(state(), AuthState(SignedOut{}));
  EXPECT_TRUE(calls.list.contains("socket stop"));  // the steps after the failing one ran
  EXPECT_FALSE(identityLeft(s));
  EXPECT_FALSE(await(s.tokens.getAccessToken()));
}

// Account deletion no longer reports success with data and tokens left: a failing stop or erasure
// skips nothing, and what the erasure left is finished by the next start.
TEST_F(AuthBlocTest, AnAccountDeletionWithFailingStepsSkipsNothingAndTheNextRestoreFinishes) {
  signInAs();
  await(s.keys.makeIdentity());
  socket.failStop = true;
  s.shown.fail = true;  // one step of the erasure fails
  bloc().add(AccountDeleted{});
  ASSERT_TRUE(settle([&] { return std::holds_alternative<SignedOut>(state()); }));
  EXPECT_TRUE(api.revoked.isEmpty());
  EXPECT_TRUE(calls.list.contains("VoIP token tell=0"));
  EXPECT_FALSE(identityLeft(s));  // the other steps of the erasure ran
  EXPECT_FALSE(await(s.tokens.getAccessToken()));
  EXPECT_TRUE(s.secrets.contains(storage::session_keys::erasePending));
  EXPECT_EQ(summaryLabels("account deletion").mid(0, 2), (QStringList{"turn", "ring"}));

  // A second core over the same stores: its restore finishes the erasure before anything else.
  s.shown.fail = false;
  bloc_.reset();
  calls.list.clear();
  bloc().add(SessionRestoreRequested{});
  ASSERT_TRUE(settle([&] { return std::holds_alternative<SignedOut>(state()); }));
  EXPECT_FALSE(s.secrets.contains(storage::session_keys::erasePending));
  EXPECT_TRUE(calls.list.isEmpty());
}

// A revocation whose erasure the end of the process cut short: the next start finishes the
// erasure and still says why the device was signed out.
TEST_F(AuthBlocTest, ARestoreThatFinishesAnErasureCutShortByARevocationKeepsTheReason) {
  signInAs();
  await(s.keys.makeIdentity());
  s.shown.hold.emplace();         // the erasure stops at its first step after the mark
  await(s.tokens.clearTokens());  // as the client does before it reports the refusal
  QCoro::Task<void> denied = sessionSignals.dispatchRefreshDenied(QStringLiteral("DEVICE_REVOKED"));
  ASSERT_TRUE(settle([&] { return s.shown.cleared == 1; }));
  ASSERT_TRUE(identityLeft(s));

  restartProcess();
  bloc().add(SessionRestoreRequested{});
  ASSERT_TRUE(settle([&] { return std::holds_alternative<SignedOut>(state()); }));
  EXPECT_EQ(state(), AuthState(SignedOut{QStringLiteral("DEVICE_REVOKED"), std::nullopt}));
  EXPECT_FALSE(identityLeft(s));
  EXPECT_FALSE(s.secrets.contains(storage::session_keys::erasePending));
}

TEST_F(AuthBlocTest, AccountDeletionAndRefusalsWhileSignedOutChangeNothing) {
  bloc().add(SessionRestoreRequested{});
  ASSERT_TRUE(settle([&] { return std::holds_alternative<SignedOut>(state()); }));
  const quint64 generation = bloc().runGeneration();
  bloc().add(AccountDeleted{});
  bloc().add(RefreshDenied{QStringLiteral("SESSION_EXPIRED")});
  EXPECT_EQ(bloc().runGeneration(), generation);
  EXPECT_EQ(state(), AuthState(SignedOut{}));
}

TEST_F(AuthBlocTest, AnInviteHeldWhileSignedOutOpensAfterSignInAndIsDeletedFromStorage) {
  bloc().add(SessionRestoreRequested{});
  ASSERT_TRUE(settle([&] { return std::holds_alternative<SignedOut>(state()); }));
  bloc().hand(ExternalInviteTokenReceived{QStringLiteral("  abc-defg ")});
  bloc().hand(ExternalInviteTokenReceived{QStringLiteral("not a code")});
  bloc().hand(ExternalAddLinkReceived{QStringLiteral(" helper ")});
  ASSERT_TRUE(settle([&] { return await(s.tokens.getPendingAddLink()).has_value(); }));
  EXPECT_EQ(await(s.tokens.getPendingInviteToken()), QStringLiteral("abc-defg"));

  signInAs();
  EXPECT_EQ(links.moves, (QStringList{"go /home", "push /servers/add-bot/helper", "go /servers"}));
  EXPECT_EQ(links.context.joins, QStringList{"ABC-DEFG"});
  EXPECT_FALSE(await(s.tokens.getPendingInviteToken()));
  EXPECT_FALSE(await(s.tokens.getPendingAddLink()));

  // While signed in, links open at once.
  bloc().hand(ExternalAddLinkReceived{QStringLiteral("other")});
  ASSERT_TRUE(settle([&] { return links.moves.contains("push /servers/add-bot/other"); }));
}

TEST_F(AuthBlocTest, ALinkHeldAtSignOutIsDroppedAndOneArrivingDuringItIsKept) {
  signInAs();
  invite.hold(QStringLiteral("ABC-DEFG"));  // held before the sign-out began
  api.revoke = Revoke::noAnswer;
  s.shown.hold.emplace();  // the erasure waits, so the link below arrives mid-sign-out
  bloc().add(SignOutRequested{});
  ASSERT_TRUE(settle([&] { return s.eraser.erasing(); }));
  bloc().hand(ExternalAddLinkReceived{QStringLiteral("helper")});
  s.shown.hold->complete();
  ASSERT_TRUE(settle([&] { return std::holds_alternative<SignedOut>(state()); }));
  EXPECT_FALSE(await(s.tokens.getPendingInviteToken()));
  EXPECT_EQ(await(s.tokens.getPendingAddLink()), QStringLiteral("helper"));
  EXPECT_EQ(addLink.held(), QStringLiteral("helper"));
}

TEST_F(AuthBlocTest, AConversationInviteIsJoinedOnlyForTheSignedInAccount) {
  signInAs();
  const QString token = QStringLiteral("0b6c1f5e-3c0a-4b7e-9a53-2f4a1c9d8e71");
  QStringList failures;
  auto failed = [&failures](std::exception_ptr) { failures << "failed"; };
  bloc().hand(ConversationInviteJoinConfirmed{token, QStringLiteral("u2"), failed});
  bloc().hand(ConversationInviteJoinConfirmed{QStringLiteral("nope"), QStringLiteral("u1"), failed});
  bloc().hand(ConversationInviteJoinConfirmed{QStringLiteral(" ") + token, QStringLiteral("u1"), failed});
  ASSERT_TRUE(settle([&] { return api.accepted.size() == 1; }));
  EXPECT_EQ(api.accepted, QStringList{token});
  EXPECT_TRUE(failures.isEmpty());
  api.failAccept = true;
  bloc().hand(ConversationInviteJoinConfirmed{token, QStringLiteral("u1"), failed});
  ASSERT_TRUE(settle([&] { return failures.size() == 1; }));
}

}  // namespace
}  // namespace ravok::auth::test
