// Accounts, sessions, users, devices and the refusals the app maps, through plain HTTP requests.

#include <QDir>

#include "service_fixture.h"
#include "support/temp_dir.h"
#include "support/test_pki.h"

namespace ravok::devservice::test {
namespace {

using Minutes = std::chrono::minutes;

// Follows one account from registration to a second device. Later steps reuse ids and tokens from
// earlier replies, so the statuses they depend on are asserted rather than expected.
TEST_F(ServiceTest, SignsUpVerifiesAndSignsIn) {
  const Reply registered = call("POST", "/v1/auth/register",
                                {{"email", " Ann@Example.com "}, {"username", "ann"}, {"password", "password1"}});
  ASSERT_EQ(registered.status, 200);
  EXPECT_EQ(registered.body.value("expires_in_seconds").toInt(), 900);
  EXPECT_EQ(registered.body.value("resend_after_seconds").toInt(), 60);
  const QString code = service->mailedCode("ann@example.com");
  ASSERT_EQ(code.size(), 6);

  // One body serves both attempts. Inserting a key that a QJsonObject already holds replaces its
  // value, so the second attempt differs from the first in nothing but the code.
  QJsonObject verify = deviceKeys();
  verify.insert("email", "ann@example.com");
  verify.insert("platform", "windows");
  // The mailed code could happen to be "000000", so the guess moves to "000001" in that case and
  // is sure to be wrong.
  verify.insert("code", code == "000000" ? "000001" : "000000");
  const Reply wrong = call("POST", "/v1/auth/verify", verify);
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(wrong.code(), "VERIFY_CODE_WRONG");
  // A sign-up allows five wrong codes: the first leaves 4, and the fifth destroys it, as
  // FiveWrongCodesCancelTheSignUp shows.
  EXPECT_EQ(wrong.details().value("attempts_remaining").toInt(), 4);

  verify.insert("code", code);
  const Reply admitted = call("POST", "/v1/auth/verify", verify);
  ASSERT_EQ(admitted.status, 200) << admitted.code().toStdString();
  const QString userId = admitted.body.value("user_id").toString();
  EXPECT_FALSE(userId.isEmpty());
  EXPECT_GT(admitted.body.value("device_id").toInteger(), 0);
  EXPECT_EQ(admitted.body.value("username").toString(), "ann");
  const QString access = admitted.body.value("access_token").toString();
  EXPECT_FALSE(admitted.body.value("refresh_token").toString().isEmpty());

  const Reply me = call("GET", "/v1/users/me", {}, access);
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(me.body.value("user_id").toString(), userId);
  EXPECT_EQ(me.body.value("username").toString(), "ann");
  // The lookup by name ignores case: "ANN" finds the user registered as "ann".
  EXPECT_EQ(call("GET", "/v1/users/by-username/ANN", {}, access).body.value("user_id").toString(), userId);
  EXPECT_EQ(call("GET", "/v1/users/" + userId, {}, access).body.value("username").toString(), "ann");
  EXPECT_EQ(call("GET", "/v1/users/nobody", {}, access).code(), "NOT_FOUND");

  const Account ann = Account::of("ann@example.com", "password1");
  // A wrong password and an unknown address get different codes, INVALID_PASSWORD and
  // ACCOUNT_NOT_FOUND, which lets a screen tell the two apart.
  const Reply badPassword = login(Account::of("ann@example.com", "password2"));
  EXPECT_EQ(badPassword.status, 401);
  EXPECT_EQ(badPassword.code(), "INVALID_PASSWORD");
  EXPECT_EQ(login(Account::of("who@example.com", "password1")).code(), "ACCOUNT_NOT_FOUND");
  const Reply second = login(ann, std::nullopt, 7);
  ASSERT_EQ(second.status, 200);
  // A sign-in creates a new device even for the same account, and its id is higher than that of
  // the earlier one.
  EXPECT_GT(second.body.value("device_id").toInteger(), admitted.body.value("device_id").toInteger());

  // The list is requested with the second device's token, so the current mark belongs on that
  // device. The rows run from the older to the newer device, which puts it at index 1.
  const Reply devices = call("GET", "/v1/devices/me", {}, second.body.value("access_token").toString());
  ASSERT_EQ(devices.status, 200);
  EXPECT_EQ(devices.body.value("limit").toInt(), 5);
  const QJsonArray rows = devices.body.value("devices").toArray();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].toObject().value("platform").toString(), "windows");
  EXPECT_FALSE(rows[0].toObject().value("is_current").toBool());
  EXPECT_TRUE(rows[1].toObject().value("is_current").toBool());
  EXPECT_TRUE(QDateTime::fromString(rows[0].toObject().value("created_at").toString(), Qt::ISODateWithMs).isValid());
}

