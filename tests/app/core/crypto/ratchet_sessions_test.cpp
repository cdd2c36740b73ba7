// Two devices, each with its own database and secure store, open pairwise sessions from published
// bundles and exchange messages through the session store.

#include <gtest/gtest.h>

#include <QSemaphore>

#include <QJsonArray>

#include "core/crypto/first_message.h"
#include "core/storage/file_secure_store.h"
#include "node_reference.h"
#include "session_fixture.h"

namespace ravok::crypto {
namespace {

using ravok::test::await;
using test::Device;

// Drives real pairwise sessions between in-memory devices and checks what the receiving side
// stores, refuses and forgets. A test has one device start a session from the other's bundle,
// seals messages, and opens them in a chosen order. Refusals are compared by reason, and a
// snapshot taken before and after shows that a refused message left no trace in the database. The
// later tests compare the handshake with a separate implementation run in node, and destroy the
// session objects while a read is still waiting. A session has to be started before sealing, and
// the answering side needs one opened message first.
class SessionsTest : public ::testing::Test {
 protected:
  // Alice opens a session to Bob and Bob answers, so both sides have sending chains.
  void converse() {
    alice.startTo(bob, bob.bundle());
    // An ASSERT inside this helper leaves the helper alone; the calling test goes on, so a failure
    // here is followed by others.
    ASSERT_EQ(bob.open(alice, *alice.seal(bob, "hello")), "hello");
    ASSERT_EQ(alice.open(bob, *bob.seal(alice, "hi")), "hi");
  }

  // Declared before the devices because they are constructed with it, and members are built in the
  // order of declaration.
  ravok::test::FakeClock clock{1'700'000'000'000};
  Device alice{test::aliceId, 1, clock};
  Device bob{test::bobId, 7, clock};
};

TEST_F(SessionsTest, SessionFromEveryKindOfBundleCarriesMessagesBothWays) {
  struct Case {
    bool oneTime, pqOneTime;
  };
  for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
    SCOPED_TRACE(testing::Message() << "one-time " << c.oneTime << ", pq one-time " << c.pqOneTime);
    ravok::test::FakeClock clock(1'700'000'000'000);
    Device a(test::aliceId, 1, clock), b(test::bobId, 7, clock);
    a.bundle();
    const KeyBundle bundle = b.bundle({c.oneTime, c.pqOneTime});
    // Counted after the bundle was made and before anything is opened, so a later difference comes
    // from the first message alone.
    const qint64 oneTimeRows = b.count("one_time_prekeys");
    a.startTo(b, bundle);

    const QByteArray first = *a.seal(b, "one");
    const QByteArray second = *a.seal(b, "two");
    // Format byte 10 marks a message that still carries the handshake prefix, 11 one without it.
    ASSERT_EQ(first[0], char(10));
    ASSERT_EQ(second[0], char(10));
    EXPECT_EQ(first.left(FirstMessage::prefixLength), second.left(FirstMessage::prefixLength))
        << "the same prefix until the peer answers";
    // After the prefix come 41 bytes of ratchet header, the payload kind byte with the three
    // letters of the text, and a 16-byte authentication tag.
    EXPECT_EQ(first.size(), FirstMessage::prefixLength + 41 + 4 + 16);
    const FirstMessage read = FirstMessage::read(first);
    EXPECT_EQ(read.oneTimePrekeyId.has_value(), c.oneTime);
    EXPECT_EQ(read.pqOneTime, c.pqOneTime);
    // The bundle offers a weekly post-quantum key as the fallback, so the message must name that
    // one when no one-time key was given out.
    EXPECT_EQ(read.pqPrekeyId, c.pqOneTime ? bundle.pqOneTimePrekey->id : bundle.pqWeeklyPrekey->id);

    EXPECT_EQ(b.open(a, first), "one");
    EXPECT_EQ(b.count("one_time_prekeys"), oneTimeRows - int(c.oneTime) - int(c.pqOneTime))
        << "the one-time prekeys the message used are gone";
    EXPECT_EQ(b.count("opened_first_messages"), 1);
    EXPECT_EQ(b.count("key_pins", "kind = 'device'"), 1);
    const qint64 prekeysAfterFirst = b.count("one_time_prekeys");
    // The second message has the full prefix as well. Running the handshake again for it would
    // fail on the deleted one-time prekeys, so it has to be matched to the session the first one
    // made.
    EXPECT_EQ(b.open(a, second), "two") << "a later message with the prefix opens on the same session";
    EXPECT_EQ(b.count("ratchet_sessions"), 1);
    EXPECT_EQ(b.count("opened_first_messages"), 1);
    EXPECT_EQ(b.count("one_time_prekeys"), prekeysAfterFirst);

    const QByteArray reply = *b.seal(a, "three");
    EXPECT_EQ(reply[0], char(11));
    EXPECT_EQ(a.open(b, reply), "three");
    const QByteArray after = *a.seal(b, "four");
    EXPECT_EQ(after[0], char(11)) << "the prefix goes once the peer's message opened";
    EXPECT_EQ(b.open(a, after), "four");
    // Changing direction with every message makes both sides go through several new sending
    // chains, beyond the first exchange.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(a.open(b, *b.seal(a, "b" + QByteArray::number(i))), "b" + QByteArray::number(i));
      EXPECT_EQ(b.open(a, *a.seal(b, "a" + QByteArray::number(i))), "a" + QByteArray::number(i));
    }
  }
}

