/*
 * Runs the session token store against a fake secure store that records changes, can hold calls
 * back and can fail chosen ones. Tests await the asynchronous calls, then check the raw keys in
 * the fake or the values read back. Much of it turns on the session generation, a counter that a
 * new session and a sign-out both raise and a token refresh leaves alone. A refresh hands back the
 * number it started with and is refused once the counter has moved on. The last test covers the
 * separate wrapper that reads and writes secrets by key.
 */
#include "core/storage/token_storage.h"

#include <gtest/gtest.h>

#include "core/storage/keychain_secrets.h"
#include "core/storage/secure_storage_queue.h"
#include "support/fake_secure_store.h"
#include "support/task_helpers.h"

// Readable QString values in failure messages.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace ravok::storage {
namespace {

using test::FakeSecureStore;
namespace keys = session_keys;

const QString kBase = QStringLiteral("https://api.example.test");

class TokenStorageTest : public ::testing::Test {
 protected:
  FakeSecureStore store_;
  // Built from store_, so it has to be declared after it: members are constructed in declaration
  // order. gtest makes a new fixture for each test, which is why the generation starts at 0 every
  // time.
  TokenStorage tokens_{store_, kBase};
};

TEST_F(TokenStorageTest, NewSessionWritesEveryValueAndRaisesTheGeneration) {
  EXPECT_EQ(tokens_.sessionGeneration(), 0);
  // Passing a user id and a device id makes this a new session, so the generation goes from 0 to
  // 1. The two-argument call further down only replaces the tokens.
  test::await(tokens_.saveTokens(QStringLiteral("acc"), QStringLiteral("ref"), QStringLiteral("u1"), 42));
  EXPECT_EQ(tokens_.sessionGeneration(), 1);
  // The comparison is by order as well as content: the tokens come first and the device id last.
  EXPECT_EQ(store_.changes(), (QStringList{"write:auth_access_token", "write:auth_refresh_token",
                                           "write:auth_api_base_url", "write:auth_user_id", "write:auth_device_id"}));
  EXPECT_EQ(store_.value(keys::apiBaseUrl), kBase);
  // The store holds text, so the number 42 is written as "42" and getDeviceId parses it back.
  EXPECT_EQ(store_.value(keys::deviceId), QStringLiteral("42"));
  EXPECT_EQ(test::await(tokens_.getAccessToken()), QStringLiteral("acc"));
  EXPECT_EQ(test::await(tokens_.getRefreshToken()), QStringLiteral("ref"));
  EXPECT_EQ(test::await(tokens_.getUserId()), QStringLiteral("u1"));
  EXPECT_EQ(test::await(tokens_.getDeviceId()), 42);

  // A refresh keeps the session.
  test::await(tokens_.saveTokens(QStringLiteral("acc2"), QStringLiteral("ref2")));
  EXPECT_EQ(tokens_.sessionGeneration(), 1);
  EXPECT_EQ(store_.value(keys::userId), QStringLiteral("u1"));
}

TEST_F(TokenStorageTest, GenerationChangesBeforeTheFirstStoreCall) {
  // With the store held no write can finish, so the counts seen below must come from the calls
  // themselves. A refresh started earlier can then notice the change without waiting for the
  // store.
  store_.hold();
  auto save = tokens_.saveTokens(QStringLiteral("a"), QStringLiteral("r"), QStringLiteral("u"), 1);
  EXPECT_EQ(tokens_.sessionGeneration(), 1);
  auto clear = tokens_.clearTokens();
  EXPECT_EQ(tokens_.sessionGeneration(), 2);
  // Both tasks wait on held store calls, so the release has to come before the awaits.
  store_.release();
  test::await(std::move(save));
  test::await(std::move(clear));
}

TEST_F(TokenStorageTest, RefreshOfAnOldGenerationIsRefusedAfterClear) {
  test::await(tokens_.saveTokens(QStringLiteral("a"), QStringLiteral("r"), QStringLiteral("u"), 1));
  test::await(tokens_.saveProfile(QStringLiteral("name")));
  test::await(tokens_.saveOwnerMarker(QStringLiteral("me@example.test"), QStringLiteral("u")));
  test::await(tokens_.setPendingInviteToken(QStringLiteral("ABCDEFG")));
  // This is 1, after a single new session. The sign-out raises it to 2, so a refresh that still
  // carries 1 is out of date.
  const int generation = tokens_.sessionGeneration();

  test::await(tokens_.clearTokens());
  // False tells the caller nothing was saved; the loop below proves it by finding the token keys
  // still absent.
  EXPECT_FALSE(test::await(tokens_.saveRefreshedTokens(QStringLiteral("a2"), QStringLiteral("r2"), generation)));
  for (const QString& key :
       {keys::accessToken, keys::refreshToken, keys::apiBaseUrl, keys::userId, keys::deviceId, keys::username}) {
    EXPECT_FALSE(store_.contains(key)) << key.toStdString();
  }
  // What outlives a sign-out.
  EXPECT_TRUE(store_.contains(keys::ownerMarker));
  EXPECT_TRUE(store_.contains(keys::pendingInviteToken));

  // The current generation saves, without changing it.
  EXPECT_TRUE(test::await(
      tokens_.saveRefreshedTokens(QStringLiteral("a3"), QStringLiteral("r3"), tokens_.sessionGeneration())));
  // The one step comes from the sign-out; the accepted refresh adds none.
  EXPECT_EQ(tokens_.sessionGeneration(), generation + 1);
  EXPECT_EQ(store_.value(keys::accessToken), QStringLiteral("a3"));
}

TEST(TokenStorageQueued, SignOutDuringARefreshSaveLeavesNoToken) {
  // The refresh passed its generation check just before the sign-out: its writes were queued
  // first, so the sign-out's deletes come after every one of them.
  auto inner = std::make_shared<FakeSecureStore>();
  SecureStorageQueue queue(inner);
  TokenStorage tokens(queue, kBase);
  inner->hold();
  // The generation is read and passed before the sign-out, so the check compares 0 with 0 and the
  // save goes ahead.
  auto refresh = tokens.saveRefreshedTokens(QStringLiteral("a"), QStringLiteral("r"), tokens.sessionGeneration());
  auto clear = tokens.clearTokens();
  inner->release();
  EXPECT_TRUE(test::await(std::move(refresh)));
  test::await(std::move(clear));
  // If a delete could overtake a queued write, a token would be left here after the sign-out.
  EXPECT_TRUE(inner->entries().empty());
}

TEST_F(TokenStorageTest, FailedStoreCallReachesTheCaller) {
  // The operation is ignored, so both writing and reading the refresh token fail, while the access
  // token key still works.
  store_.failWhen([](FakeSecureStore::Op, const QString& key) { return key == keys::refreshToken; });
  EXPECT_THROW(test::await(tokens_.saveTokens(QStringLiteral("a"), QStringLiteral("r"))), SecureStoreError);
  EXPECT_THROW(test::await(tokens_.getRefreshToken()), SecureStoreError);
}

TEST_F(TokenStorageTest, ProfileIsTrimmedAndLowerCase) {
  test::await(tokens_.saveProfile(QStringLiteral("  Ada.Lovelace ")));
  EXPECT_EQ(test::await(tokens_.getUsername()), QStringLiteral("ada.lovelace"));
  // Nothing is left after trimming, so the stored name is deleted instead of being replaced by an
  // empty one.
  test::await(tokens_.saveProfile(QStringLiteral("   ")));
  EXPECT_FALSE(store_.contains(keys::username));
  // Puts a name back first, so that the nullopt save has something to delete.
  test::await(tokens_.saveProfile(QStringLiteral("x")));
  test::await(tokens_.saveProfile(std::nullopt));
  EXPECT_FALSE(store_.contains(keys::username));
}

TEST_F(TokenStorageTest, DeviceIdReadsOnlyDecimalIntegers) {
  // 9007199254740993 is 2^53 + 1, which a double cannot hold; parsing through one would give
  // ...992. "0x10" has to be refused, not read as 16.
  const std::vector<std::pair<QString, std::optional<qint64>>> cases = {
      {QStringLiteral("17"), 17},
      {QStringLiteral("9007199254740993"), 9007199254740993LL},
      {QStringLiteral("abc"), std::nullopt},
      {QStringLiteral("1.5"), std::nullopt},
      {QStringLiteral(""), std::nullopt},
      {QStringLiteral("0x10"), std::nullopt}};
  for (const auto& [stored, expected] : cases) {
    store_.set(keys::deviceId, stored);
    EXPECT_EQ(test::await(tokens_.getDeviceId()), expected) << stored.toStdString();
  }
  // A missing key reads the same as text that is no number.
  store_.erase(keys::deviceId);
  EXPECT_EQ(test::await(tokens_.getDeviceId()), std::nullopt);
}

TEST_F(TokenStorageTest, OwnerMarkerFormAndReading) {
  // The quotation mark inside the user id checks that the JSON is escaped on writing and unescaped
  // on reading.
  test::await(tokens_.saveOwnerMarker(QStringLiteral("me@example.test"), QStringLiteral("u\"1")));
  EXPECT_EQ(store_.value(keys::ownerMarker), QStringLiteral(R"({"user_id":"u\"1","email":"me@example.test"})"));
  EXPECT_EQ(test::await(tokens_.getOwnerEmail()), QStringLiteral("me@example.test"));
  const auto marker = test::await(tokens_.getOwnerMarker());
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->userId, QStringLiteral("u\"1"));