TEST_F(ServiceTest, RefusesSignUpsWithTheCodesTheScreensPlace) {
  // One name belongs to a verified account and the other to a sign-up still waiting for its code.
  // The cases need both to tell USERNAME_TAKEN from USERNAME_PENDING.
  signUp("taken@example.com", "taken");
  call("POST", "/v1/auth/register",
       {{"email", "first@example.com"}, {"username", "pending"}, {"password", "password1"}});

  struct Case {
    const char* email;
    const char* username;
    const char* password;
    int status;
    const char* code;
    const char* field;  // details "fields" entry, if any
  };
  const Case cases[] = {
      {"not-an-address", "someone", "password1", 400, "VALIDATION_FAILED", "email"},
      {"x@example.com", "No Caps", "password1", 400, "VALIDATION_FAILED", "username"},
      {"x@example.com", "ab", "password1", 400, "VALIDATION_FAILED", "username"},
      {"x@example.com", "someone", "short", 400, "VALIDATION_FAILED", "password"},
      {"TAKEN@example.com", "someone", "password1", 409, "EMAIL_REGISTERED", nullptr},
      {"x@example.com", "taken", "password1", 409, "USERNAME_TAKEN", nullptr},
      {"x@example.com", "pending", "password1", 409, "USERNAME_PENDING", nullptr},
      {"first@example.com", "pending", "password1", 429, "REGISTER_COOLDOWN", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const Reply r =
        call("POST", "/v1/auth/register", {{"email", c.email}, {"username", c.username}, {"password", c.password}});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.code(), c.code);
    // The conflict and cooldown rows have a null field, because what they refuse is not a
    // malformed value in one field.
    if (c.field) {
      EXPECT_TRUE(r.details().value("fields").toObject().contains(c.field));
    }
  }
  const Reply pending = call("POST", "/v1/auth/register",
                             {{"email", "x@example.com"}, {"username", "pending"}, {"password", "password1"}});
  // The wait is the time the other sign-up has left to live. The clock has not moved since it was
  // made, so the full 15 minutes, 900 seconds, remain.
  EXPECT_EQ(pending.details().value("retry_after_seconds").toInt(), 900);

  // After the wait a new code replaces the old one; after 15 minutes the code has expired.
  const QString firstCode = service->mailedCode("first@example.com");
  // One minute is exactly the 60 seconds reported as resend_after_seconds, so a resend is allowed
  // as soon as the wait has run out and not just after it.
  clock.advance(Minutes(1));
  ASSERT_EQ(call("POST", "/v1/auth/register",
                 {{"email", "first@example.com"}, {"username", "pending"}, {"password", "password1"}})
                .status,
            200);
  const QString secondCode = service->mailedCode("first@example.com");
  QJsonObject verify = deviceKeys();
  verify.insert("email", "first@example.com");
  verify.insert("platform", "windows");
  // The 15 minutes count from the second registration, made at minute 1, so its code is exactly
  // 900 seconds old here, at minute 16. A code of that age already counts as expired.
  clock.advance(Minutes(15));
  verify.insert("code", secondCode);
  EXPECT_EQ(call("POST", "/v1/auth/verify", verify).code(), "VERIFY_CODE_EXPIRED");
}

