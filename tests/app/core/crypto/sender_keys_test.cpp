// Sender keys between devices with their own databases: locking with hand-outs sealed pairwise,
// opening with held and handed-out keys, skipped numbers, limits, renewal and re-addressing.

#include <gtest/gtest.h>

#include "app/service_sync_sources.h"
#include "core/keys/sender_key_manager.h"
#include "core/sync/message_scope.h"
#include "session_fixture.h"

namespace ravok::crypto {
namespace {

using ravok::test::await;
using test::Device;

// Exercises group message keys from the sender's side through to each receiver. Alice's manager
// locks a message once for all targets and adds a pairwise sealed hand-out for devices that do not
// have the key yet; the test carries bytes and hand-out to another member, which opens them with
// its own database. Device lists come from a fake that records who was asked, so caching can be
// observed. As the manager belongs to Alice, deliveries name her first device as the sender unless
// a test changes that. Refused messages are checked by reason and, in places, by comparing
// database snapshots.
class FakeDeviceLists final : public DeviceLists {
 public:
  QCoro::Task<QList<qint64>> listDevices(QString userId) override {
    asked << userId;
    co_return QList<qint64>(devices[userId]);
  }
  std::map<QString, QList<qint64>> devices;
  QStringList asked;
};

const QString groupId = QStringLiteral("9a9a9a9a-5a0e-4d3c-9a57-000000000001");
const QString otherGroupId = QStringLiteral("9a9a9a9a-5a0e-4d3c-9a57-000000000002");

// A device with its pairwise facade and sender keys, which learn the kind of a scope from the
// device's own store as the app wires them; both groups are stored.
struct Member {
  // The initializers build on one another, from the device's database up to the sender keys, so
  // the order of the members further down must stay as it is.
  Member(QString userId, qint64 deviceId, ravok::test::FakeClock& clock, test::FakeBundles& bundles)
      : device(userId, deviceId, clock),
        resolver(device.db),
        scopes(resolver),
        chat(device.db, bundles, device.sessions, sightings),
        keys(device.db, device.signedIn, scopes, chat, device.random, clock) {
    // Publishing the bundle is what lets another member start the pairwise session that a hand-out
    // travels on.
    bundles.bundles[{userId, deviceId}] = device.bundle();
    for (const QString& group : {groupId, otherGroupId}) storeScope(group, MessageScopeKind::group);
  }
  SealTarget target() const { return {device.deviceId, device.userId}; }

  // The scope as this device stores it: a group conversation, a secret channel or nothing.
  void storeScope(const QString& id, std::optional<MessageScopeKind> kind) {
    // Both tables are cleared first, so that a change of kind never leaves the id stored as two
    // kinds at once. Without a kind nothing is inserted and the scope becomes unknown to this
    // device.
    auto body = [id, kind](storage::Connection& c) {
      c.execute("DELETE FROM conversations WHERE id = ?", id);
      c.execute("DELETE FROM server_channels WHERE id = ?", id);
      if (kind == MessageScopeKind::group) {
        c.execute("INSERT INTO conversations (id, participant_id, conv_type) VALUES (?, 'x', 'group')", id);
      } else if (kind == MessageScopeKind::secret) {
        c.execute("INSERT INTO server_channels (id, server_id, kind, name, position) VALUES (?, 's', 'secret', 'n', 0)",
                  id);
      }
    };
    await(device.db.transaction(std::move(body)));
  }

  Device device;
  test::FakeSightings sightings;
  sync::MessageScopeResolver resolver;
  app::ResolverScopeKinds scopes;
  ChatCrypto chat;
  SenderKeyCrypto keys;
};

class SenderKeysTest : public ::testing::Test {
 protected:
  // The ids match the members below; a device missing here would not be found when targets are
  // built.
  SenderKeysTest() {
    lists.devices[test::aliceId] = {1};
    lists.devices[test::bobId] = {7};
    lists.devices[test::carolId] = {3};
  }

