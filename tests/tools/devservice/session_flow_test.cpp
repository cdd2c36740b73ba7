// The signed-in session as the app runs it, against the loopback service: the admitter, the
// eraser, the session owner over the real client, socket and outbox, and the router over the
// session owner. A second installation over the same folders takes the stored session up.

#include "core/storage/device_queries.h"
#include "service_fixture.h"
#include "session_core.h"
#include "support/temp_dir.h"
#include "sync_core.h"

namespace ravok::devservice::test {
namespace {

using auth::Authenticated;
using auth::SignedOut;

// The step labels expected for both "sign-in" and "session restore", in the order the steps run.
// SessionCore::labels() takes them from the first summary line that starts with the operation's
// name and cuts the timing off each part, so "pickup box 3 ms" gives "pickup box". A start step
// that is added, renamed or moved fails both comparisons until this list follows.
const QStringList kStartLabels{"turn",     "pickup box",    "router", "socket",
                               "channels", "notifications", "VoIP",   "prekeys"};

// Tests build their own SessionCore over the running service and drive it through the bloc's
// events, then compare the bloc's state, the router's location, the local store and the service's
// answers. The address is shared because it is also the key under which the service's mailed code
// is looked up.
class SessionFlowTest : public ServiceTest {
 protected:
  const QString email = QStringLiteral("ada@example.com");
};

// Three cores take turns over one folder, so what one of them knows of the one before is what was
// stored there or what the service answers. Each core is destroyed before the next is built, which
// keeps two of them from working on the same files at once.
TEST_F(SessionFlowTest, RegisterSignOutSignInAndRestoreOnASecondCore) {
  // Declared before the cores and so destroyed after them: the folder object outlives each core
  // that works in it, also when an assertion ends the test early.
  ravok::test::TempDir dir;
  auto first = std::make_unique<SessionCore>(service->baseUrl(), dir.path());
  EXPECT_EQ(first->location(), "/") << "the launch page holds while the session is restored";
  first->bloc->add(auth::SessionRestoreRequested{});
  ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<SignedOut>(first->state()); }, 5000));
  EXPECT_EQ(first->location(), "/auth");

  await(first->core.auth->registerAccount(email, QStringLiteral("password1"), QStringLiteral("ada")));
  // Admission takes two steps: the admitter trades the mailed code for a session at the service,
  // then admit() hands the resulting ids and name to the bloc, which starts the services and moves
  // the router.
  network::AuthAdmitResult admitted = await(first->admitter.admitVerify(service->mailedCode(email), email));
  ASSERT_TRUE(first->admit(admitted));
  EXPECT_EQ(first->state(), auth::AuthState(Authenticated{admitted.userId, admitted.deviceId, QStringLiteral("ada")}));
  EXPECT_EQ(first->location(), "/home");
  EXPECT_TRUE(first->connected());
  // Can be read at once because admit() is awaited through the end of the start; the restore
  // further down is set off by an event and has to be polled for its summary.
  EXPECT_EQ(first->labels("sign-in"), kStartLabels);

  // Sign-out: the service revokes the device; data, keys and tokens go; the router shows sign-in.
  await(first->core.tokens->saveVoipPushToken(QStringLiteral("call-token")));
  // Copied before the sign-out, which empties the token storage. The copy is what lets the test
  // ask the service afterwards and get DEVICE_REVOKED.
  const QString access = first->core.accessToken();
  first->bloc->add(auth::SignOutRequested{});
  ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<SignedOut>(first->state()); }, 10000));
  // Compares the whole value, not just the alternative: a sign-out the user asked for carries no
  // reason code, unlike the refused restore at the end of this test.
  EXPECT_EQ(first->state(), auth::AuthState(SignedOut{}));
  EXPECT_EQ(call("GET", "/v1/users/me", {}, access).code(), "DEVICE_REVOKED");
  // A reference into the first core, valid until first.reset(). Its last use is the check on the
  // held link, just before that reset.
  storage::TokenStorage& tokens = *first->core.tokens;
  EXPECT_EQ(await(tokens.getAccessToken()), std::nullopt);
  EXPECT_EQ(await(tokens.getRefreshToken()), std::nullopt);
  EXPECT_EQ(await(tokens.getOwnerMarker()), std::nullopt);
  EXPECT_EQ(await(tokens.getVoipPushToken()), std::nullopt);
  // Erased keys show as an exception, not as an empty identity.
  EXPECT_THROW(await(first->core.keys->identity()), crypto::NoIdentityKey);
  EXPECT_EQ(first->core.ws->state(), network::WsConnectionState::Disconnected);
  EXPECT_EQ(first->location(), "/auth");
  // The order matters here: the revoke goes out first, while the access token is still stored, and
  // the tokens are dropped last, after the data is erased.
  EXPECT_EQ(first->labels("sign-out"),
            (QStringList{"revoke", "turn", "ring", "router", "channels", "socket", "outbox", "uploads", "friends",
                         "presence", "unread", "own presence", "push token", "VoIP token", "erase", "tokens"}));

  // A bot add link that comes while signed out is held and opens once the next session runs.
  first->bloc->add(auth::ExternalAddLinkReceived{QStringLiteral(" helper ")});
  // The account exists by now, so the password is enough. `admitted` is overwritten: the restore
  // check and the device revoke below work with the ids of this login, not those of the sign-up.
  admitted = await(first->admitter.admitLogin(email, QStringLiteral("password1")));
  ASSERT_TRUE(first->admit(admitted));
  // The link came in as " helper " with spaces around it, and the route has them trimmed. It also
  // takes the place of "/home", where a sign-in without a held link ends.
  EXPECT_EQ(first->location(), "/servers/add-bot/helper");
  // The link is used up once opened. Were it still stored, the second core's restore could open it
  // again instead of landing on "/home".
  EXPECT_EQ(await(tokens.getPendingAddLink()), std::nullopt);
  first.reset();  // the app ends without signing out

  auto second = std::make_unique<SessionCore>(service->baseUrl(), dir.path());
  second->bloc->add(auth::SessionRestoreRequested{});
  ASSERT_TRUE(waitUntil([&] { return auth::isSignedIn(second->state()); }, 10000));
  EXPECT_EQ(second->state(), auth::AuthState(Authenticated{admitted.userId, admitted.deviceId, QStringLiteral("ada")}));
  EXPECT_EQ(second->location(), "/home");
  EXPECT_TRUE(second->connected());
  // The signed-in state goes out before the prekey top-up, the restore's last step: its summary
  // follows it.
  ASSERT_TRUE(waitUntil([&] { return !second->labels("session restore").isEmpty(); }, 10000));
  EXPECT_EQ(second->labels("session restore"), kStartLabels);
  // Friends sync runs with the session: its first refresh settles (a stopped one never does).
  await(second->core.friendsSync->settled(), 5000);

  // Revoked elsewhere: the next restore's refresh is refused, the data goes and the reason shows.
  EXPECT_EQ(call("DELETE", "/v1/devices/" + QString::number(admitted.deviceId), {}, second->core.accessToken()).status,
            200);
  // No sign-out ran on this core, so the third one finds a stored session and learns from the
  // service that its device is gone.
  second.reset();
  auto third = std::make_unique<SessionCore>(service->baseUrl(), dir.path());
  third->bloc->add(auth::SessionRestoreRequested{});
  ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<SignedOut>(third->state()); }, 10000));
  // The reason is the service's error code, carried in the state so that the sign-in page can show
  // why the session ended.
  EXPECT_EQ(third->state(), auth::AuthState(SignedOut{QStringLiteral("DEVICE_REVOKED"), std::nullopt}));
  EXPECT_EQ(await(third->core.tokens->getOwnerMarker()), std::nullopt);
  EXPECT_EQ(third->location(), "/auth");
}