TEST_F(SessionsTest, OutOfOrderMessagesAllOpen) {
  converse();
  std::vector<QByteArray> sent;
  for (int i = 0; i < 5; ++i) sent.push_back(*alice.seal(bob, "m" + QByteArray::number(i)));
  // Opening number 4 first steps the chain past 0 to 3, and the keys of those four are kept for
  // when they arrive.
  EXPECT_EQ(bob.open(alice, sent[4]), "m4");
  EXPECT_EQ(bob.count("skipped_message_keys"), 4);
  // Each of these uses up its kept key, which brings the count back to zero.
  for (int i : {0, 3, 1, 2}) EXPECT_EQ(bob.open(alice, sent[std::size_t(i)]), "m" + QByteArray::number(i));
  EXPECT_EQ(bob.count("skipped_message_keys"), 0);
  // Every one of them, a second time.
  for (const QByteArray& bytes : sent) EXPECT_EQ(bob.refusalOf(alice, bytes), "repeat");
}

TEST_F(SessionsTest, GapOfTwoThousandOpensAndOneMoreIsRefusedWithNothingChanged) {
  converse();
  // The messages are numbered 0 to 2001. Opening 2001 first would mean keeping 2001 keys, one over
  // the limit, while opening 2000 keeps exactly 2000.
  const std::vector<QByteArray> sent = alice.sealMany(bob, 2002, "m");
  const QString before = bob.snapshot();
  EXPECT_EQ(bob.refusalOf(alice, sent[2001]), "n-too-far-ahead");
  EXPECT_EQ(bob.snapshot(), before);
  EXPECT_EQ(bob.open(alice, sent[2000]), "m");
  EXPECT_EQ(bob.count("skipped_message_keys"), 2000);
  EXPECT_EQ(bob.open(alice, sent[0]), "m");
  // Number 2001 is now simply the next in the chain, so the same bytes that were refused above
  // open.
  EXPECT_EQ(bob.open(alice, sent[2001]), "m");
}