  SenderKeyManager::LockedSend send(const QByteArray& payload, QList<SealTarget> targets,
                                    const QString& scope = groupId) {
    // The callback gets the locked message together with the database connection; here it just
    // passes it through as the result.
    auto then = [](storage::Connection&, SenderKeyManager::LockedSend locked) { return locked; };
    return await(manager.lockForSend<SenderKeyManager::LockedSend>(MessageScopeKind::group, scope, payload,
                                                                   std::move(targets), then));
  }
  // The pairwise hand-out of one target, as the relay delivers it.
  static std::optional<QByteArray> handOutFor(const SenderKeyManager::LockedSend& sent, const Member& to) {
    // Empty when the target is missing and also when it is listed without a hand-out because it
    // already has the key.
    for (const WsSenderKeyTarget& target : sent.targets) {
      if (target.userId == to.device.userId && target.deviceId == to.device.deviceId && target.keyHandOut) {
        return QByteArray::fromBase64(target.keyHandOut->toLatin1());
      }
    }
    return std::nullopt;
  }
  ScopeDelivery delivery(const QString& scope = groupId) {
    return ScopeDelivery{MessageScopeKind::group, scope, test::aliceId, 1, 12};
  }
  QByteArray open(Member& at, const QByteArray& message, std::optional<QByteArray> handOut = std::nullopt,
                  const QString& scope = groupId) {
    // Every call uses a new message id, so a refusal as a repeat comes from the message number and
    // not from the id.
    return await(at.keys.open(delivery(scope), message, "m" + QString::number(++messageIds), handOut));
  }
  QString refusalOf(Member& at, const QByteArray& message, std::optional<QByteArray> handOut = std::nullopt,
                    std::optional<ScopeDelivery> as = std::nullopt) {
    return test::failureOf(
        at.keys.open(as.value_or(delivery()), message, "m" + QString::number(++messageIds), handOut));
  }

