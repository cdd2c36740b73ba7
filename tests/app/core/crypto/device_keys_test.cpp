// Device identity, prekeys and their counters, the top-up, key pins and the push key, over an
// SQLite database and an in-memory secure store.

#include <gtest/gtest.h>

#include "core/crypto/building_blocks.h"
#include "core/crypto/device_key_manager.h"
#include "core/crypto/key_pins.h"
#include "core/crypto/prekey_top_up.h"
#include "core/crypto/push_key.h"
#include "crypto_fakes.h"
#include "core/storage/keychain_secrets.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/task_helpers.h"

namespace ravok::crypto {
namespace {

using ravok::test::await;
namespace keys = storage::secret_keys;

class DeviceKeysTest : public ::testing::Test {
 protected:
  test::FakeCryptoDatabase db;
  ravok::test::FakeSecureStore secrets;
  ravok::test::FakeClock clock;
  DeviceKeyManager keys{db, secrets, clock};
};

TEST_F(DeviceKeysTest, IdentityIsStoredAndDerivedAgain) {
  EXPECT_THROW(await(keys.identity()), NoIdentityKey);
  db.run("INSERT INTO weekly_prekeys VALUES ('classic', 1, x'00', x'00', x'00', 1, NULL)");
  db.run("INSERT INTO one_time_prekeys VALUES ('classic', 1, x'00', x'00', NULL)");
  db.run("INSERT INTO skipped_message_keys (base_key, scope_id) VALUES (x'01', NULL), (NULL, 'scope')");
  db.run("INSERT INTO ratchet_sessions DEFAULT VALUES");
  db.run("INSERT INTO sender_key_handed_to DEFAULT VALUES");
  db.run("INSERT INTO sender_keys (signing_private_key) VALUES (x'01'), (NULL)");
  secrets.set(keys::nextOneTimePrekeyId, "501");
  secrets.clearCalls();

  const IdentityKey made = await(keys.makeIdentity());
  EXPECT_NO_THROW(checkIdentity(made));
  EXPECT_EQ(await(keys.identity()), made) << "the public identity is derived afresh, deterministically";
  EXPECT_EQ(secrets.changes(), (QStringList{"write:" + keys::identitySigningKey, "write:" + keys::identityAgreementKey}));
  EXPECT_EQ(QByteArray::fromBase64(secrets.value(keys::identitySigningKey)->toLatin1()).size(), 32);
  for (const char* table : {"weekly_prekeys", "one_time_prekeys", "ratchet_sessions", "sender_key_handed_to"}) {
    EXPECT_EQ(db.count(table), 0) << table;
  }
  EXPECT_EQ(db.count("skipped_message_keys"), 1) << "only kept keys of pairwise sessions go";
  EXPECT_EQ(db.count("sender_keys"), 1) << "only this device's own sender keys go";
  EXPECT_EQ(*secrets.value(keys::nextOneTimePrekeyId), "501") << "ids keep rising across identities";

  secrets.erase(keys::identityAgreementKey);
  EXPECT_THROW(await(keys.identity()), NoIdentityKey);
}

TEST_F(DeviceKeysTest, OneTimeBatchesAndTheirCounters) {
  await(keys.makeIdentity());
  const QList<Prekey> classic = await(keys.makeOneTimePrekeys());
  ASSERT_EQ(classic.size(), 100);
  EXPECT_EQ(classic.first().id, 1u);
  EXPECT_EQ(classic.last().id, 100u);
  EXPECT_FALSE(classic.first().signature.has_value());
  EXPECT_EQ(*secrets.value(keys::nextOneTimePrekeyId), "101");
  const IdentityKey identity = await(keys.identity());
  const QList<Prekey> pq = await(keys.makePqOneTimePrekeys());
  ASSERT_EQ(pq.size(), 100);
  for (const Prekey& prekey : {classic[7], classic[99]}) EXPECT_NO_THROW(checkPrekey(identity.signingKey, PrekeySlot::oneTimePrekey, prekey));
  for (const Prekey& prekey : {pq[0], pq[99]}) EXPECT_NO_THROW(checkPrekey(identity.signingKey, PrekeySlot::pqOneTimePrekey, prekey));
  EXPECT_EQ(db.rows("SELECT COUNT(*) FROM one_time_prekeys WHERE kind = 'post_quantum' AND signature IS NOT NULL")
                .first().first().toLongLong(), 100);

  // The stored private half belongs to the published public half.
  auto stored = std::optional<StoredPrekey>();
  auto lookup = [&](PrekeyKind kind, quint32 id) -> QCoro::Task<void> {
    co_await db.transaction([&](SqlStatements& sql) { stored = DeviceKeyManager::findOneTimePrekey(sql, kind, id); });
  };
  await(lookup(PrekeyKind::classic, 8));
  ASSERT_TRUE(stored);
  EXPECT_EQ(encodeKey(KeyKind::x25519, x25519PublicKey(stored->privateKey)), classic[7].publicKey);
  await(lookup(PrekeyKind::postQuantum, 100));
  ASSERT_TRUE(stored);
  EXPECT_EQ(encodeKey(KeyKind::mlkem768, mlkem768EncapsulationKey(stored->privateKey)), pq[99].publicKey);

  // Consumed by a first message.
  auto consume = [&]() -> QCoro::Task<void> {
    co_await db.transaction([](SqlStatements& sql) { DeviceKeyManager::deleteOneTimePrekeys(sql, 8, std::nullopt); });
  };
  await(consume());
  await(lookup(PrekeyKind::classic, 8));
  EXPECT_FALSE(stored);
  await(lookup(PrekeyKind::postQuantum, 8));
  EXPECT_TRUE(stored) << "the post-quantum key of the same id stays";
}

TEST_F(DeviceKeysTest, CounterLimits) {
  await(keys.makeIdentity());
  secrets.set(keys::nextOneTimePrekeyId, QString::number(4294967296ull - 99));
  try {
    await(keys.makeOneTimePrekeys());
    ADD_FAILURE() << "a batch past 2^32 - 1 was made";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), "prekey ids would pass 2^32 - 1");
  }
  EXPECT_EQ(*secrets.value(keys::nextOneTimePrekeyId), QString::number(4294967296ull - 99)) << "counter untouched";
  EXPECT_EQ(db.count("one_time_prekeys"), 0);

