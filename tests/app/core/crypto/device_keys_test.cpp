// Device identity, prekeys and their counters, the top-up, key pins and the push key, over the
// app's database in a temporary folder and an in-memory secure store.

#include <gtest/gtest.h>

#include "core/crypto/building_blocks.h"
#include "core/keys/device_key_manager.h"
#include "core/keys/key_pins.h"
#include "core/keys/prekey_top_up.h"
#include "core/keys/push_key.h"
#include "core/storage/keychain_secrets.h"
#include "crypto_fakes.h"
#include "support/database_fixture.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/task_helpers.h"

namespace ravok::crypto {
namespace {

using ravok::test::await;
namespace keys = storage::secret_keys;

// Runs device key management, key pins and the push key against a real database, with the secure
// store and the clock replaced by fakes. The manager, the store and the database are shared within
// a test: the tests call the manager, then read tables by SQL and secrets directly to see what was
// left behind. Prekey rows live in the database, while identity secrets, id counters and the
// weekly creation time live in the store, so many checks compare both sides. Tests also plant
// values in the store to force limits and damage. The top-up tests build on the same fixture and
// add a scripted key API.
class DeviceKeysTest : public storage::test::DatabaseTest {
 protected:
  void exec(const QString& sql) {
    await(db.run([sql](storage::Connection& c) { c.executeScript(sql); }));
  }
  qint64 count(const QString& table, const QString& where = "1") {
    return storage::test::scalar(db, "SELECT COUNT(*) FROM " + table + " WHERE " + where);
  }
  // Integer columns of every result row.
  std::vector<std::vector<std::optional<qint64>>> integers(const QString& sql) {
    // A NULL column becomes an empty optional, so a test can tell "not set" from 0.
    return await(db.run([sql](storage::Connection& c) {
      return c.select(sql, [](const storage::Row& row) {
        std::vector<std::optional<qint64>> values;
        for (int i = 0; i < row.columnCount(); ++i) values.push_back(row.value<std::optional<qint64>>(i));
        return values;
      });
    }));
  }
  // Runs the body inside one database transaction and hands back its result. The static prekey
  // lookups and deletions of the manager take a connection instead of opening their own, so they
  // are called through here.
  template <typename F>
  auto inTransaction(F body) {
    return await(db.transaction(std::move(body)));
  }