TEST_F(ServiceTest, FiveWrongCodesCancelTheSignUp) {
  call("POST", "/v1/auth/register", {{"email", "a@example.com"}, {"username", "aaa"}, {"password", "password1"}});
  const QString code = service->mailedCode("a@example.com");
  QJsonObject verify = deviceKeys();
  verify.insert("email", "a@example.com");
  verify.insert("platform", "windows");
  verify.insert("code", code == "999999" ? "999998" : "999999");
  // Four wrong codes leave the sign-up in place and the fifth removes it. From then on even the
  // right code finds nothing, which is why the answer to it is SIGNUP_NOT_FOUND and not a success.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(call("POST", "/v1/auth/verify", verify).code(), "VERIFY_CODE_WRONG");
  EXPECT_EQ(call("POST", "/v1/auth/verify", verify).code(), "VERIFY_CODE_DESTROYED");
  verify.insert("code", code);
  EXPECT_EQ(call("POST", "/v1/auth/verify", verify).code(), "SIGNUP_NOT_FOUND");

  // The address stays blocked for a day, with the wait the screens count down.
  const QJsonObject again{{"email", "a@example.com"}, {"username", "aaa"}, {"password", "password1"}};
  const Reply blocked = call("POST", "/v1/auth/register", again);
  EXPECT_EQ(blocked.code(), "SIGNUP_BLOCKED");
  EXPECT_EQ(blocked.details().value("retry_after_seconds").toInt(), 24 * 60 * 60);
  // This is the reported wait to the millisecond: 86,400 seconds are 86,400,000 ms. The block must
  // be over at that moment, so the same registration goes through.
  clock.advance(Millis(24LL * 60 * 60 * 1000));
  EXPECT_EQ(call("POST", "/v1/auth/register", again).status, 200);
}