  ravok::test::FakeClock clock{1'700'000'000'000};
  test::FakeBundles bundles;
  FakeDeviceLists lists;
  Member alice{test::aliceId, 1, clock, bundles};
  Member bob{test::bobId, 7, clock, bundles};
  Member carol{test::carolId, 3, clock, bundles};
  SenderKeyManager manager{alice.device.signedIn, alice.keys, alice.chat, lists, clock};
  int messageIds = 0;
};

TEST_F(SenderKeysTest, HandOutsGoOnceAndEveryTargetOpens) {
  const auto first = send("one", {bob.target(), carol.target()});
  ASSERT_EQ(first.message[0], char(12));
  ASSERT_EQ(first.keyHandOut.size(), 103);
  ASSERT_TRUE(handOutFor(first, bob) && handOutFor(first, carol));
  EXPECT_EQ(open(bob, first.message, handOutFor(first, bob)), "one");
  EXPECT_EQ(open(carol, first.message, handOutFor(first, carol)), "one");
  EXPECT_EQ(bob.sightings.seen, (QList<SealTarget>{alice.target()}));

  const auto second = send("two", {bob.target(), carol.target()});
  // Both devices are still listed as targets, but without a hand-out, since the first message
  // already brought them the key.
  EXPECT_EQ(second.targets, (QList<WsSenderKeyTarget>{{test::bobId, 7, {}}, {test::carolId, 3, {}}}));
  EXPECT_EQ(SenderKeyCrypto::senderKeyIdOf(second.message), SenderKeyCrypto::senderKeyIdOf(first.message));
  EXPECT_EQ(open(bob, second.message), "two");
  EXPECT_EQ(refusalOf(bob, second.message), "repeat");

  // A held key ignores a hand-out that comes along.
  const auto third = send("three", {bob.target(), carol.target()});
  // The bytes are not even a valid hand-out, so opening succeeds only if they are never looked at.
  EXPECT_EQ(open(bob, third.message, QByteArray("not a hand-out")), "three");
}

TEST_F(SenderKeysTest, SkippedNumbersAreKeptThenRefusedAsRepeats) {
  std::vector<QByteArray> sent;
  // Numbers 0 to 2 go to Carol alone, so Bob has no key for them.
  for (int i = 0; i < 3; ++i) sent.push_back(send("c", {carol.target()}).message);
  const auto third = send("3", {carol.target(), bob.target()});
  ASSERT_TRUE(handOutFor(third, bob)) << "bob joins at number 3";
  sent.push_back(third.message);
  for (int i = 4; i < 7; ++i) sent.push_back(send(QByteArray::number(i), {carol.target(), bob.target()}).message);

  EXPECT_EQ(open(bob, sent[3], handOutFor(third, bob)), "3");
  // Going from 3 straight to 6 keeps the keys of 4 and 5 and leaves the chain at 7.
  EXPECT_EQ(open(bob, sent[6]), "6");
  EXPECT_EQ(bob.device.count("skipped_message_keys", "scope_id IS NOT NULL"), 2);
  EXPECT_EQ(bob.device.count("sender_keys", "message_number = 7"), 1);
  EXPECT_EQ(open(bob, sent[5]), "5");
  EXPECT_EQ(open(bob, sent[4]), "4");
  EXPECT_EQ(bob.device.count("skipped_message_keys", "scope_id IS NOT NULL"), 0);
  const QString before = bob.device.snapshot();
  EXPECT_EQ(refusalOf(bob, sent[5]), "repeat");
  // Bob's copy of the key starts at number 3 and cannot be turned back, so an earlier message
  // counts as a repeat although he never opened it.
  EXPECT_EQ(refusalOf(bob, sent[2]), "repeat") << "before the handed-out number";
  EXPECT_EQ(bob.device.snapshot(), before);
}

TEST_F(SenderKeysTest, MessageNumbersStopAtNineHundredNinetyNine) {
  // Creates the key row that the next statement moves forward; sending a thousand messages would
  // reach the same state slowly.
  send("zero", {carol.target()});
  await(alice.device.db.run([](storage::Connection& c) {
    c.execute("UPDATE sender_keys SET message_number = 999 WHERE signing_private_key IS NOT NULL");
  }));
  const auto last = send("last", {carol.target(), bob.target()});
  EXPECT_EQ(open(bob, last.message, handOutFor(last, bob)), "last");
  QByteArray beyond = last.message;
  // The number is stored in bytes 54 to 57, highest byte first. 999 is 03 E7 in hex, so changing
  // the last byte to E8 makes it 1000.
  beyond[57] = char(0xE8);  // 1000
  EXPECT_EQ(refusalOf(bob, beyond), "message-number");

  const SenderIds self = await(alice.keys.senderIds());
  // Calls the lock directly, without the manager that would renew the key first, to show that the
  // key itself refuses to go beyond its last number.
  auto lockAtLimit = [&](storage::Connection& c) {
    alice.keys.lock(c, self, MessageScopeKind::group, groupId, "x", false, {});
  };
  try {
    await(alice.device.db.transaction(lockAtLimit));
    ADD_FAILURE() << "locked beyond the last number";
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), "this sender key can lock no further message");
  }
  // Through the manager the used-up key is replaced: the new one has another id, starts at number
  // 0 and has to be handed out again, also to devices that held the old one.
  const auto renewed = send("renewed", {carol.target(), bob.target()});
  EXPECT_NE(SenderKeyCrypto::senderKeyIdOf(renewed.message), SenderKeyCrypto::senderKeyIdOf(last.message));
  EXPECT_EQ(renewed.message.mid(54, 4), QByteArray::fromHex("00000000"));
  EXPECT_TRUE(handOutFor(renewed, bob) && handOutFor(renewed, carol));
  EXPECT_EQ(open(bob, renewed.message, handOutFor(renewed, bob)), "renewed");
  EXPECT_EQ(bob.device.count("sender_keys", "replaced_at IS NOT NULL"), 1) << "the old key stays for late messages";
}

TEST_F(SenderKeysTest, RenewalTriggers) {
  struct Case {
    const char* name;
    std::function<void()> trigger;
    QList<SealTarget> targets;
  };
  const std::vector<Case> cases{
      {"marked", [&] { await(manager.mustRenew(groupId)); }, {bob.target(), carol.target()}},
      {"a device it went to leaves the targets", [] {}, {bob.target()}},
      {"seven days", [&] { clock.advance(Millis(SenderKeyCrypto::keyLifetimeMs)); }, {bob.target()}},
      {"a device of a user is gone", [&] { await(manager.mustRenewForDevicesGone(test::bobId, {8})); }, {bob.target()}},
  };
  for (const Case& c : cases) {
    // Two sends to the same targets come first in each round. The second must reuse the key, so
    // that the change seen later is not just a new key for every message.
    const QByteArray before = SenderKeyCrypto::senderKeyIdOf(send("x", {bob.target(), carol.target()}).message);
    const auto unchanged = send("y", {bob.target(), carol.target()});
    EXPECT_EQ(SenderKeyCrypto::senderKeyIdOf(unchanged.message), before) << c.name;
    c.trigger();
    const auto after = send("z", c.targets);
    EXPECT_NE(SenderKeyCrypto::senderKeyIdOf(after.message), before) << c.name;
    // No device has seen the new key, so a target without a hand-out could not open the message.
    for (const WsSenderKeyTarget& target : after.targets) EXPECT_TRUE(target.keyHandOut) << c.name;
  }
  EXPECT_EQ(alice.device.count("sender_keys"), 1) << "a renewed own key is deleted at once";
}