  // Declaration order matters: members are initialised from top to bottom, and the manager below
  // is built from this reference and the store.
  storage::AppDatabase& db = database();
  ravok::test::FakeSecureStore secrets;
  DeviceKeyManager keys{db, secrets, clock};
};

TEST_F(DeviceKeysTest, IdentityIsStoredAndDerivedAgain) {
  // With an empty store the read throws instead of making an identity on demand.
  EXPECT_THROW(await(keys.identity()), NoIdentityKey);
  // Leftovers of an earlier identity, planted so that makeIdentity has something to clear. Two
  // tables get a pair of rows of which one must survive: a skipped key with a sender key id ('s')
  // in place of the session columns, and the sender key of 'peer' beside that of 'me'.
  exec(
      "INSERT INTO weekly_prekeys VALUES ('classic', 1, x'00', x'00', x'00', 1, NULL);"
      "INSERT INTO one_time_prekeys VALUES ('classic', 1, x'00', x'00', NULL);"
      "INSERT INTO skipped_message_keys VALUES ('u', 1, x'01', x'02', NULL, NULL, 1, x'03', 0),"
      " ('u', 1, NULL, NULL, 's', x'04', 1, x'03', 0);"
      "INSERT INTO ratchet_sessions VALUES ('u', 1, x'01', 1, x'02', x'03', x'04', NULL, NULL, 0, NULL, 0, 0, x'05', "
      "NULL, 0);"
      "INSERT INTO sender_key_handed_to VALUES ('s', x'01', 'u', 1);"
      "INSERT INTO sender_keys VALUES ('s', 'me', 1, x'01', x'02', 0, x'03', x'04', 0, 0, NULL),"
      " ('s', 'peer', 2, x'01', x'02', 0, x'03', NULL, 0, 0, NULL);");
  // A counter well past its start shows whether a new identity resets it. Clearing the call log
  // afterwards keeps this setup out of the list of writes checked below.
  secrets.set(keys::nextOneTimePrekeyId, "501");
  secrets.clearCalls();

  const IdentityKey made = await(keys.makeIdentity());
  EXPECT_NO_THROW(checkIdentity(made));
  EXPECT_EQ(await(keys.identity()), made) << "the public identity is derived afresh, deterministically";
  // The whole change log is compared, so this also proves that making an identity writes no
  // counter and that reading it back writes nothing.
  EXPECT_EQ(secrets.changes(),
            (QStringList{"write:" + keys::identitySigningKey, "write:" + keys::identityAgreementKey}));
  // The store holds text, so the secret is kept as base64 of its 32 raw bytes.
  EXPECT_EQ(QByteArray::fromBase64(secrets.value(keys::identitySigningKey)->toLatin1()).size(), 32);
  for (const char* table : {"weekly_prekeys", "one_time_prekeys", "ratchet_sessions", "sender_key_handed_to"}) {
    EXPECT_EQ(count(table), 0) << table;
  }
  EXPECT_EQ(count("skipped_message_keys"), 1) << "only kept keys of pairwise sessions go";
  EXPECT_EQ(count("sender_keys"), 1) << "only this device's own sender keys go";
  EXPECT_EQ(*secrets.value(keys::nextOneTimePrekeyId), "501") << "ids keep rising across identities";

  // One missing half is enough to count as having no identity, even though the signing key is
  // still there.
  secrets.erase(keys::identityAgreementKey);
  EXPECT_THROW(await(keys.identity()), NoIdentityKey);
}

// The public identity is kept between reads, but only for as long as the stored keys are the ones
// it came from: keys replaced behind the manager's back (another manager, a restored store) give
// theirs.
TEST_F(DeviceKeysTest, IdentityFollowsTheStoredKeys) {
  const IdentityKey first = await(keys.makeIdentity());
  EXPECT_EQ(await(keys.identity()), first);
  // A manager built on the spot has nothing kept from earlier reads, so its answer depends on the
  // stored keys alone and serves as the reference value.
  const auto storedIdentityOfFreshManager = [this] {
    DeviceKeyManager fresh{db, secrets, clock};
    return await(fresh.identity());
  };
  // Each half is replaced alone, because a check of only one of them would miss a change to the
  // other. The signature covers both public keys, so either replacement also calls for a new
  // signature, which checkIdentity confirms.
  for (const QString& replaced : {keys::identityAgreementKey, keys::identitySigningKey}) {
    const IdentityKey before = await(keys.identity());
    // Written straight to the store, so the manager gets no notice of the change and has to find
    // it on its next read.
    secrets.set(replaced, secretToBase64(randomSecret(32)));
    const IdentityKey after = await(keys.identity());
    EXPECT_NE(after, before) << qPrintable(replaced);
    EXPECT_EQ(after, storedIdentityOfFreshManager()) << qPrintable(replaced);
    EXPECT_NO_THROW(checkIdentity(after));
  }
  // The manager's own replacement must also displace the identity it kept from the loop above.
  const IdentityKey remade = await(keys.makeIdentity());
  EXPECT_EQ(await(keys.identity()), remade);
  EXPECT_EQ(remade, storedIdentityOfFreshManager());
}

TEST_F(DeviceKeysTest, OneTimeBatchesAndTheirCounters) {
  await(keys.makeIdentity());
  // With no counter stored, ids start at 1. A batch takes 100 ids, here 1 to 100, and the counter
  // then holds the next free id, 101.
  const QList<Prekey> classic = await(keys.makeOneTimePrekeys());
  ASSERT_EQ(classic.size(), 100);
  EXPECT_EQ(classic.first().id, 1u);
  EXPECT_EQ(classic.last().id, 100u);
  EXPECT_FALSE(classic.first().signature.has_value());
  EXPECT_EQ(*secrets.value(keys::nextOneTimePrekeyId), "101");
  const IdentityKey identity = await(keys.identity());
  const QList<Prekey> pq = await(keys.makePqOneTimePrekeys());
  ASSERT_EQ(pq.size(), 100);
  // The position in the list is one less than the id, so classic[7] is the prekey with id 8.
  // Classic one-time prekeys carry no signature and pass without one; the post-quantum ones below
  // are signed and are checked against the identity's signing key.
  for (const Prekey& prekey : {classic[7], classic[99]})
    EXPECT_NO_THROW(checkPrekey(identity.signingKey, PrekeySlot::oneTimePrekey, prekey));
  for (const Prekey& prekey : {pq[0], pq[99]})
    EXPECT_NO_THROW(checkPrekey(identity.signingKey, PrekeySlot::pqOneTimePrekey, prekey));
  EXPECT_EQ(count("one_time_prekeys", "kind = 'post_quantum' AND signature IS NOT NULL"), 100);

  // The stored private half belongs to the published public half.
  auto stored = std::optional<StoredPrekey>();
  // Leaves its result in the shared variable, which becomes empty when no row matches, so each
  // lookup replaces the answer of the one before.
  auto lookup = [&](PrekeyKind kind, quint32 id) {
    stored =
        inTransaction([kind, id](storage::Connection& c) { return DeviceKeyManager::findOneTimePrekey(c, kind, id); });
  };
  lookup(PrekeyKind::classic, 8);
  ASSERT_TRUE(stored);
  // Deriving the public key again from the stored private key and encoding it must give the
  // published bytes; otherwise a peer's first message to this prekey could not be opened.
  EXPECT_EQ(encodeKey(KeyKind::x25519, x25519PublicKey(stored->privateKey)), classic[7].publicKey);
  lookup(PrekeyKind::postQuantum, 100);
  ASSERT_TRUE(stored);
  EXPECT_EQ(encodeKey(KeyKind::mlkem768, mlkem768EncapsulationKey(stored->privateKey)), pq[99].publicKey);

  // Consumed by a first message.
  inTransaction([](storage::Connection& c) { DeviceKeyManager::deleteOneTimePrekeys(c, 8, std::nullopt); });
  // The deletion named classic id 8 and passed no post-quantum id. Both kinds count from 1
  // separately, so id 8 exists twice and only the kind tells the rows apart.
  lookup(PrekeyKind::classic, 8);
  EXPECT_FALSE(stored);
  lookup(PrekeyKind::postQuantum, 8);
  EXPECT_TRUE(stored) << "the post-quantum key of the same id stays";
}

TEST_F(DeviceKeysTest, CounterLimits) {
  await(keys.makeIdentity());
  // The counter is 4294967197, so the 100th id would be 4294967197 + 99 = 4294967296, one more
  // than 32 bits can hold.
  secrets.set(keys::nextOneTimePrekeyId, QString::number(4294967296ull - 99));
  try {
    await(keys.makeOneTimePrekeys());
    ADD_FAILURE() << "a batch past 2^32 - 1 was made";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), "prekey ids would pass 2^32 - 1");
  }
  // The range is checked before anything is stored, so a refused batch leaves neither a moved
  // counter nor some of its rows.
  EXPECT_EQ(*secrets.value(keys::nextOneTimePrekeyId), QString::number(4294967296ull - 99)) << "counter untouched";
  EXPECT_EQ(count("one_time_prekeys"), 0);