TEST_F(SessionsTest, KeptKeysOverTheLimitGoOldestFirst) {
  converse();
  // Opening the last of 2001 messages fills the store of kept keys to its limit of 2000.
  const std::vector<QByteArray> first = alice.sealMany(bob, 2001, "a");
  EXPECT_EQ(bob.open(alice, first[2000]), "a");
  ASSERT_EQ(bob.count("skipped_message_keys"), 2000);
  // A new chain five messages in: its five kept keys push the five oldest of the first chain out.
  ASSERT_EQ(alice.open(bob, *bob.seal(alice, "turn")), "turn");
  const std::vector<QByteArray> second = alice.sealMany(bob, 6, "b");
  EXPECT_EQ(bob.open(alice, second[5]), "b");
  EXPECT_EQ(bob.count("skipped_message_keys"), 2000);
  const QString before = bob.snapshot();
  // The reason is left open here; what counts is that messages whose keys were pushed out no
  // longer open.
  for (int i = 0; i < 5; ++i) EXPECT_NE(bob.refusalOf(alice, first[std::size_t(i)]), "no failure") << i;
  EXPECT_EQ(bob.snapshot(), before);
  // The two ends of what remains of the first chain: 5 is the oldest key that survived, 1999 the
  // newest.
  for (const int i : {5, 1999}) EXPECT_EQ(bob.open(alice, first[std::size_t(i)]), "a") << i;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(bob.open(alice, second[std::size_t(i)]), "b") << i;
  // 2000 kept keys, less the two opened from the first chain and the five from the second.
  EXPECT_EQ(bob.count("skipped_message_keys"), 1993);
}

TEST_F(SessionsTest, ReplaysAreRefusedAndChangeNothing) {
  alice.startTo(bob, bob.bundle());
  const QByteArray first = *alice.seal(bob, "hello");
  EXPECT_EQ(bob.open(alice, first), "hello");
  const QByteArray reply = *bob.seal(alice, "hi");
  EXPECT_EQ(alice.open(bob, reply), "hi");

  QString before = alice.snapshot();
  EXPECT_EQ(alice.refusalOf(bob, reply), "repeat");
  EXPECT_EQ(alice.snapshot(), before);

  // The first message again: it finds its session and the ratchet refuses it.
  before = bob.snapshot();
  EXPECT_EQ(bob.refusalOf(alice, first), "repeat");
  EXPECT_EQ(bob.snapshot(), before);

  // Without the session, the replay table still knows it.
  await(bob.db.run([](storage::Connection& c) { c.execute("DELETE FROM ratchet_sessions"); }));
  // Taken after the sessions were deleted, so the comparison shows what the refused message did
  // and not the deletion.
  before = bob.snapshot();
  EXPECT_EQ(bob.refusalOf(alice, first), "repeat");
  EXPECT_EQ(bob.snapshot(), before);
}

TEST_F(SessionsTest, FirstMessageOnAGoneOneTimePrekeyStoresNothing) {
  const KeyBundle bundle = bob.bundle();
  Device carol(test::carolId, 3, clock);
  // Both senders use the same bundle, so both first messages name the same one-time prekey.
  // Whichever Bob opens first deletes it, and the other can no longer be agreed on.
  alice.startTo(bob, bundle);
  carol.startTo(bob, bundle);
  EXPECT_EQ(bob.open(alice, *alice.seal(bob, "first")), "first");
  const QString before = bob.snapshot();
  EXPECT_EQ(bob.refusalOf(carol, *carol.seal(bob, "second")), "one-time-prekey-gone");
  EXPECT_EQ(bob.snapshot(), before);
}