  secrets.set(keys::nextOneTimePrekeyId, QString::number(4294967296ull - 100));
  const QList<Prekey> last = await(keys.makeOneTimePrekeys());
  EXPECT_EQ(last.last().id, 4294967295u);
  EXPECT_EQ(*secrets.value(keys::nextOneTimePrekeyId), "4294967296");

  secrets.set(keys::nextPqOneTimePrekeyId, "12a");
  EXPECT_THROW(await(keys.makePqOneTimePrekeys()), FormatError);
}

TEST_F(DeviceKeysTest, WeeklyPairLifecycle) {
  EXPECT_THROW(await(keys.weeklyPrekeysToPublish()), NoIdentityKey);
  const IdentityKey identity = await(keys.makeIdentity());
  const std::optional<WeeklyPair> first = await(keys.weeklyPrekeysToPublish());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->classic.id, 1u);
  EXPECT_EQ(first->postQuantum.id, 1u);
  EXPECT_NO_THROW(checkPrekey(identity.signingKey, PrekeySlot::weeklyPrekey, first->classic));
  EXPECT_NO_THROW(checkPrekey(identity.signingKey, PrekeySlot::pqWeeklyPrekey, first->postQuantum));
  EXPECT_EQ(*secrets.value(keys::weeklyPrekeyCreatedMs), QString::number(clock.nowMs()));

  // Not accepted (the upload failed): offered again unchanged, however old.
  clock.advance(Millis(30LL * 24 * 3600 * 1000));
  EXPECT_EQ(await(keys.weeklyPrekeysToPublish()), first);

  await(keys.weeklyPrekeysAccepted(*first));
  const qint64 created = clock.nowMs();
  secrets.set(keys::weeklyPrekeyCreatedMs, QString::number(created));
  clock.setNow(created + DeviceKeyManager::weekMs - 3600 * 1000);  // 6 days 23 hours
  EXPECT_FALSE(await(keys.weeklyPrekeysToPublish()));
  clock.setNow(created + DeviceKeyManager::weekMs);
  const std::optional<WeeklyPair> second = await(keys.weeklyPrekeysToPublish());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->classic.id, 2u);

  await(keys.weeklyPrekeysAccepted(*second));
  const QList<SqlRow> rows = db.rows("SELECT kind, id, accepted, replaced_at FROM weekly_prekeys ORDER BY id, kind");
  ASSERT_EQ(rows.size(), 4);
  for (int i : {0, 1}) {
    EXPECT_EQ(rows[i][1].toLongLong(), 1);
    EXPECT_EQ(rows[i][3].toLongLong(), clock.nowMs()) << "the older pair is replaced";
  }
  for (int i : {2, 3}) {
    EXPECT_EQ(rows[i][2].toLongLong(), 1);
    EXPECT_TRUE(rows[i][3].isNull());
  }
  // Replaced rows still answer lookups until the sweep.
  std::optional<StoredPrekey> old;
  auto lookup = [&]() -> QCoro::Task<void> {
    co_await db.transaction([&](SqlStatements& sql) { old = DeviceKeyManager::findWeeklyPrekey(sql, PrekeyKind::classic, 1); });
  };
  await(lookup());
  EXPECT_TRUE(old);

  // A missing or unreadable creation time counts as none: a new pair is due.
  secrets.set(keys::weeklyPrekeyCreatedMs, "soon");
  EXPECT_TRUE(await(keys.weeklyPrekeysToPublish()));
}