TEST_F(SenderKeysTest, HandOutsForAnotherScopeOrNumberAreRefused) {
  const auto other = send("other", {bob.target()}, otherGroupId);
  // The same sender has a separate key for each group, and Bob gets both hand-outs without having
  // opened either.
  const auto mine = send("mine", {bob.target()});
  const QString before = bob.device.snapshot();
  EXPECT_EQ(refusalOf(bob, mine.message, handOutFor(other, bob)), "hand-out-scope");
  EXPECT_EQ(refusalOf(bob, mine.message), "no-key");
  bob.storeScope(groupId, std::nullopt);
  EXPECT_EQ(refusalOf(bob, mine.message, handOutFor(mine, bob)), "hand-out-scope") << "a scope the store lacks";
  bob.storeScope(groupId, MessageScopeKind::secret);
  EXPECT_EQ(refusalOf(bob, mine.message, handOutFor(mine, bob)), "hand-out-scope") << "a scope of another kind";
  // The group is put back before the snapshots are compared, so a difference could come only from
  // the refused messages.
  bob.storeScope(groupId, MessageScopeKind::group);
  EXPECT_EQ(bob.device.snapshot(), before) << "nothing of a refused message is stored, not even the pairwise step";

  const auto next = send("next", {bob.target()});
  // Both belong to the same key, but the hand-out was made for number 0 and this message is number
  // 1, so the two do not fit together.
  EXPECT_EQ(refusalOf(bob, next.message, handOutFor(mine, bob)), "hand-out-mismatch");
  QByteArray garbled = *handOutFor(mine, bob);
  // One flipped bit makes the pairwise layer fail; its reason comes back wrapped, which tells a
  // bad hand-out from a bad group message.
  garbled[garbled.size() - 1] = char(garbled[garbled.size() - 1] ^ 1);
  EXPECT_EQ(refusalOf(bob, mine.message, garbled), "KeyHandOutRefused(aead)");
  // The original hand-out still opens after all these refusals, which shows that no attempt moved
  // the pairwise session forward.
  EXPECT_EQ(open(bob, mine.message, handOutFor(mine, bob)), "mine");
}

TEST_F(SenderKeysTest, HeaderChecksAndTheSignatureLabel) {
  const auto sent = send("signed", {bob.target()});
  const std::optional<QByteArray> handOut = handOutFor(sent, bob);
  ScopeDelivery direct = delivery();
  // Direct conversations do not use sender keys, so this message type is turned away before its
  // contents matter.
  direct.scopeKind = MessageScopeKind::direct;
  EXPECT_EQ(refusalOf(bob, sent.message, handOut, direct), "door");
  EXPECT_EQ(refusalOf(bob, sent.message.left(138), handOut), "length");
  // The message names its own scope, so delivering it under another group is noticed even with a
  // good hand-out.
  EXPECT_EQ(refusalOf(bob, sent.message, handOut, delivery(otherGroupId)), "scope");
  ScopeDelivery otherSender = delivery();
  otherSender.senderDeviceId = 2;
  EXPECT_EQ(refusalOf(bob, sent.message, handOut, otherSender), "sender");

  // The same body signed without the label.
  const QByteArray seed = await(alice.device.db.run([](storage::Connection& c) {
    // Alice has sent to one group only, so the first row is the key that signed the message above.
    return *c.selectFirst("SELECT signing_private_key FROM sender_keys",
                          [](const storage::Row& r) { return r.value<QByteArray>(0); });
  }));
  // The last 64 bytes are the Ed25519 signature; the rest is what gets signed again.
  const QByteArray body = sent.message.left(sent.message.size() - 64);
  // The right key signs the right bytes here, so the refusal shows that the label is part of what
  // a valid signature covers.
  EXPECT_EQ(refusalOf(bob, body + ed25519Sign(seed, body), handOut), "signature");
  EXPECT_EQ(open(bob, sent.message, handOut), "signed");
}