TEST_F(SessionsTest, PrefixFieldsAndLengthsAreChecked) {
  // Without a classic one-time prekey its flag and id in the prefix are zero, which the cases
  // below rely on.
  alice.startTo(bob, bob.bundle({false, true}));
  const QByteArray first = *alice.seal(bob, "");
  ASSERT_EQ(first.size(), 1324) << "the shortest first message: the tag byte alone";
  struct Case {
    const char* name;
    std::function<QByteArray(QByteArray)> change;
    const char* reason;
  };
  // Each case changes one spot of a good message. The 1324 bytes end in 41 bytes of ratchet
  // header, one kind byte and 16 tag bytes, so the prefix takes up the first 1266. Inside it the
  // weekly prekey id is at 164, the one-time flag at 168 with its id up to 172, the post-quantum
  // kind at 173 and its id from 174.
  const std::vector<Case> cases{
      {"one byte short", [](QByteArray b) { return b.left(1323); }, "length"},
      {"absent one-time id 7",
       [](QByteArray b) {
         // The flag still says there is no one-time prekey, so an id other than zero contradicts
         // it.
         b[172] = 7;
         return b;
       },
       "prekey-fields"},
      {"one-time flag 2",
       [](QByteArray b) {
         b[168] = 2;
         return b;
       },
       "prekey-fields"},
      {"pq kind 2",
       [](QByteArray b) {
         b[173] = 2;
         return b;
       },
       "prekey-fields"},
      {"identity signature",
       [](QByteArray b) {
         b[70] = char(b[70] ^ 1);
         return b;
       },
       "identity-signature"},
      {"ephemeral key type",
       [](QByteArray b) {
         // Byte 131 is the kind byte in front of the encoded ephemeral key; another kind is
         // refused before the key is used.
         b[131] = 0x02;
         return b;
       },
       "ephemeral-key-encoding"},
      {"weekly prekey id",
       [](QByteArray b) {
         b[164] = char(b[164] ^ 0x40);
         return b;
       },
       "weekly-prekey-unknown"},
      {"pq prekey id",
       [](QByteArray b) {
         b[174] = char(b[174] ^ 0x40);
         return b;
       },
       "pq-prekey-gone"},
      {"ratchet part",
       [](QByteArray b) {
         // Four bytes from the end, inside the authentication tag: the prefix stays good, so the
         // handshake succeeds and decryption is what fails.
         b[1320] = char(b[1320] ^ 1);
         return b;
       },
       "aead"},
  };
  const QString before = bob.snapshot();
  for (const Case& c : cases) {
    EXPECT_EQ(bob.refusalOf(alice, c.change(first)), c.reason) << c.name;
  }
  // None of the refused variants may use up a prekey or leave a session behind, or the untouched
  // message would not open next.
  EXPECT_EQ(bob.snapshot(), before);
  EXPECT_EQ(bob.open(alice, first), "") << "flag 0 with id 0 uses no classic one-time prekey";
}

TEST_F(SessionsTest, DoorsAndPayloadKinds) {
  converse();
  const QByteArray message = *alice.seal(bob, "m");
  Delivery botSeal = bob.from(alice, message, Door::voiceKey);
  botSeal.messageType = 13;
  EXPECT_EQ(bob.refusalOf(botSeal, message), "door") << "a bot seal needs the from-bot flag";
  // After the conversation Alice's messages begin with 11, so a delivery that announces 10
  // disagrees with the bytes themselves.
  Delivery wrongByte = bob.from(alice, message);
  wrongByte.messageType = 10;
  EXPECT_EQ(bob.refusalOf(wrongByte, message), "format-byte");
  EXPECT_EQ(bob.refusalOf(bob.from(alice, {}), {}), "door");

  const QString before = bob.snapshot();
  // The payload kind is inside the encryption, so it is known only after decrypting. The refusal
  // must undo that ratchet step: had it been stored, the second try would report a repeat and the
  // proper door could not open the message.
  EXPECT_EQ(bob.refusalOf(alice, message, Door::callInvite), "payload-kind");
  EXPECT_EQ(bob.refusalOf(alice, message, Door::callInvite), "payload-kind") << "the ratchet did not advance";
  EXPECT_EQ(bob.snapshot(), before);
  EXPECT_EQ(bob.open(alice, message), "m");

  // Call signals open once per message id.
  Delivery invite = bob.from(alice, *alice.seal(bob, "call", PayloadKind::callSeed), Door::callInvite);
  invite.messageId = "call-1";
  // Sealed separately from the message the delivery was built with, which is never opened. Its
  // type is therefore set by hand to the 11 these bytes start with.
  const QByteArray inviteBytes = *alice.seal(bob, "call", PayloadKind::callSeed);
  invite.messageType = 11;
  EXPECT_EQ(await(bob.sessions.open(invite, inviteBytes)), "call");
  Delivery again = invite;
  // New bytes under the old message id: the ratchet has not seen them, so the repeat can come only
  // from the remembered id.
  const QByteArray nextBytes = *alice.seal(bob, "call", PayloadKind::callSeed);
  EXPECT_EQ(bob.refusalOf(again, nextBytes), "repeat");
}