TEST_F(DeviceKeysTest, SerialisedOperationsRunInCallOrderAndSurviveFailures) {
  test::SlowSecureStore slow(secrets);
  DeviceKeyManager slowKeys(db, slow, clock);
  await(slowKeys.makeIdentity());
  secrets.set(keys::nextPqOneTimePrekeyId, "x");
  auto failing = slowKeys.makePqOneTimePrekeys();
  auto batch = slowKeys.makeOneTimePrekeys();
  auto erase = slowKeys.erase();
  auto identity = slowKeys.makeIdentity();
  EXPECT_THROW(await(std::move(failing)), FormatError);
  EXPECT_EQ(await(std::move(batch)).size(), 100) << "a failure does not block the next operation";
  await(std::move(erase));
  await(std::move(identity));
  EXPECT_EQ(db.count("one_time_prekeys"), 0) << "erase ran after the batch";
  EXPECT_TRUE(secrets.contains(keys::identitySigningKey)) << "the new identity came after erase";
  EXPECT_FALSE(secrets.contains(keys::nextOneTimePrekeyId));
}

TEST_F(DeviceKeysTest, EraseRemovesKeysAndPushKeyButNotSessions) {
  await(keys.makeIdentity());
  PushKey push(secrets);
  await(push.publicHalf());
  await(keys.weeklyPrekeysToPublish());
  await(keys.makeOneTimePrekeys());
  db.run("INSERT INTO ratchet_sessions DEFAULT VALUES");
  await(keys.erase());
  EXPECT_TRUE(secrets.entries().empty());
  QStringList removals = secrets.changes().filter("delete:");
  EXPECT_EQ(removals, (QStringList{"delete:" + keys::identitySigningKey, "delete:" + keys::identityAgreementKey,
                                   "delete:" + keys::nextOneTimePrekeyId, "delete:" + keys::nextPqOneTimePrekeyId,
                                   "delete:" + keys::nextWeeklyPrekeyId, "delete:" + keys::weeklyPrekeyCreatedMs,
                                   "delete:" + keys::pushKeyPrivate, "delete:" + keys::pushKeyPublic}));
  EXPECT_EQ(db.count("weekly_prekeys") + db.count("one_time_prekeys"), 0);
  EXPECT_EQ(db.count("ratchet_sessions"), 1) << "the caller wipes the other tables";
}