TEST_F(SenderKeysTest, TargetsAndTheDeviceCache) {
  lists.devices[test::aliceId] = {1, 2};
  lists.devices[test::bobId] = {7, 8};
  const QList<SealTarget> group = await(manager.buildGroupSendTargets({test::bobId, test::carolId, test::aliceId}));
  // Targets follow the order of the users passed in. Alice's device 1 is left out because it is
  // the one sending, while her device 2 must get a copy.
  EXPECT_EQ(group, (QList<SealTarget>{{7, test::bobId}, {8, test::bobId}, {3, test::carolId}, {2, test::aliceId}}));
  EXPECT_EQ(await(manager.buildDirectSendTargets(test::carolId)),
            (QList<SealTarget>{{3, test::carolId}, {2, test::aliceId}}));

  lists.asked.clear();
  clock.advance(Millis(59'000));
  await(manager.hasNoDevices(test::bobId));
  EXPECT_TRUE(lists.asked.isEmpty()) << "59 seconds old: from the cache";
  // This brings the age to exactly 60 seconds, which already counts as too old, so the list is
  // fetched once more.
  clock.advance(Millis(1'000));
  await(manager.hasNoDevices(test::bobId));
  EXPECT_EQ(lists.asked, QStringList{test::bobId});

  // A peer whose cached list is empty is asked once more before the send fails.
  const QString dave = QStringLiteral("0b1e7c4e-5a0e-4d3c-9a57-00000000da7e");
  lists.devices[dave] = {};
  EXPECT_TRUE(await(manager.hasNoDevices(dave)));
  // The cache still holds the empty list at this point and the clock has not moved, so finding
  // device 5 proves the extra fetch.
  lists.devices[dave] = {5};
  EXPECT_EQ(await(manager.buildDirectSendTargets(dave)).first(), (SealTarget{5, dave}));
  lists.devices[dave] = {};
  // Without this the cached device 5 would still be used and the send would not fail.
  manager.invalidateDeviceCacheForUser(dave);
  EXPECT_THROW(await(manager.buildDirectSendTargets(dave)), NoActiveDevice);
}

TEST_F(SenderKeysTest, ReAddressingHandsTheKeyToNewDevicesOnly) {
  // Constructed now so that its bundle is published before the manager needs to seal a hand-out
  // for device 8.
  Member bobLaptop{test::bobId, 8, clock, bundles};
  lists.devices[test::bobId] = {7};
  const auto sent = send("hello", {bob.target(), carol.target()});
  // Device 7 gives way to 8 after the message was locked, so the first set of targets no longer
  // fits.
  lists.devices[test::bobId] = {8};
  auto then = [](storage::Connection&, QList<WsSenderKeyTarget> targets) { return targets; };

  lists.asked.clear();
  // A user who is not among the recipients must never be handed the key, whatever devices are
  // reported for them.
  const RelayDevices stranger{{QStringLiteral("0b1e7c4e-5a0e-4d3c-9a57-000000000bad"), {1}}};
  EXPECT_THROW(await(manager.reAddress<QList<WsSenderKeyTarget>>(sent.keyHandOut, {test::bobId, test::carolId},
                                                                 sent.message, stranger, groupId, sent.targets, then)),
               StateError);
  EXPECT_TRUE(lists.asked.isEmpty()) << "refused before any device list is fetched";

  // The message is not locked again. The hand-out kept from the first send is sealed for device 8,
  // device 7 drops out and the other targets are carried over.
  const QList<WsSenderKeyTarget> targets = await(manager.reAddress<QList<WsSenderKeyTarget>>(
      sent.keyHandOut, {test::bobId, test::carolId}, sent.message, {{test::bobId, {8}}}, groupId, sent.targets, then));
  ASSERT_EQ(targets.size(), 2);
  EXPECT_EQ(targets[0], sent.targets[1]) << "carol's target is untouched";
  EXPECT_EQ(targets[1].deviceId, 8);
  ASSERT_TRUE(targets[1].keyHandOut);
  EXPECT_EQ(open(bobLaptop, sent.message, QByteArray::fromBase64(targets[1].keyHandOut->toLatin1())), "hello")
      << "the same message bytes open with the stored hand-out";
  // The new device is recorded as having the key, so later sends need not hand it out again.
  EXPECT_EQ(alice.device.count("sender_key_handed_to", "device_id = 8"), 1);
}

}  // namespace
}  // namespace ravok::crypto