TEST_F(SessionsTest, RetiredSessionsOpenLateMessagesAndOnlyFiveAreKept) {
  converse();
  const QByteArray late = *alice.seal(bob, "late");
  // Alice's device starts afresh six times; each new first message replaces Bob's active session.
  for (int i = 0; i < 6; ++i) {
    // With the session from converse() this makes seven in a row: one active, five retired, and
    // the first one dropped.
    alice.startTo(bob, bob.bundle());
    EXPECT_EQ(bob.open(alice, *alice.seal(bob, "again")), "again");
  }
  EXPECT_EQ(bob.count("ratchet_sessions", "active = 1"), 1);
  EXPECT_EQ(bob.count("ratchet_sessions", "active = 0"), 5);
  EXPECT_EQ(bob.refusalOf(alice, late), "aead") << "the oldest session went with its keys";

  // A late message on a retired session that is still kept opens and leaves it retired.
  Device carol(test::carolId, 3, clock);
  carol.startTo(bob, bob.bundle());
  EXPECT_EQ(bob.open(carol, *carol.seal(bob, "one")), "one");
  // Bob has not answered, so this message still carries the prefix of Carol's first session and
  // can be matched to it after the second one takes over.
  const QByteArray old = *carol.seal(bob, "old");
  carol.startTo(bob, bob.bundle());
  EXPECT_EQ(bob.open(carol, *carol.seal(bob, "new")), "new");
  EXPECT_EQ(bob.open(carol, old), "old");
  EXPECT_EQ(bob.count("ratchet_sessions", "peer_device_id = 3 AND active = 1"), 1);
  EXPECT_EQ(bob.count("ratchet_sessions", "peer_device_id = 3"), 2);

  // An empty list of devices to keep retires every session with this user.
  await(bob.sessions.retireDevicesNotIn(test::carolId, {}));
  EXPECT_EQ(bob.count("ratchet_sessions", "peer_device_id = 3 AND active = 1"), 0);
  EXPECT_FALSE(bob.seal(carol, "x").has_value()) << "only inactive sessions: nothing to seal on";
}

TEST_F(SessionsTest, ResponderCannotSealBeforeItHasOpened) {
  // Without a session sealing gives an empty optional; it does not throw.
  EXPECT_FALSE(alice.seal(bob, "x").has_value());
  // The receiving side starts without a sending chain, which it gets only by opening a message, so
  // sealing now is a misuse and throws.
  RatchetSession session = RatchetSession::startReceiving(QByteArray(204, 'a'), QByteArray(33, 'b'), 1, "u",
                                                          randomSecret(32), randomSecret(32));
  EXPECT_THROW(session.seal(QByteArray("x")), StateError);
  // 59 bytes is the shortest message of format 11: the format byte, 41 header bytes, one kind byte
  // and the 16-byte tag.
  QByteArray header(59, '\0');
  header[0] = 11;
  header[1] = 0x01;
  // The message number takes the last four header bytes, 38 to 41. At its highest value the next
  // number would wrap to zero and reuse a position, so it is refused.
  for (int i = 38; i < 42; ++i) header[i] = char(0xFF);
  // The inner catch checks the reason and throws again, so that the outer macro still sees the
  // exception type.
  EXPECT_THROW(
      {
        try {
          RatchetHeader::read(header, 1);
        } catch (const StrictCheckRefused& refused) {
          EXPECT_EQ(refused.reason(), "counter-wrap");
          throw;
        }
      },
      StrictCheckRefused);
}

}  // namespace
}  // namespace ravok::crypto