class TopUpTest : public DeviceKeysTest {
 protected:
  test::FakePrekeyApi api;
  PreKeyTopUp topUp{api, keys};
};

TEST_F(TopUpTest, NoIdentityPublishesNothing) {
  EXPECT_FALSE(await(topUp.topUpIfNeeded()));
  EXPECT_EQ(api.countCalls, 0);
  EXPECT_TRUE(api.uploads.isEmpty());
}

TEST_F(TopUpTest, UploadsWhatIsLowInOneRequest) {
  await(keys.makeIdentity());
  const std::optional<WeeklyPair> pair = await(keys.weeklyPrekeysToPublish());
  await(keys.weeklyPrekeysAccepted(*pair));
  api.counts = {19, 20};
  EXPECT_TRUE(await(topUp.topUpIfNeeded()));
  ASSERT_EQ(api.uploads.size(), 1);
  EXPECT_EQ(api.uploads[0].classic.size(), 100);
  EXPECT_TRUE(api.uploads[0].pq.isEmpty());
  EXPECT_FALSE(api.uploads[0].weekly);

  api.counts = {20, 20};
  EXPECT_FALSE(await(topUp.topUpIfNeeded())) << "nothing due";
  EXPECT_EQ(api.uploads.size(), 1);
}

TEST_F(TopUpTest, PublishesAndAcceptsTheWeeklyPair) {
  await(keys.makeIdentity());
  api.counts = {0, 0};
  EXPECT_TRUE(await(topUp.topUpIfNeeded()));
  ASSERT_EQ(api.uploads.size(), 1);
  EXPECT_EQ(api.uploads[0].classic.size(), 100);
  EXPECT_EQ(api.uploads[0].pq.size(), 100);
  ASSERT_TRUE(api.uploads[0].weekly);
  EXPECT_EQ(db.rows("SELECT COUNT(*) FROM weekly_prekeys WHERE accepted = 1").first().first().toLongLong(), 2);
}

TEST_F(TopUpTest, PairAlreadyPublishedIsAcceptedAndListsSentAgain) {
  await(keys.makeIdentity());
  api.counts = {5, 50};
  api.uploadErrors = {"PREKEY_ID_IN_USE"};
  EXPECT_TRUE(await(topUp.topUpIfNeeded()));
  ASSERT_EQ(api.uploads.size(), 2);
  EXPECT_TRUE(api.uploads[0].weekly);
  EXPECT_FALSE(api.uploads[1].weekly);
  EXPECT_EQ(api.uploads[1].classic, api.uploads[0].classic);
  EXPECT_EQ(db.rows("SELECT COUNT(*) FROM weekly_prekeys WHERE accepted = 1").first().first().toLongLong(), 2);
}

TEST_F(TopUpTest, OtherFailuresReportFalseAndKeepTheRows) {
  await(keys.makeIdentity());
  api.counts = {0, 100};
  api.uploadErrors = {"INTERNAL"};
  EXPECT_FALSE(await(topUp.topUpIfNeeded()));
  EXPECT_EQ(db.count("one_time_prekeys"), 100);
  EXPECT_EQ(db.rows("SELECT COUNT(*) FROM weekly_prekeys WHERE accepted = 0").first().first().toLongLong(), 2);
  api.countsError = "UNAVAILABLE";
  EXPECT_FALSE(await(topUp.topUpIfNeeded()));
  // The unaccepted pair is offered again on the next run, with the same id.
  api.countsError.reset();
  EXPECT_TRUE(await(topUp.topUpIfNeeded()));
  EXPECT_EQ(api.uploads.last().weekly->classic.id, 1u);
}