  // Stored values whose batch would wrap the 64-bit sum back into range are refused alike.
  for (const char* stored : {"18446744073709551615", "18446744073709551520", "4294967296"}) {
    // In 64-bit arithmetic 18446744073709551615 + 100 wraps to 99 and 18446744073709551520 + 100
    // wraps to 4, both of which look like small valid ids. The last value is the counter as it
    // stands once the id range is used up.
    secrets.set(keys::nextOneTimePrekeyId, stored);
    EXPECT_THROW(await(keys.makeOneTimePrekeys()), StateError) << stored;
    EXPECT_EQ(*secrets.value(keys::nextOneTimePrekeyId), stored) << "counter untouched";
    EXPECT_EQ(count("one_time_prekeys"), 0) << stored;
  }

  // One lower than the refused start: 4294967196 + 99 = 4294967295, the highest 32-bit id. The
  // counter may then hold 4294967296, a value from which no further batch can be made.
  secrets.set(keys::nextOneTimePrekeyId, QString::number(4294967296ull - 100));
  const QList<Prekey> last = await(keys.makeOneTimePrekeys());
  EXPECT_EQ(last.last().id, 4294967295u);
  EXPECT_EQ(*secrets.value(keys::nextOneTimePrekeyId), "4294967296");

  // Text that is not a number is reported as a format error, apart from the range error above, and
  // is not quietly treated as a missing counter.
  secrets.set(keys::nextPqOneTimePrekeyId, "12a");
  EXPECT_THROW(await(keys.makePqOneTimePrekeys()), FormatError);
}