namespace ravok::crypto {
namespace {

using ravok::test::hex;
using ravok::test::unhex;

TEST(FirstMessageCrossCheck, HybridSecretAndAssociatedDataEqualNoble) {
  struct Case {
    QByteArray aSigningSeed, aAgreement, bSigningSeed, bAgreement, bWeekly, bOneTime, bPqSeed, ephemeral, kemSeed;
    InitiatorAgreement ours;
  };
  std::vector<Case> cases;
  QJsonArray request;
  // Even rounds have a one-time prekey and odd ones do not, so both forms of the key agreement are
  // compared four times.
  for (int i = 0; i < 8; ++i) {
    Case c{randomBytes(32), randomBytes(32),
           randomBytes(32), randomBytes(32),
           randomBytes(32), i % 2 ? QByteArray() : randomBytes(32),
           randomBytes(64), randomBytes(32),
           randomBytes(32), {}};
    request.append(QJsonObject{{"aSigningSeed", hex(c.aSigningSeed)},
                               {"aAgreement", hex(c.aAgreement)},
                               {"bSigningSeed", hex(c.bSigningSeed)},
                               {"bAgreement", hex(c.bAgreement)},
                               {"bWeekly", hex(c.bWeekly)},
                               {"bOneTime", hex(c.bOneTime)},
                               {"bPqSeed", hex(c.bPqSeed)},
                               {"ephemeral", hex(c.ephemeral)},
                               {"kemSeed", hex(c.kemSeed)},
                               {"aUser", test::aliceId},
                               {"aDevice", 1 + i},
                               {"bUser", test::bobId},
                               {"bDevice", 70000 + i}});
    cases.push_back(std::move(c));
  }
  // Node starts on the request right here and works while the loop below computes the same cases.
  // The answer is collected afterwards.
  ravok::test::NodeReference reference(QJsonObject{{"hybrid", request}}, QStringLiteral("session_check.mjs"));

  for (std::size_t i = 0; i < cases.size(); ++i) {
    Case& c = cases[i];
    OwnDevice alice;
    alice.userId = test::aliceId;
    alice.deviceId = qint64(1 + i);
    alice.identity.signingSeed = SecretBytes::copyOf(c.aSigningSeed);
    alice.identity.agreementKey = SecretBytes::copyOf(c.aAgreement);
    alice.identity.publicIdentity = {encodeKey(KeyKind::ed25519, ed25519PublicKey(c.aSigningSeed)),
                                     encodeKey(KeyKind::x25519, x25519PublicKey(c.aAgreement)), QByteArray(64, '\0')};
    KeyBundle bundle;
    bundle.identity = {encodeKey(KeyKind::ed25519, ed25519PublicKey(c.bSigningSeed)),
                       encodeKey(KeyKind::x25519, x25519PublicKey(c.bAgreement)), QByteArray(64, '\0')};
    // The prekey ids 5, 9 and 11 are not part of the request, so the compared secret and
    // associated data must not depend on them.
    bundle.weeklyPrekey = Prekey{5, encodeKey(KeyKind::x25519, x25519PublicKey(c.bWeekly)), {}};
    const Prekey pq{9, encodeKey(KeyKind::mlkem768, mlkem768EncapsulationKey(c.bPqSeed)), {}};
    // With a one-time prekey the post-quantum key comes from the one-time slot, else the weekly one.
    if (!c.bOneTime.isEmpty()) {
      bundle.oneTimePrekey = Prekey{11, encodeKey(KeyKind::x25519, x25519PublicKey(c.bOneTime)), {}};
      bundle.pqOneTimePrekey = pq;
    } else {
      bundle.pqWeeklyPrekey = pq;
    }
    test::ScriptedRandom random;
    // The order has to match the order in which the handshake draws its random bytes: first the
    // ephemeral key, then the seed for the encapsulation.
    random.queued = {c.ephemeral, c.kemSeed};
    c.ours = sendHandshake(alice, test::bobId, qint64(70000 + i), bundle, random);
  }

  const QJsonArray answers = reference.answer()["hybrid"].toArray();
  // After a failure in node the answer is an empty object, so the test stops here instead of
  // comparing against missing values.
  ASSERT_EQ(answers.size(), qsizetype(cases.size()));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const QJsonObject ref = answers[qsizetype(i)].toObject();
    const InitiatorAgreement& ours = cases[i].ours;
    EXPECT_EQ(hex(ours.sharedSecret.exposeCopy()), ref["secret"].toString()) << i;
    // Node works out the receiving side as well, and both ends of its own computation must agree
    // before it counts as a reference.
    EXPECT_EQ(ref["responderSecret"], ref["secret"]) << i;
    EXPECT_EQ(hex(ours.associatedData), ref["associatedData"].toString()) << i;
    EXPECT_EQ(ours.firstMessage.kemCiphertext, unhex(ref["ciphertext"])) << i;
    EXPECT_EQ(ours.firstMessage.ephemeralKey, unhex(ref["ephemeralKey"])) << i;
    EXPECT_EQ(ours.firstMessage.oneTimePrekeyId.has_value(), !cases[i].bOneTime.isEmpty());
    EXPECT_EQ(ours.firstMessage.pqOneTime, !cases[i].bOneTime.isEmpty());
  }
}

// A core that goes while a read of its own identity waits on the secure store (the store's worker
// still at it) frees the sessions and key manager whose code would take the answer. Nothing may
// resume there: before, the key manager went on to its next read through its freed store.
TEST(OwnDeviceRead, AReadStillWaitingWhenItsCoreGoesIsNotResumed) {
  ravok::test::FakeClock clock(1'700'000'000'000);
  ravok::test::TempDir dir;
  storage::AppDatabase db(storage::test::testDatabaseSetup(dir, clock));
  // Held by pointers so that the test can destroy the store, the keys and the sessions at a chosen
  // moment, while the database lives on.
  auto store = std::make_unique<storage::FileSecureStore>(
      dir.filePath("store"), std::make_unique<storage::KeyFileSource>(dir.filePath("store/key")));
  auto keys = std::make_unique<DeviceKeyManager>(db, *store, clock);
  await(keys->makeIdentity());
  test::FakeSignedIn signedIn(test::aliceId, 1);
  test::ScriptedRandom random;
  auto sessions = std::make_unique<RatchetSessions>(db, *keys, signedIn, random, clock);

  bool landed = false;
  // The captured reference lives in the lambda object and not in the coroutine, so the named
  // lambda must outlive the suspended read.
  const auto read = [&landed](RatchetSessions& s) -> QCoro::Task<void> {
    co_await s.ownDevice();
    landed = true;
  };
  const auto write = [](storage::FileSecureStore& s) -> QCoro::Task<void> {
    co_await s.write(QStringLiteral("other"), QStringLiteral("value"));
  };
  // The store's worker is held inside a write, so the read is not done before its caller waits.
  QSemaphore held;
  store->setBeforeRenameHook([&held] { held.acquire(); });
  // Order matters: the write starts first and occupies the worker, so the read that follows has to
  // queue behind it and suspend.
  QCoro::Task<void> writing = write(*store);
  QCoro::Task<void> reading = read(*sessions);
  // Released only once both tasks are waiting; the worker then finishes while the objects below
  // are being destroyed.
  held.release();
  // Gone in the order a core's members go: the sessions, the keys, then the store.
  sessions.reset();
  keys.reset();
  store.reset();
  // The wait runs the event loop so that a late answer would get its chance to resume the read;
  // the full 300 ms must pass without it landing.
  EXPECT_FALSE(ravok::test::waitUntil([&] { return landed; }, 300));
  await(db.close());
}

}  // namespace
}  // namespace ravok::crypto