TEST_F(TopUpTest, ConcurrentRequestsJoinTheRunningOne) {
  await(keys.makeIdentity());
  api.counts = {0, 0};
  api.slow = true;
  auto first = topUp.topUpIfNeeded();
  auto second = topUp.topUpIfNeeded();
  EXPECT_TRUE(await(std::move(first)));
  EXPECT_FALSE(await(std::move(second)));
  EXPECT_EQ(api.uploads.size(), 1);
}

TEST_F(DeviceKeysTest, KeyPinsKeepTheFirstIdentityPerKind) {
  KeyPins devicePins(db, KeyPins::deviceKind);
  KeyPins botPins(db, KeyPins::botKind);
  auto identity = [] {
    const QByteArray seed = randomBytes(32);
    return IdentityKey{encodeKey(KeyKind::ed25519, ed25519PublicKey(seed)),
                       encodeKey(KeyKind::x25519, x25519PublicKey(randomBytes(32))), randomBytes(64)};
  };
  const IdentityKey first = identity();
  await(devicePins.check("user", 1, first));
  await(devicePins.pinOnFirstSight("user", 1, first));
  await(devicePins.check("user", 1, first));
  IdentityKey newAgreement = first;
  newAgreement.agreementKey = identity().agreementKey;
  newAgreement.signature = randomBytes(64);
  for (const IdentityKey& other : {newAgreement, identity()}) {
    try {
      await(devicePins.check("user", 1, other));
      ADD_FAILURE() << "another identity passed the pin";
    } catch (const StrictCheckRefused& refused) {
      EXPECT_EQ(refused.reason(), "pin");
    }
  }
  EXPECT_NO_THROW(await(devicePins.check("user", 2, newAgreement))) << "another device";
  EXPECT_NO_THROW(await(botPins.check("user", 1, newAgreement))) << "another kind";
  await(devicePins.pinOnFirstSight("user", 1, newAgreement));
  EXPECT_NO_THROW(await(devicePins.check("user", 1, first))) << "the first pin stays";
  EXPECT_EQ(db.count("key_pins"), 1);
}

TEST_F(DeviceKeysTest, PushKey) {
  PushKey push(secrets);
  EXPECT_FALSE(await(push.open(randomBytes(80)))) << "no pair yet";
  secrets.clearCalls();
  {
    test::SlowSecureStore slow(secrets);
    PushKey slowPush(slow);
    auto a = slowPush.publicHalf();
    auto b = slowPush.publicHalf();
    const QString first = await(std::move(a));
    EXPECT_EQ(await(std::move(b)), first) << "concurrent first calls make one pair";
  }
  const QString publicText = await(push.publicHalf());
  EXPECT_EQ(secrets.changes(), (QStringList{"write:" + keys::pushKeyPrivate, "write:" + keys::pushKeyPublic}));
  EXPECT_EQ(await(push.publicHalf()), publicText);
  EXPECT_EQ(secrets.changes().size(), 2);

  const QByteArray publicKey = QByteArray::fromBase64(publicText.toLatin1());
  EXPECT_EQ(await(push.open(sealedBoxSeal("new message", publicKey))), QByteArray("new message"));
  EXPECT_FALSE(await(push.open(randomBytes(47)))) << "shorter than the seal overhead";
  EXPECT_FALSE(await(push.open(sealedBoxSeal("x", x25519PublicKey(randomBytes(32))))));
  secrets.set(keys::pushKeyPrivate, "%%%");
  EXPECT_FALSE(await(push.open(sealedBoxSeal("x", publicKey)))) << "damaged entry";
  secrets.set(keys::pushKeyPrivate, QString::fromLatin1(randomBytes(31).toBase64()));
  EXPECT_FALSE(await(push.open(sealedBoxSeal("x", publicKey)))) << "wrong size";

  secrets.erase(keys::pushKeyPrivate);
  EXPECT_NE(await(push.publicHalf()), publicText) << "half a pair is replaced";
  secrets.failAll();
  EXPECT_THROW(await(push.publicHalf()), storage::SecureStoreError);
}

}  // namespace
}  // namespace ravok::crypto