TEST_F(DeviceKeysTest, WeeklyPairLifecycle) {
  // Without an identity there is nothing to sign with, so this throws; an empty result is kept for
  // "nothing due".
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
  // The comparison covers keys, ids and signatures. A pair awaiting acceptance takes precedence
  // over the age rule, so 30 days do not bring out a second pair.
  EXPECT_EQ(await(keys.weeklyPrekeysToPublish()), first);

  await(keys.weeklyPrekeysAccepted(*first));
  const qint64 created = clock.nowMs();
  // The pair was made 30 days ago by the fake clock. Setting its creation time to now gives the
  // two age checks below a known starting point.
  secrets.set(keys::weeklyPrekeyCreatedMs, QString::number(created));
  clock.setNow(created + DeviceKeyManager::weekMs - 3600 * 1000);  // 6 days 23 hours
  EXPECT_FALSE(await(keys.weeklyPrekeysToPublish()));
  // Exactly one week after creation counts as due, so the limit is inclusive; an hour earlier
  // nothing was offered.
  clock.setNow(created + DeviceKeyManager::weekMs);
  const std::optional<WeeklyPair> second = await(keys.weeklyPrekeysToPublish());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->classic.id, 2u);

  await(keys.weeklyPrekeysAccepted(*second));
  // Sorting by id puts the old pair in rows 0 and 1 and the new pair in rows 2 and 3, one row for
  // each kind. The columns are id, accepted and replaced_at.
  const auto rows = integers("SELECT id, accepted, replaced_at FROM weekly_prekeys ORDER BY id, kind");
  ASSERT_EQ(rows.size(), 4u);
  for (int i : {0, 1}) {
    EXPECT_EQ(rows[i][0], 1);
    EXPECT_EQ(rows[i][2], clock.nowMs()) << "the older pair is replaced";
  }
  for (int i : {2, 3}) {
    EXPECT_EQ(rows[i][1], 1);
    EXPECT_FALSE(rows[i][2].has_value());
  }
  // Replaced rows still answer lookups until the sweep.
  EXPECT_TRUE(inTransaction([](storage::Connection& c) {
    return DeviceKeyManager::findWeeklyPrekey(c, PrekeyKind::classic, 1).has_value();
  }));

  // A missing or unreadable creation time counts as none: a new pair is due.
  secrets.set(keys::weeklyPrekeyCreatedMs, "soon");
  EXPECT_TRUE(await(keys.weeklyPrekeysToPublish()));
}

TEST_F(DeviceKeysTest, SerialisedOperationsRunInCallOrderAndSurviveFailures) {
  // The delay in each store call keeps the first operation unfinished while the others are
  // started. With an immediate store they could finish one by one and prove nothing about
  // ordering.
  test::SlowSecureStore slow(secrets);
  DeviceKeyManager slowKeys(db, slow, clock);
  await(slowKeys.makeIdentity());
  // An unreadable counter makes the first operation in the queue fail.
  secrets.set(keys::nextPqOneTimePrekeyId, "x");
  // The four tasks are started here without waiting, and this order of calls is the order in which
  // they must take effect.
  auto failing = slowKeys.makePqOneTimePrekeys();
  auto batch = slowKeys.makeOneTimePrekeys();
  auto erase = slowKeys.erase();
  auto identity = slowKeys.makeIdentity();
  EXPECT_THROW(await(std::move(failing)), FormatError);
  EXPECT_EQ(await(std::move(batch)).size(), 100) << "a failure does not block the next operation";
  await(std::move(erase));
  await(std::move(identity));
  // The end state reveals the order: a batch running after erase would leave 100 rows and a
  // counter, and an erase running after makeIdentity would leave no signing key.
  EXPECT_EQ(count("one_time_prekeys"), 0) << "erase ran after the batch";
  EXPECT_TRUE(secrets.contains(keys::identitySigningKey)) << "the new identity came after erase";
  EXPECT_FALSE(secrets.contains(keys::nextOneTimePrekeyId));
}

TEST_F(DeviceKeysTest, EraseRemovesKeysAndPushKeyButNotSessions) {
  await(keys.makeIdentity());
  PushKey push(secrets);
  // Asking for the public half creates the push key pair, so that erase has push entries to
  // remove.
  await(push.publicHalf());
  await(keys.weeklyPrekeysToPublish());
  await(keys.makeOneTimePrekeys());
  exec(
      "INSERT INTO ratchet_sessions VALUES ('u', 1, x'01', 1, x'02', x'03', x'04', NULL, NULL, 0, NULL, 0, 0, x'05', "
      "NULL, 0)");
  await(keys.erase());
  EXPECT_TRUE(secrets.entries().empty());
  // Keeps only the removals, since the log also holds the writes of the setup.
  QStringList removals = secrets.changes().filter("delete:");
  // The order of removal is fixed too. The identity keys go first, so an erase cut short after
  // them already leaves the device without an identity.
  EXPECT_EQ(removals, (QStringList{"delete:" + keys::identitySigningKey, "delete:" + keys::identityAgreementKey,
                                   "delete:" + keys::nextOneTimePrekeyId, "delete:" + keys::nextPqOneTimePrekeyId,
                                   "delete:" + keys::nextWeeklyPrekeyId, "delete:" + keys::weeklyPrekeyCreatedMs,
                                   "delete:" + keys::pushKeyPrivate, "delete:" + keys::pushKeyPublic}));
  EXPECT_EQ(count("weekly_prekeys") + count("one_time_prekeys"), 0);
  EXPECT_EQ(count("ratchet_sessions"), 1) << "the caller wipes the other tables";
}