// With the revoke refused, the device stays registered at the service, so the call push token has
// to be removed by a request of its own. Local tokens go in either case.
TEST_F(SessionFlowTest, ARevokeTheServiceRefusesStillDropsTheServicesCallPushToken) {
  SessionCore core(service->baseUrl());
  await(core.core.auth->registerAccount(email, QStringLiteral("password1"), QStringLiteral("ada")));
  const network::AuthAdmitResult admitted = await(core.admitter.admitVerify(service->mailedCode(email), email));
  ASSERT_TRUE(core.admit(admitted));
  await(core.core.tokens->saveVoipPushToken(QStringLiteral("call-token")));
  await(core.core.devices->putVoipPushToken(QStringLiteral("call-token")));
  // A precondition: the service must really hold the token, or the nullopt expected after the
  // sign-out would prove nothing.
  ASSERT_EQ(service->voipPushTokenOf(admitted.deviceId), "call-token");

  // Set after admission, so that of the steps here it is the sign-out's revoke that meets the
  // refusal. The route is named by its template, not by this device's path.
  service->throttle("DELETE", "/v1/devices/{device_id}", 30);
  core.bloc->add(auth::SignOutRequested{});
  ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<SignedOut>(core.state()); }, 10000));
  EXPECT_EQ(service->voipPushTokenOf(admitted.deviceId), std::nullopt) << "the service answered, so it is told";
  EXPECT_EQ(await(core.core.tokens->getVoipPushToken()), std::nullopt);
  EXPECT_EQ(await(core.core.tokens->getAccessToken()), std::nullopt);
}