TEST_F(ServiceTest, FiveWrongResetCodesBlockResetsForADay) {
  signUp("a@example.com", "aaa");
  call("POST", "/v1/auth/password/forgot", {{"email", "a@example.com"}});
  const QString code = service->mailedCode("a@example.com");
  // The body carries an address, a code and a password, so the loop below can send it unchanged to
  // both routes.
  const QJsonObject wrong{
      {"email", "a@example.com"}, {"code", code == "111111" ? "111112" : "111111"}, {"password", "password2"}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(call("POST", "/v1/auth/password/reset", wrong).code(), "RESET_CODE_WRONG");
  EXPECT_EQ(call("POST", "/v1/auth/password/reset", wrong).code(), "RESET_CODE_DESTROYED");
  // The block covers asking for a new code as well as using one. The clock has not moved since the
  // first request, so the block also has to win over the cooldown that a second request would
  // otherwise meet.
  for (const char* route : {"/v1/auth/password/forgot", "/v1/auth/password/reset"}) {
    const Reply blocked = call("POST", route, wrong);
    EXPECT_EQ(blocked.code(), "RESET_BLOCKED") << route;
    EXPECT_GT(blocked.details().value("retry_after_seconds").toInt(), 0) << route;
  }
}

TEST_F(ServiceTest, MailThatCannotBeSentCreatesNothing) {
  service->setMailFails(true);
  const QJsonObject signup{{"email", "a@example.com"}, {"username", "aaa"}, {"password", "password1"}};
  EXPECT_EQ(call("POST", "/v1/auth/register", signup).code(), "MAIL_SEND_FAILED");
  // A failed mail must leave no code behind, or the service would hold a sign-up whose code nobody
  // received.
  EXPECT_TRUE(service->mailedCode("a@example.com").isEmpty());
  service->setMailFails(false);
  EXPECT_EQ(call("POST", "/v1/auth/register", signup).status, 200);  // no cooldown was left behind
}

TEST_F(ServiceTest, BadInputGetsA400WithACode) {
  // The account gives the signed-in rows a token and makes the credentials in the login row
  // correct, so that row fails for what its body lacks and not for a wrong password.
  const Account a = signUp("a@example.com", "aaa");
  struct Case {
    // The body is raw bytes because a QJsonObject cannot express broken JSON or a top-level array.
    QByteArray method;
    QString path;
    QByteArray body;
    bool signedIn;
    const char* code;
  };
  // The first two bodies are no JSON object at all and get BAD_REQUEST. The others parse as
  // objects and fail on a field that is missing, has the wrong type or holds a value out of
  // bounds, such as a prekey id of 0 or a key that is not Base64.
  const Case cases[] = {
      {"POST", "/v1/auth/register", "{not json", false, "BAD_REQUEST"},
      {"POST", "/v1/auth/register", "[1,2]", false, "BAD_REQUEST"},
      {"POST", "/v1/auth/register", "{\"email\":\"a@b.c\"}", false, "VALIDATION_FAILED"},
      {"POST", "/v1/auth/register", "{\"email\":5,\"username\":\"abc\",\"password\":\"password1\"}", false,
       "VALIDATION_FAILED"},
      {"POST", "/v1/auth/login", "{\"email\":\"a@example.com\",\"password\":\"password1\",\"platform\":\"windows\"}",
       false, "VALIDATION_FAILED"},
      {"POST", "/v1/auth/verify", "{\"email\":\"a@example.com\"}", false, "VALIDATION_FAILED"},
      {"POST", "/v1/auth/refresh", "{}", false, "VALIDATION_FAILED"},
      {"POST", "/v1/auth/password/change", "{\"current_password\":1}", true, "VALIDATION_FAILED"},
      {"POST", "/v1/keys/bundle", "{\"prekeys\":{}}", true, "VALIDATION_FAILED"},
      {"POST", "/v1/keys/bundle", "{\"prekeys\":[{\"id\":0,\"public_key\":\"AA==\"}],\"pq_prekeys\":[]}", true,
       "VALIDATION_FAILED"},
      {"POST", "/v1/keys/bundle", "{\"prekeys\":[{\"id\":1,\"public_key\":\"%%%\"}],\"pq_prekeys\":[]}", true,
       "VALIDATION_FAILED"},
      {"POST", "/v1/keys/bundle", "{\"prekeys\":[1],\"pq_prekeys\":[]}", true, "VALIDATION_FAILED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.toStdString());
    // The JSON argument stays empty and the raw bytes go in as the last one. A row that needs no
    // session sends an empty token.
    const Reply r = call(c.method, c.path, {}, c.signedIn ? a.access : QString(), c.body);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.code(), c.code);
  }
  // The request carries no token and still gets NOT_FOUND, so an unknown route is answered before
  // the sign-in is checked. A known route without a token gets UNAUTHORIZED.
  EXPECT_EQ(call("GET", "/v1/nothing/here").code(), "NOT_FOUND");
  EXPECT_EQ(call("GET", "/v1/users/me").code(), "UNAUTHORIZED");
  EXPECT_EQ(call("GET", "/v1/users/me", {}, "made-up").status, 401);
}

TEST_F(ServiceTest, WholeNumbersOutsideTheirRangeAreRefusedByName) {
  signUp("a@example.com", "aaa");
  // 2^63 is the double nearest INT64_MAX: it must not slip through as a device id.
  for (const double id : {0x1p63, 1e300, -1e300, 1.5, 0.0}) {
    SCOPED_TRACE(id);
    const Reply r = call(
        "POST", "/v1/auth/login",
        {{"email", "a@example.com"}, {"password", "password1"}, {"platform", "windows"}, {"revoke_device_id", id}});
    EXPECT_EQ(r.code(), "VALIDATION_FAILED");
    // The code alone would not prove much: a login with just an address, a password and a platform
    // is refused with VALIDATION_FAILED too, as the bad input test shows. The field name ties the
    // refusal to the id.
    EXPECT_TRUE(r.details().value("fields").toObject().contains("revoke_device_id"));
  }
}

TEST_F(ServiceTest, AccessTokensExpireAndRefreshTokensRotate) {
  const Account a = signUp("a@example.com", "aaa");
  // A token that is exactly 15 minutes old is already expired. It gets TOKEN_EXPIRED instead of
  // UNAUTHORIZED, which tells a client that refreshing is worth a try.
  clock.advance(Minutes(15));
  const Reply expired = call("GET", "/v1/users/me", {}, a.access);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.code(), "TOKEN_EXPIRED");

  // The refresh token outlives the access token, so it still works here. Using it hands out a new
  // pair and spends the old one, which is refused when it is sent again below.
  const Reply refreshed = call("POST", "/v1/auth/refresh", {{"refresh_token", a.refresh}});
  ASSERT_EQ(refreshed.status, 200);
  const QString access = refreshed.body.value("access_token").toString();
  const QString refresh = refreshed.body.value("refresh_token").toString();
  EXPECT_NE(refresh, a.refresh);
  EXPECT_EQ(call("GET", "/v1/users/me", {}, access).status, 200);
  const Reply spent = call("POST", "/v1/auth/refresh", {{"refresh_token", a.refresh}});
  EXPECT_EQ(spent.status, 401);
  EXPECT_EQ(spent.code(), "SESSION_EXPIRED");

  // The second refresh token was issued at the current clock time, so it is exactly 30 days old
  // after this step.
  clock.advance(std::chrono::hours(24 * 30));
  EXPECT_EQ(call("POST", "/v1/auth/refresh", {{"refresh_token", refresh}}).code(), "SESSION_EXPIRED");
}