  // Numbers and booleans are taken as their text, 42 as "42" and true as "true", and field order
  // is free. A missing field, a null, an array or text that is not JSON gives no marker at all.
  const std::vector<std::pair<QString, std::optional<OwnerMarker>>> cases = {
      {R"({"user_id":42,"email":"a@b"})", OwnerMarker{"42", "a@b"}},
      {R"({"email":"a@b","user_id":"u"})", OwnerMarker{"u", "a@b"}},
      {R"({"user_id":"u","email":true})", OwnerMarker{"u", "true"}},
      // A number no 64-bit integer holds keeps its number form.
      {R"({"user_id":1e300,"email":"a@b"})", OwnerMarker{"1e+300", "a@b"}},
      {R"({"user_id":"u"})", std::nullopt},
      {R"({"user_id":null,"email":"a@b"})", std::nullopt},
      {R"(["u","a@b"])", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [stored, expected] : cases) {
    store_.set(keys::ownerMarker, stored);
    EXPECT_EQ(test::await(tokens_.getOwnerMarker()), expected) << stored.toStdString();
  }
  test::await(tokens_.clearOwnerMarker());
  EXPECT_EQ(test::await(tokens_.getOwnerEmail()), std::nullopt);
}

TEST_F(TokenStorageTest, PendingLinksAndPushTokenWriteOrDelete) {
  test::await(tokens_.setPendingInviteToken(QStringLiteral("ABC1234")));
  test::await(tokens_.setPendingAddLink(QStringLiteral("helperbot")));
  EXPECT_EQ(test::await(tokens_.getPendingInviteToken()), QStringLiteral("ABC1234"));
  EXPECT_EQ(test::await(tokens_.getPendingAddLink()), QStringLiteral("helperbot"));
  // An empty string deletes the key just as nullopt does on the next line.
  test::await(tokens_.setPendingInviteToken(QString()));
  test::await(tokens_.setPendingAddLink(std::nullopt));
  EXPECT_FALSE(store_.contains(keys::pendingInviteToken));
  EXPECT_FALSE(store_.contains(keys::pendingAddLink));

  test::await(tokens_.saveVoipPushToken(QStringLiteral("push")));
  EXPECT_EQ(test::await(tokens_.getVoipPushToken()), QStringLiteral("push"));
  test::await(tokens_.clearVoipPushToken());
  EXPECT_FALSE(store_.contains(keys::voipPushToken));
}

TEST(KeychainSecrets, ReadsAndWritesByKey) {
  FakeSecureStore store;
  KeychainSecrets secrets(store);
  EXPECT_EQ(test::await(secrets.read(secret_keys::nextWeeklyPrekeyId)), std::nullopt);
  test::await(secrets.write(secret_keys::nextWeeklyPrekeyId, QStringLiteral("2")));
  // Reads the fake by the literal key name, so renaming the key fails here; a value stored under
  // the old name would no longer be found.
  EXPECT_EQ(store.value(QStringLiteral("next_weekly_prekey_id")), QStringLiteral("2"));
}

}  // namespace
}  // namespace ravok::storage