TEST_F(SessionFlowTest, TheCallBridgeDropsTheServicesCallPushTokenOnlyWhenToldAndItsOwnEitherWay) {
  SessionCore core(service->baseUrl());
  await(core.core.auth->registerAccount(email, QStringLiteral("password1"), QStringLiteral("ada")));
  const network::AuthAdmitResult admitted = await(core.admitter.admitVerify(service->mailedCode(email), email));
  ASSERT_TRUE(core.admit(admitted));
  // With false the service keeps "call-token"; with true it answers nullopt. The stored token is
  // gone after both rounds, which is why each round puts both tokens back first.
  for (const bool tell : {false, true}) {
    await(core.core.devices->putVoipPushToken(QStringLiteral("call-token")));
    // A different value from the one the service holds, so the two copies cannot be mistaken for
    // each other in a failure.
    await(core.core.tokens->saveVoipPushToken(QStringLiteral("registered")));
    await(core.bridge.clearForLogout(tell));
    EXPECT_EQ(service->voipPushTokenOf(admitted.deviceId),
              tell ? std::nullopt : std::optional<QString>(QStringLiteral("call-token")))
        << "told: " << tell;
    EXPECT_EQ(await(core.core.tokens->getVoipPushToken()), std::nullopt) << "told: " << tell;
  }
}

// ---- admission ----

class AdmissionTest : public SessionFlowTest {
 protected:
  // The base comes first because the sign-ups need the running service. Both accounts then exist
  // there before a test builds the core it examines.
  void SetUp() override {
    SessionFlowTest::SetUp();
    signUpElsewhere(email, QStringLiteral("ada"));
    signUpElsewhere(QStringLiteral("bob@example.com"), QStringLiteral("bob"));
  }
  // Uses a core of its own that ends with this call: the account is left at the service, while the
  // core under test starts without keys, tokens or an owner.
  void signUpElsewhere(const QString& address, const QString& username) {
    SyncCore other(service->baseUrl());
    await(other.auth->registerAccount(address, QStringLiteral("password1"), username));
    other.verify(address, service->mailedCode(address));
  }
  // Puts in one message row as a marker for the former account's history: a count of 1 means the
  // history was kept, 0 that it was erased.
  void storeMessage(SessionCore& core) {
    const QString sql = QStringLiteral(
        "INSERT INTO messages (id, conversation_id, sender_id, content, msg_type, created_at, status) "
        "VALUES ('m1', 'c1', 'u1', 'text', 0, 1, 0);");
    // Captures the SQL by value, so the task owns its text once it is moved into run().
    auto body = [sql](storage::Connection& c) { c.executeScript(sql); };
    await(core.core.db->run(std::move(body)));
  }
  static bool historyFlag(SessionCore& core) {
    auto read = [](storage::Connection& c) { return storage::bootstrapPredatesPending(c); };
    return await(core.core.db->run(std::move(read)));
  }
};