TEST_F(ServiceTest, ASignedOutDeviceLosesItsTokens) {
  const Account a = signUp("a@example.com", "aaa");
  const Account laptop = loginAs(a);
  // One device signs another one out: the id in the path names the device to remove, and the token
  // belongs to the device that asks.
  ASSERT_EQ(call("DELETE", QStringLiteral("/v1/devices/%1").arg(laptop.deviceId), {}, a.access).status, 200);
  const Reply revoked = call("GET", "/v1/users/me", {}, laptop.access);
  EXPECT_EQ(revoked.status, 401);
  // The clock has not moved, so the laptop's token is refused because of the removal and not
  // because of its age. Its refresh token gets the same code, so it cannot come back that way.
  EXPECT_EQ(revoked.code(), "DEVICE_REVOKED");
  EXPECT_EQ(call("POST", "/v1/auth/refresh", {{"refresh_token", laptop.refresh}}).code(), "DEVICE_REVOKED");
  EXPECT_EQ(call("GET", "/v1/devices/me", {}, a.access).body.value("devices").toArray().size(), 1);
  // Signing out the own device (the app's sign-out) works the same way.
  ASSERT_EQ(call("DELETE", QStringLiteral("/v1/devices/%1").arg(a.deviceId), {}, a.access).status, 200);
  EXPECT_EQ(call("GET", "/v1/users/me", {}, a.access).code(), "DEVICE_REVOKED");
}

TEST_F(ServiceTest, TheDeviceLimitOffersTheActiveDevices) {
  // The limit goes into the options before startService(), and the accounts are created after it,
  // so they live on a service that has this limit.
  options.deviceLimit = 2;
  startService();
  const Account a = signUp("a@example.com", "aaa");
  const Account b = signUp("b@example.com", "bbb");
  const Account second = loginAs(a);
  // Signing up used one of the two places and the laptop the other, so the third device is
  // refused. The refusal carries the limit and the active devices, oldest first, from which one
  // can be given up.
  const Reply full = login(a);
  EXPECT_EQ(full.status, 409);
  EXPECT_EQ(full.code(), "DEVICE_LIMIT_REACHED");
  EXPECT_EQ(full.details().value("limit").toInt(), 2);
  const QJsonArray active = full.details().value("active_devices").toArray();
  ASSERT_EQ(active.size(), 2);
  EXPECT_EQ(active[0].toObject().value("id").toInteger(), a.deviceId);

  // Another account's device cannot be the one given up.
  EXPECT_EQ(login(a, b.deviceId).code(), "REVOKE_DEVICE_INVALID");
  // The refused attempt must not have signed out the device it named, so the other account's token
  // is tried again.
  EXPECT_EQ(call("GET", "/v1/users/me", {}, b.access).status, 200);

  // Signing out the old device and admitting the new one happen in a single login request, so the
  // account does not go over its limit of 2.
  const Reply swapped = login(a, second.deviceId);
  ASSERT_EQ(swapped.status, 200);
  EXPECT_EQ(call("GET", "/v1/users/me", {}, second.access).code(), "DEVICE_REVOKED");
}