// Adds the scripted API and the top-up working on the fixture's manager. The fake reports 100
// prekeys of each kind by default, so a test lowers the counts to make one-time prekeys due.
class TopUpTest : public DeviceKeysTest {
 protected:
  test::FakePrekeyApi api;
  PreKeyTopUp topUp{api, keys};
};

TEST_F(TopUpTest, NoIdentityPublishesNothing) {
  // The identity is looked for before the server is asked anything, hence not even a count
  // request.
  EXPECT_FALSE(await(topUp.topUpIfNeeded()));
  EXPECT_EQ(api.countCalls, 0);
  EXPECT_TRUE(api.uploads.isEmpty());
}

TEST_F(TopUpTest, UploadsWhatIsLowInOneRequest) {
  await(keys.makeIdentity());
  // Publishing and accepting the weekly pair beforehand leaves only the one-time prekeys to decide
  // whether an upload is due.
  const std::optional<WeeklyPair> pair = await(keys.weeklyPrekeysToPublish());
  await(keys.weeklyPrekeysAccepted(*pair));
  // The first number is the classic count, the second the post-quantum one. Fewer than 20 is low,
  // so 19 brings a batch of 100 classic prekeys, while exactly 20 brings none.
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
  // Everything is due at once: both lists and, as no pair was made yet, the weekly pair. They must
  // travel in a single upload.
  api.counts = {0, 0};
  EXPECT_TRUE(await(topUp.topUpIfNeeded()));
  ASSERT_EQ(api.uploads.size(), 1);
  EXPECT_EQ(api.uploads[0].classic.size(), 100);
  EXPECT_EQ(api.uploads[0].pq.size(), 100);
  ASSERT_TRUE(api.uploads[0].weekly);
  // Two rows, because the classic and the post-quantum half of the pair are stored separately.
  EXPECT_EQ(count("weekly_prekeys", "accepted = 1"), 2);
}

TEST_F(TopUpTest, PairAlreadyPublishedIsAcceptedAndListsSentAgain) {
  await(keys.makeIdentity());
  api.counts = {5, 50};
  // The fake uses up one error for each upload, so the first attempt is refused and the second
  // succeeds.
  api.uploadErrors = {"PREKEY_ID_IN_USE"};
  EXPECT_TRUE(await(topUp.topUpIfNeeded()));
  ASSERT_EQ(api.uploads.size(), 2);
  EXPECT_TRUE(api.uploads[0].weekly);
  // This refusal is taken to mean that the server already has the weekly pair, so the pair is
  // marked accepted and left out of the second request.
  EXPECT_FALSE(api.uploads[1].weekly);
  // The same prekeys are sent again. Making a new batch for the retry would use up 100 more ids
  // and leave the first batch unpublished.
  EXPECT_EQ(api.uploads[1].classic, api.uploads[0].classic);
  EXPECT_EQ(count("weekly_prekeys", "accepted = 1"), 2);
}

TEST_F(TopUpTest, OtherFailuresReportFalseAndKeepTheRows) {
  await(keys.makeIdentity());
  api.counts = {0, 100};
  api.uploadErrors = {"INTERNAL"};
  EXPECT_FALSE(await(topUp.topUpIfNeeded()));
  // The batch was stored before the upload, and its private halves stay after the failure: a
  // failed answer does not prove that the server kept nothing.
  EXPECT_EQ(count("one_time_prekeys"), 100);
  EXPECT_EQ(count("weekly_prekeys", "accepted = 0"), 2);
  // A failure while fetching the counts is also reported as false and does not reach the caller as
  // an exception.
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
  // The delayed count keeps the first run unfinished when the second call arrives.
  api.slow = true;
  auto first = topUp.topUpIfNeeded();
  auto second = topUp.topUpIfNeeded();
  EXPECT_TRUE(await(std::move(first)));
  // The joining call reports false even though the run it joined did upload; true goes to the call
  // that started the run.
  EXPECT_FALSE(await(std::move(second)));
  EXPECT_EQ(api.uploads.size(), 1);
}