// Calls the admitter without the bloc, so no session services run and the effects seen are those
// of admission alone. The history flag goes true for the first login, false when the same owner
// returns, and true again once Bob takes over.
TEST_F(AdmissionTest, TheFormerAccountsDataGoesOnlyOnceAnotherAccountIsAdmitted) {
  SessionCore core(service->baseUrl());
  const network::AuthAdmitResult ada = await(core.admitter.admitLogin(email, QStringLiteral("password1")));
  EXPECT_TRUE(historyFlag(core)) << "nothing stored: the history predates this device";
  EXPECT_EQ(await(core.core.tokens->getOwnerEmail()), email);
  storeMessage(core);

  // A wrong password under another e-mail touches nothing of Ada's.
  EXPECT_EQ(refusalOf(core.admitter.admitLogin(QStringLiteral("bob@example.com"), QStringLiteral("wrong-pass"))),
            "INVALID_PASSWORD");
  EXPECT_EQ(core.core.scalar("SELECT COUNT(*) FROM messages"), 1);
  EXPECT_EQ(await(core.core.tokens->getOwnerEmail()), email);

  // Ada again (even spelled otherwise): her history stays and the flag clears.
  const network::AuthAdmitResult again =
      await(core.admitter.admitLogin(QStringLiteral("Ada@Example.com"), QStringLiteral("password1")));
  EXPECT_EQ(again.userId, ada.userId);
  EXPECT_EQ(core.core.scalar("SELECT COUNT(*) FROM messages"), 1);
  EXPECT_FALSE(historyFlag(core));

  // Bob is admitted: Ada's data goes, a held invite stays, and the keys just published survive.
  await(core.core.tokens->setPendingInviteToken(QStringLiteral("held-code")));
  const network::AuthAdmitResult bob =
      await(core.admitter.admitLogin(QStringLiteral("bob@example.com"), QStringLiteral("password1")));
  EXPECT_EQ(core.core.scalar("SELECT COUNT(*) FROM messages"), 0);
  EXPECT_TRUE(historyFlag(core));
  EXPECT_EQ(await(core.core.tokens->getPendingInviteToken()), "held-code");
  EXPECT_EQ(await(core.core.tokens->getOwnerEmail()), "bob@example.com");
  EXPECT_EQ(await(core.core.tokens->getUserId()), bob.userId);
  EXPECT_EQ(await(core.core.keyApi->prekeyCounts()).classic, 100);
  // Checks both halves of the new keys: the bundle at the service has to verify, and its identity
  // has to match the local one. Had the erase come after the key creation and taken the keys
  // along, identity() would throw.
  const crypto::KeyBundle published = await(core.core.keyApi->fetchBundle(bob.userId, bob.deviceId));
  EXPECT_NO_THROW(crypto::checkBundle(published));
  EXPECT_EQ(published.identity, await(core.core.keys->identity()));
}

// A key upload that fails must not cost the user the login: the session is stored and returned,
// and the missing prekeys are made up later.
TEST_F(AdmissionTest, AFailedPrekeyUploadStillAnswersTheStoredSession) {
  SessionCore core(service->baseUrl());
  service->throttle("POST", "/v1/keys/bundle", 30);
  const network::AuthAdmitResult admitted = await(core.admitter.admitLogin(email, QStringLiteral("password1")));
  EXPECT_EQ(await(core.core.tokens->getUserId()), admitted.userId);
  EXPECT_EQ(await(core.core.tokens->getDeviceId()), admitted.deviceId);
  // Zero shows that the throttle did stop the upload, so the 100 below can come from the session's
  // start alone.
  EXPECT_EQ(await(core.core.keyApi->prekeyCounts()).classic, 0);

  // The session's start tops the stock up.
  service->clearThrottles();
  // "prekeys" is the last step of the start and admit() is awaited, so the count can be checked
  // straight away.
  ASSERT_TRUE(core.admit(admitted));
  EXPECT_EQ(await(core.core.keyApi->prekeyCounts()).classic, 100);
}

}  // namespace
}  // namespace ravok::devservice::test