TEST_F(ServiceTest, PasswordsAreForgottenResetAndChanged) {
  Account a = signUp("a@example.com", "aaa");
  EXPECT_EQ(call("POST", "/v1/auth/password/forgot", {{"email", "nobody@example.com"}}).code(), "ACCOUNT_NOT_FOUND");
  // No reset was requested yet, so there is no code to compare with, and the answer is
  // RESET_NOT_FOUND rather than a wrong code.
  EXPECT_EQ(call("POST", "/v1/auth/password/reset",
                 {{"email", "a@example.com"}, {"code", "123456"}, {"password", "password2"}})
                .code(),
            "RESET_NOT_FOUND");
  const Reply forgot = call("POST", "/v1/auth/password/forgot", {{"email", "a@example.com"}});
  ASSERT_EQ(forgot.status, 200);
  EXPECT_EQ(forgot.body.value("expires_in_seconds").toInt(), 900);
  EXPECT_EQ(call("POST", "/v1/auth/password/forgot", {{"email", "a@example.com"}}).code(), "FORGOT_COOLDOWN");
  const QString code = service->mailedCode("a@example.com");

  const Reply wrong =
      call("POST", "/v1/auth/password/reset",
           {{"email", "a@example.com"}, {"code", code == "111111" ? "111112" : "111111"}, {"password", "password2"}});
  EXPECT_EQ(wrong.code(), "RESET_CODE_WRONG");
  EXPECT_EQ(wrong.details().value("attempts_remaining").toInt(), 4);
  // The code is right and the password too short. This refusal must not use the code up, because
  // the next request succeeds with the same one.
  const Reply tooShort =
      call("POST", "/v1/auth/password/reset", {{"email", "a@example.com"}, {"code", code}, {"password", "short"}});
  EXPECT_TRUE(tooShort.details().value("fields").toObject().contains("password"));
  ASSERT_EQ(
      call("POST", "/v1/auth/password/reset", {{"email", "a@example.com"}, {"code", code}, {"password", "password2"}})
          .status,
      200);
  // The local account still holds the old password, so this login shows that the reset replaced
  // it. Changing the field afterwards makes the next login send the new one.
  EXPECT_EQ(login(a).code(), "INVALID_PASSWORD");
  a.password = "password2";
  EXPECT_EQ(login(a).status, 200);
  // Resetting does not sign out the devices that are signed in.
  EXPECT_EQ(call("GET", "/v1/users/me", {}, a.access).status, 200);

  // The session is valid and just the password given is wrong, so the status is 403. A 401 is what
  // requests with a missing, expired or revoked token get.
  const Reply notCurrent = call("POST", "/v1/auth/password/change",
                                {{"current_password", "password1"}, {"new_password", "password3"}}, a.access);
  EXPECT_EQ(notCurrent.status, 403);
  EXPECT_EQ(notCurrent.code(), "PASSWORD_INCORRECT");
  // The refused field is called new_password here, while registering and resetting report
  // password, so a form has to look for the name that belongs to its route.
  EXPECT_EQ(
      call("POST", "/v1/auth/password/change", {{"current_password", "password2"}, {"new_password", "short"}}, a.access)
          .details()
          .value("fields")
          .toObject()
          .contains("new_password"),
      true);
  ASSERT_EQ(call("POST", "/v1/auth/password/change", {{"current_password", "password2"}, {"new_password", "password3"}},
                 a.access)
                .status,
            200);
  a.password = "password3";
  EXPECT_EQ(login(a).status, 200);
}

TEST_F(ServiceTest, WrongPasswordsBlockForAWhile) {
  const Account a = signUp("a@example.com", "aaa");
  // The guess is a copy, so the original account keeps the right password for the login that meets
  // the block.
  Account guess = a;
  guess.password = "password9";
  // All five wrong attempts get the ordinary answer. The block shows from the sixth login on, and
  // it holds even though that one has the right password.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(login(guess).code(), "INVALID_PASSWORD");
  const Reply blocked = login(a);
  EXPECT_EQ(blocked.status, 429);
  EXPECT_EQ(blocked.code(), "LOGIN_BLOCKED");
  EXPECT_EQ(blocked.details().value("retry_after_seconds").toInt(), 300);
  // Five minutes are the 300 seconds just reported, so the block ends exactly when the wait does.
  clock.advance(Minutes(5));
  EXPECT_EQ(login(a).status, 200);

  // Wrong current passwords in the change form lead to a block with its own code,
  // PASSWORD_BLOCKED. The request after the loop gives the right password and is refused all the
  // same.
  for (int i = 0; i < 5; ++i) {
    call("POST", "/v1/auth/password/change", {{"current_password", "password9"}, {"new_password", "password3"}},
         a.access);
  }
  const Reply changeBlocked = call("POST", "/v1/auth/password/change",
                                   {{"current_password", "password1"}, {"new_password", "password3"}}, a.access);
  EXPECT_EQ(changeBlocked.code(), "PASSWORD_BLOCKED");
  EXPECT_GT(changeBlocked.details().value("retry_after_seconds").toInt(), 0);
}