TEST_F(DeviceKeysTest, KeyPinsKeepTheFirstIdentityPerKind) {
  KeyPins devicePins(db, KeyPins::deviceKind);
  KeyPins botPins(db, KeyPins::botKind);
  // The signature is random bytes, so these identities would fail checkIdentity. Pins compare
  // identities and do not verify them; that has to happen elsewhere.
  auto identity = [] {
    const QByteArray seed = randomBytes(32);
    return IdentityKey{encodeKey(KeyKind::ed25519, ed25519PublicKey(seed)),
                       encodeKey(KeyKind::x25519, x25519PublicKey(randomBytes(32))), randomBytes(64)};
  };
  const IdentityKey first = identity();
  // A device without a pin passes the check, and the check itself stores nothing, as the single
  // row counted at the end shows.
  await(devicePins.check("user", 1, first));
  await(devicePins.pinOnFirstSight("user", 1, first));
  await(devicePins.check("user", 1, first));
  IdentityKey newAgreement = first;
  // The signing key stays the same, so this case would pass if the pin covered that key alone.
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
  // Pinning again for a device that already has a pin neither throws nor replaces it.
  await(devicePins.pinOnFirstSight("user", 1, newAgreement));
  EXPECT_NO_THROW(await(devicePins.check("user", 1, first))) << "the first pin stays";
  EXPECT_EQ(count("key_pins"), 1);
}

TEST_F(DeviceKeysTest, PushKey) {
  PushKey push(secrets);
  // 80 bytes are long enough for a sealed box, so the empty result comes from the missing pair and
  // not from the length.
  EXPECT_FALSE(await(push.open(randomBytes(80)))) << "no pair yet";
  secrets.clearCalls();
  {
    // Both calls start before the delayed store has answered the first. Without joining or
    // queueing, each would find no pair and write its own.
    test::SlowSecureStore slow(secrets);
    PushKey slowPush(slow);
    auto a = slowPush.publicHalf();
    auto b = slowPush.publicHalf();
    const QString first = await(std::move(a));
    EXPECT_EQ(await(std::move(b)), first) << "concurrent first calls make one pair";
  }
  // Another PushKey object on the same store reads the existing pair; the log still shows just the
  // two writes made by the concurrent calls.
  const QString publicText = await(push.publicHalf());
  EXPECT_EQ(secrets.changes(), (QStringList{"write:" + keys::pushKeyPrivate, "write:" + keys::pushKeyPublic}));
  EXPECT_EQ(await(push.publicHalf()), publicText);
  EXPECT_EQ(secrets.changes().size(), 2);

  const QByteArray publicKey = QByteArray::fromBase64(publicText.toLatin1());
  EXPECT_EQ(await(push.open(sealedBoxSeal("new message", publicKey))), QByteArray("new message"));
  EXPECT_FALSE(await(push.open(randomBytes(47)))) << "shorter than the seal overhead";
  // Well formed but sealed to a different public key, so it cannot be opened. This gives an empty
  // result like any other unreadable message, not an exception.
  EXPECT_FALSE(await(push.open(sealedBoxSeal("x", x25519PublicKey(randomBytes(32))))));
  secrets.set(keys::pushKeyPrivate, "%%%");
  EXPECT_FALSE(await(push.open(sealedBoxSeal("x", publicKey)))) << "damaged entry";
  // Valid base64 this time, but one byte short of the 32 a private key needs, so decoding succeeds
  // and the length check has to catch it.
  secrets.set(keys::pushKeyPrivate, QString::fromLatin1(randomBytes(31).toBase64()));
  EXPECT_FALSE(await(push.open(sealedBoxSeal("x", publicKey)))) << "wrong size";

  // The public half is still stored, but it is useless without its private half, so a new pair is
  // made.
  secrets.erase(keys::pushKeyPrivate);
  EXPECT_NE(await(push.publicHalf()), publicText) << "half a pair is replaced";
  // A failing store must surface as an error. Read as "no pair yet", it would lead to replacing a
  // key pair that still exists.
  secrets.failAll();
  EXPECT_THROW(await(push.publicHalf()), storage::SecureStoreError);
}

}  // namespace
}  // namespace ravok::crypto