TEST_F(ServiceTest, OneAccountCannotTouchAnothersDevices) {
  const Account a = signUp("a@example.com", "aaa");
  const Account b = signUp("b@example.com", "bbb");
  // The device exists but belongs to someone else, and the answer is the one for something that
  // does not exist. The next request checks that it is still signed in.
  EXPECT_EQ(call("DELETE", QStringLiteral("/v1/devices/%1").arg(a.deviceId), {}, b.access).code(), "NOT_FOUND");
  EXPECT_EQ(call("GET", "/v1/users/me", {}, a.access).status, 200);
  const QJsonArray mine = call("GET", "/v1/devices/me", {}, b.access).body.value("devices").toArray();
  ASSERT_EQ(mine.size(), 1);
  EXPECT_EQ(mine[0].toObject().value("id").toInteger(), b.deviceId);
  // Device ids are what senders seal to, so anyone signed in may list them.
  const QJsonArray theirs = call("GET", "/v1/devices/" + a.userId, {}, b.access).body.value("devices").toArray();
  ASSERT_EQ(theirs.size(), 1);
  // The entries for another user carry their id as device_id, while the list of the own devices
  // calls it id.
  EXPECT_EQ(theirs[0].toObject().value("device_id").toInteger(), a.deviceId);
}

TEST_F(ServiceTest, ACallPushTokenIsKeptPerDeviceUntilDeletedOrTheDeviceSignsOut) {
  const Account phone = signUp("a@example.com", "aaa");
  const Account laptop = loginAs(phone);
  EXPECT_EQ(call("PUT", "/v1/devices/voip-push-token", {{"token", "tok-phone"}}, phone.access).status, 200);
  EXPECT_EQ(call("PUT", "/v1/devices/voip-push-token", {{"token", "tok-laptop"}}, laptop.access).status, 200);
  // The empty token is refused and must not overwrite the stored one: the laptop is expected to
  // have "tok-laptop" further down.
  EXPECT_EQ(call("PUT", "/v1/devices/voip-push-token", {{"token", ""}}, laptop.access).code(), "VALIDATION_FAILED");
  EXPECT_EQ(service->voipPushTokenOf(phone.deviceId), "tok-phone");

  // The fixed segment is no device id; deleting twice is fine; the other device keeps its token.
  EXPECT_EQ(call("DELETE", "/v1/devices/voip-push-token", {}, phone.access).status, 200);
  EXPECT_EQ(call("DELETE", "/v1/devices/voip-push-token", {}, phone.access).status, 200);
  EXPECT_EQ(service->voipPushTokenOf(phone.deviceId), std::nullopt);
  EXPECT_EQ(service->voipPushTokenOf(laptop.deviceId), "tok-laptop");
  EXPECT_EQ(call("DELETE", "/v1/devices/voip-push-token").status, 401);

  // Signing the laptop out has to drop its push token as well, although nothing deleted the token
  // itself.
  EXPECT_EQ(call("DELETE", "/v1/devices/" + QString::number(laptop.deviceId), {}, laptop.access).status, 200);
  EXPECT_EQ(service->voipPushTokenOf(laptop.deviceId), std::nullopt);
}

TEST_F(ServiceTest, TestControlsRaiseTheRefusalsTheAppMaps) {
  const Account a = signUp("a@example.com", "aaa");
  // A suspension takes effect on tokens already handed out and on new logins. It does not end the
  // sessions: once it is lifted, the same token works again.
  service->suspendAccount(a.userId, "spam");
  const Reply suspended = call("GET", "/v1/users/me", {}, a.access);
  EXPECT_EQ(suspended.status, 403);
  EXPECT_EQ(suspended.code(), "ACCOUNT_SUSPENDED");
  EXPECT_EQ(suspended.details().value("reason").toString(), "spam");
  EXPECT_TRUE(QDateTime::fromString(suspended.details().value("suspended_at").toString(), Qt::ISODateWithMs).isValid());
  EXPECT_EQ(login(a).code(), "ACCOUNT_SUSPENDED");
  service->liftSuspension(a.userId);
  EXPECT_EQ(call("GET", "/v1/users/me", {}, a.access).status, 200);

  service->requireAppVersion("1.2.0", "https://example.com/update");
  // This call names no app version and is refused. The one below with "1.2.0", exactly the
  // minimum, is let through, so the minimum itself is still allowed.
  const Reply old = call("GET", "/v1/app/update", {}, a.access);
  EXPECT_EQ(old.status, 426);
  EXPECT_EQ(old.code(), "APP_TOO_OLD");
  EXPECT_EQ(old.details().value("minimum_app_version").toString(), "1.2.0");
  EXPECT_EQ(old.details().value("update_url").toString(), "https://example.com/update");
  EXPECT_EQ(call("GET", "/v1/users/me", {}, a.access, {}, "1.2.0").status, 200);
  // Empty values take the requirement away. Without this the calls below, which name no version
  // either, could be refused with 426 before the throttle is reached.
  service->requireAppVersion({}, {});

  // A throttle applies to one method and path. The key count is held back with the given 42
  // seconds while the user route still answers.
  service->throttle("GET", "/v1/keys/count", 42);
  const Reply throttled = call("GET", "/v1/keys/count", {}, a.access);
  EXPECT_EQ(throttled.status, 429);
  EXPECT_EQ(throttled.details().value("retry_after_seconds").toInt(), 42);
  EXPECT_EQ(call("GET", "/v1/users/me", {}, a.access).status, 200);
  service->clearThrottles();
  EXPECT_EQ(call("GET", "/v1/keys/count", {}, a.access).status, 200);
}

TEST_F(ServiceTest, ADataFileKeepsAccountsAcrossRestarts) {
  ravok::test::TempDir dir;
  options.dataFile = dir.filePath("service.db");
  startService();
  const Account a = signUp("a@example.com", "aaa");
  // The first service is destroyed before the next one opens the same file, so whatever the second
  // one knows must have come from there.
  service.reset();
  startService();
  // The access token from before the restart still works, so the file has to keep sessions as well
  // as accounts. The clock stands still in between, so the token has not run out.
  EXPECT_EQ(call("GET", "/v1/users/me", {}, a.access).status, 200);
  EXPECT_EQ(login(a).status, 200);
}

// A TLS setting that makes no server identity stops the start; it never leaves a plain service.
TEST_F(ServiceTest, TlsFilesThatMakeNoIdentityStopTheStart) {
  ravok::test::TempDir dir;
  ASSERT_TRUE(ravok::test::TestPki::instance().server().writeTo(dir.path(), "server"));
  QFile junk(dir.filePath("junk.pem"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly) && junk.write("junk") == 4);
  // Closing writes out the buffered bytes, so the service reads the four bytes and not an empty
  // file.
  junk.close();
  // The rows break one part at a time: a certificate file that is missing, one without a
  // certificate, a key file without a key, and a certificate with no key file named. The error
  // text tells which check stopped the start.
  const struct {
    QString certificate;
    QString key;
    const char* error;
  } cases[] = {
      {dir.filePath("missing.pem"), dir.filePath("server.key"), "cannot read"},
      {dir.filePath("junk.pem"), dir.filePath("server.key"), "holds no PEM certificate"},
      {dir.filePath("server.pem"), dir.filePath("junk.pem"), "holds no EC or RSA private key"},
      {dir.filePath("server.pem"), {}, "cannot read"},
  };
  for (const auto& c : cases) {
    options.tlsCertificateFile = c.certificate;
    options.tlsKeyFile = c.key;
    // A service of its own is built for each row from the changed options, so a failed start
    // leaves nothing behind for the next row.
    DevService refused(options, clock);
    EXPECT_FALSE(refused.start()) << c.error;
    EXPECT_FALSE(refused.isRunning());
    EXPECT_TRUE(refused.error().contains(c.error)) << refused.error().toStdString();
  }
}

}  // namespace
}  // namespace ravok::devservice::test
