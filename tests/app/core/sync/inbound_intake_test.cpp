// The inbound processor between real devices: Alice seals direct, group and secret-channel
// messages as her send side does, and Bob's processor takes them in against his own store. Repeats,
// unknown conversations and senders, parking and unparking in one transaction, counting, change
// notes, pin refusals, unreadable payloads, and failures that leave no trace.

#include <gtest/gtest.h>

#include <QUuid>

#include "core/crypto/message_payload.h"
#include "core/keys/sender_key_manager.h"
#include "core/sync/inbound_message_processor.h"
#include "support/log_capture.h"
#include "sync_fixture.h"

namespace ravok::sync::test {
namespace {

using crypto::test::aliceId;
using crypto::test::bobId;
using crypto::test::carolId;

// The three scopes used throughout: the fixture stores d1 as a direct conversation, g1 as a group
// and s1 as a secret channel.
const QString d1 = QStringLiteral("9a9a9a9a-5a0e-4d3c-9a57-0000000000d1");
const QString g1 = QStringLiteral("9a9a9a9a-5a0e-4d3c-9a57-0000000000a1");
const QString s1 = QStringLiteral("9a9a9a9a-5a0e-4d3c-9a57-0000000000b1");

// Satisfies the processor's need for a media store without keeping anything; no test here looks at
// media.
class NoMedia final : public MediaStore {
 public:
  QCoro::Task<void> remove(QString, MediaOwner) override { co_return; }
  QCoro::Task<void> pruneMediaOfChannels(QSet<QString>) override { co_return; }
};

chat::v1::DecryptedContent textContent(const QString& text) {
  chat::v1::DecryptedContent c;
  c.set_body(text.toStdString());
  return c;
}
// An edit, delete, react or unreact note; in a secret channel the target names its sender.
chat::v1::DecryptedContent noteOn(const QString& id, const char* kind, const QString& value = {},
                                  const QString& targetSender = {}, int targetDevice = 0) {
  chat::v1::DecryptedContent c;
  chat::v1::Target target;
  target.set_messageid(id.toStdString());
  // Group and direct notes leave the sender empty and the device 0. A secret channel's rows are
  // keyed by message, sender and device together, so there the target needs all three.
  target.set_senderuserid(targetSender.toStdString());
  target.set_senderdeviceid(targetDevice);
  // The comparison goes through QByteArray because == on two char pointers would compare
  // addresses, not text.
  if (QByteArray(kind) == "edit") {
    *c.mutable_edit()->mutable_target() = target;
    c.mutable_edit()->set_body(value.toStdString());
  } else if (QByteArray(kind) == "delete") {
    *c.mutable_delete_()->mutable_target() = target;
  } else {
    *c.mutable_react()->mutable_target() = target;
    c.mutable_react()->set_emoji(value.toStdString());
    // React and unreact are one kind of content that differs in this flag. Any kind other than
    // "edit", "delete" and "react" ends up here as an unreact.
    c.mutable_react()->set_on(QByteArray(kind) == "react");
  }
  return c;
}

// Alice's side seals real messages and Bob's processor takes them in. direct() and sealedWithKey()
// build the messages, secretOf() turns one into its secret-channel form, and take() and
// takeSecret() run the intake and return its plan. Tests compare that plan with Bob's store, read
// through the small query helpers. Keys carry over from one message to the next within a test, so
// the order of sealing and of taking in matters.
class InboundIntakeTest : public ::testing::Test {
 protected:
  InboundIntakeTest() {
    // Alice's device is 1 and Bob's is 7; the same numbers return in the messages and in the
    // secret context.
    lists.devices[aliceId] = {1};
    lists.devices[bobId] = {7};
    // Bob knows all three scopes from the start, with Alice and himself as group members and
    // channel readers. Tests of unknown scopes or senders have to depart from this.
    bob.sql(QStringLiteral("INSERT INTO conversations (id, participant_id) VALUES ('%1', '%2');"
                           "INSERT INTO conversations (id, participant_id, conv_type, member_ids_json) "
                           "VALUES ('%3', '%2', 'group', '[\"%2\",\"%4\"]');"
                           "INSERT INTO server_channels (id, server_id, kind, name, position, readers) "
                           "VALUES ('%5', 'srv', 'secret', 'plans', 0, '%2,%4');")
                .arg(d1, aliceId, g1, bobId, s1));
  }

  // The conversation id is sealed inside the payload, apart from the one the envelope carries. An
  // empty sealedIn leaves it out, and another id makes the two disagree; both must be refused.
  InboundMessage direct(const chat::v1::DecryptedContent& content, const QString& sealedIn = d1) {
    QByteArray payload = crypto::MessagePayload::encode(content);
    if (!sealedIn.isEmpty()) payload = crypto::MessagePayload::inConversation(payload, sealedIn);
    return directBytes(payload);
  }
  // Seals raw bytes, so a test can send a payload that encode() would never produce. The envelope
  // names d1 whatever the payload says.
  InboundMessage directBytes(const QByteArray& payload) {
    const crypto::ChatCrypto::Encrypted sealed =
        await(alice.chat.encryptBytes(bobId, 7, crypto::PayloadKind::directMessage, payload));
    return InboundMessage{nextId(), d1, aliceId, 1, sealed.ciphertext, sealed.msgType, nextTime(), std::nullopt};
  }
  // A group or secret-channel message of Alice's sender key; with its hand-out to Bob when he lacks it.
  InboundMessage sealedWithKey(const chat::v1::DecryptedContent& content, crypto::MessageScopeKind kind = group) {
    return sealedWithKeyBytes(crypto::MessagePayload::encode(content), kind);
  }
  // Seals under Alice's sender key for g1 or s1. The hand-out of that key comes with the first
  // message for Bob in a scope and is absent from later ones, so a test decides by the order of
  // its calls which message can open the others.
  InboundMessage sealedWithKeyBytes(const QByteArray& payload, crypto::MessageScopeKind kind = group) {
    // Passes the locked send straight through, so the sealed message and its targets become the
    // result of lockForSend().
    auto then = [](storage::Connection&, crypto::SenderKeyManager::LockedSend locked) { return locked; };
    const auto locked = await(alice.manager.lockForSend<crypto::SenderKeyManager::LockedSend>(
        kind, kind == group ? g1 : s1, payload, {bob.target()}, then));
    // The envelope says g1 even when the key belongs to s1; secretOf() puts the channel in its
    // place.
    InboundMessage m{nextId(), g1, aliceId, 1, locked.message, 12, nextTime(), std::nullopt};
    if (locked.targets.first().keyHandOut) {
      // The hand-out is held as Base64 text on the sending side, while the inbound message carries
      // it as raw bytes.
      m.keyHandOut = QByteArray::fromBase64(locked.targets.first().keyHandOut->toLatin1());
    }
    return m;
  }
  // The same sealed message as a "secret_message" of s1.
  static SecretInboundMessage secretOf(const InboundMessage& m) {
    // The message id becomes the client's id here, which is one part of the row id and not unique
    // by itself.
    return SecretInboundMessage{s1,           m.messageId,   m.senderUserId, m.senderDeviceId,
                                m.ciphertext, m.messageType, m.serverTime,   m.keyHandOut};
  }

  // Fills in Bob as the own user when the test set none. The context is taken by value, so the
  // caller's copy stays as it was.
  InboundPlan take(const InboundMessage& m, InboundIntakeContext context = {}) {
    if (!context.ownUserId) context.ownUserId = bobId;
    return await(processor.intake(m, context));
  }
  // The own user can be replaced to make the same message look like one from another device of the
  // own account.
  SecretInboundPlan takeSecret(const SecretInboundMessage& m, std::optional<QString> ownUserId = bobId) {
    SecretIntakeContext context;
    context.ownUserId = ownUserId;
    context.ownDeviceId = 7;
    return await(processor.secretIntake(m, context));
  }
  QString nextId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
  // Each message is one second later than the one built before it: the first gets the clock plus
  // 1000 ms, the second plus 2000 ms. Server times therefore follow the order of building, even
  // when a test delivers in another order.
  QDateTime nextTime() { return QDateTime::fromMSecsSinceEpoch(clock.nowMs() + 1000 * ++times, Qt::UTC); }

  qint64 unread(const QString& id = d1) {
    return bob.scalar("SELECT unread_count FROM conversations WHERE id = '" + id + "'");
  }
  qint64 lastAt(const QString& id) {
    return bob.scalar("SELECT last_message_at FROM conversations WHERE id = '" + id + "'");
  }
  // The default condition "1" is true for every row and so counts the whole table.
  qint64 count(const QString& table, const QString& where = "1") {
    return bob.scalar("SELECT COUNT(*) FROM " + table + " WHERE " + where);
  }
  QString content(const QString& id) {
    auto query = [id](storage::Connection& c) {
      return c.selectFirst(
          "SELECT content FROM messages WHERE id = ?", [](const storage::Row& r) { return r.value<QString>(0); }, id);
    };
    return await(bob.db.run(std::move(query))).value_or("<none>");
  }
  // Every key, row and counter of Bob's store, to tell that nothing changed.
  QString everything() {
    // The unread count in here is that of d1; a test that cares about the group's counter has to
    // read it separately.
    return bob.device.snapshot() + QString::number(count("messages")) + "/" + QString::number(unread()) + "/" +
           QString::number(count("parked_messages")) + "/" + QString::number(count("held_changes"));
  }
  static QString errorText(const std::exception_ptr& error) { return describeException(error); }

  // Short names for the two scopes. They can serve as default arguments further up because a class
  // body is complete where default arguments are evaluated.
  static constexpr crypto::MessageScopeKind group = crypto::MessageScopeKind::group;
  static constexpr crypto::MessageScopeKind secret = crypto::MessageScopeKind::secret;
  // The order matters: both devices are built from the clock, bundles and lists, and the processor
  // from parts of Bob, so it comes after them and is destroyed before them.
  ravok::test::FakeClock clock{1'700'000'000'000};
  crypto::test::FakeBundles bundles;
  FakeDeviceLists lists;
  SyncDevice alice{aliceId, 1, clock, bundles, lists};
  SyncDevice bob{bobId, 7, clock, bundles, lists};
  NoMedia media;
  NoPickupBox pickup;
  InboundMessageProcessor processor{bob.db, bob.chat, bob.senderKeys, bob.resolver, media, pickup, clock};
  int times = 0;
};

TEST_F(InboundIntakeTest, ADirectMessageIsStoredCountedAndItsRepeatsSkipped) {
  const InboundMessage m = direct(textContent("hello"));
  const InboundPlan plan = take(m);
  ASSERT_EQ(plan.kind, InboundPlanKind::stored) << errorText(plan.error).toStdString();
  EXPECT_TRUE(plan.acknowledge);
  EXPECT_TRUE(plan.notify);
  // The last value is deletedOnArrival, false for an ordinary message.
  EXPECT_EQ(plan.stored, (InboundMessageStored{d1, aliceId, m.serverTime, false}));
  EXPECT_EQ(content(m.messageId), "hello");
  EXPECT_EQ(count("messages", "status = 2 AND msg_type = 10 AND sender_id = '" + aliceId + "'"), 1)
      << "a first message";
  EXPECT_EQ(unread(), 1);
  // The store keeps seconds while the message's time has milliseconds, hence the conversion.
  EXPECT_EQ(lastAt(d1), m.serverTime.toSecsSinceEpoch());
  EXPECT_EQ(bob.sightings.seen, (QList<crypto::SealTarget>{alice.target()})) << "sighted after the commit";

  // A second delivery of the stored message, caught by its row.
  const QString before = everything();
  // The repeat must be acknowledged although nothing is done with it, or the service would keep
  // sending it. It must not notify a second time.
  const InboundPlan again = take(m);
  EXPECT_EQ(again.kind, InboundPlanKind::skipped);
  EXPECT_TRUE(again.acknowledge);
  EXPECT_FALSE(again.notify);
  EXPECT_EQ(everything(), before);

  // An edit note leaves no row; its repeat is caught by the consumed list.
  const InboundMessage edit = direct(noteOn(m.messageId, "edit", "hello there"));
  // The edit changes the row of the first message and is reported as changed, not stored.
  EXPECT_EQ(take(edit).kind, InboundPlanKind::changed);
  EXPECT_EQ(content(m.messageId), "hello there");
  EXPECT_EQ(count("messages", "id = '" + edit.messageId + "'"), 0);
  // The snapshot is taken after the edit, so an edit applied or counted twice would show as a
  // difference.
  const QString afterEdit = everything();
  const InboundPlan editAgain = take(edit);
  EXPECT_EQ(editAgain.kind, InboundPlanKind::skipped);
  EXPECT_TRUE(editAgain.acknowledge);
  EXPECT_EQ(everything(), afterEdit);
}

TEST_F(InboundIntakeTest, UnknownConversationsAndSendersFailAndUseUpNothing) {
  struct Case {
    const char* name;
    std::function<InboundMessage()> make;
    QByteArray text;  // owned: one case's text is built at run time
  };
  const QString stranger = QStringLiteral("9a9a9a9a-5a0e-4d3c-9a57-0000000000ff");
  const std::vector<Case> cases = {
      {"unknown conversation",
       [&] {
         // The envelope is altered after sealing, so the ciphertext itself is sound and the
         // refusal comes from the missing conversation.
         InboundMessage m = direct(textContent("x"));
         m.conversationId = stranger;
         return m;
       },
       "unknown conversation: "},
      {"direct copy sealed for no conversation", [&] { return direct(textContent("x"), QString()); }, "no chat"},
      {"direct copy sealed for another", [&] { return direct(textContent("x"), g1); }, "was sealed in " + g1.toUtf8()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The message is made before the snapshot, so a difference between the two snapshots can come
    // from the intake alone.
    const InboundMessage m = c.make();
    const QString before = everything();
    const InboundPlan plan = take(m);
    EXPECT_EQ(plan.kind, InboundPlanKind::failed);
    // A failed message stays unacknowledged so that it can be delivered again; together with the
    // unchanged store, this is what makes a later attempt possible.
    EXPECT_FALSE(plan.acknowledge);
    EXPECT_TRUE(plan.furtherIds.isEmpty());
    EXPECT_TRUE(errorText(plan.error).contains(QString::fromUtf8(c.text))) << errorText(plan.error).toStdString();
    EXPECT_EQ(everything(), before) << "no key used up, no row, no counter";
  }
  // A sender missing from the stored members: an unknown conversation too, so the router retries.
  bob.sql("UPDATE conversations SET member_ids_json = '[\"" + bobId + "\"]' WHERE id = '" + g1 + "'");
  const InboundMessage late = sealedWithKey(textContent("late"));
  // The copy has to carry the hand-out. Without it the message could be parked for want of a key,
  // and the membership check would not be what is tested.
  ASSERT_TRUE(late.keyHandOut);
  const QString before = everything();
  const InboundPlan refused = take(late);
  EXPECT_EQ(refused.kind, InboundPlanKind::failed);
  EXPECT_FALSE(refused.acknowledge);
  try {
    // The plan carries the exception as a pointer; rethrowing it is the way to check its type and
    // read the sender from it.
    std::rethrow_exception(refused.error);
  } catch (const SenderNotInScopeException& e) {
    EXPECT_EQ(e.senderUserId(), aliceId);
    EXPECT_EQ(QString::fromUtf8(e.what()), "sender " + aliceId + " is not in " + g1);
  } catch (...) {
    ADD_FAILURE() << "not a SenderNotInScopeException";
  }
  EXPECT_EQ(everything(), before);
  // Once the membership is stored, the same copy opens with its hand-out: nothing was used up.
  bob.sql("UPDATE conversations SET member_ids_json = '[\"" + aliceId + "\",\"" + bobId + "\"]' WHERE id = '" + g1 +
          "'");
  // The very same message is used again. Had the refusal kept the hand-out or advanced the key,
  // this would come back as something other than stored.
  EXPECT_EQ(take(late).kind, InboundPlanKind::stored);
  EXPECT_EQ(content(late.messageId), "late");
}

TEST_F(InboundIntakeTest, ParkedMessagesOpenTogetherWithTheHandOutInOneTransaction) {
  // Sealing order fixes both the key positions and the server times: first, second, third. The
  // first one carries the key.
  const InboundMessage first = sealedWithKey(textContent("first"));
  ASSERT_TRUE(first.keyHandOut);
  const InboundMessage second = sealedWithKey(textContent("second"));
  const InboundMessage third = sealedWithKey(textContent("third"));
  // Guards the premise: if the second message had a hand-out too, it would open at once instead of
  // being parked.
  ASSERT_FALSE(second.keyHandOut);

  // The later two arrive first: no key yet.
  for (const InboundMessage* m : {&third, &second}) {
    const InboundPlan plan = take(*m);
    EXPECT_EQ(plan.kind, InboundPlanKind::parked);
    // Parked messages are not acknowledged, so the service still holds them should the parked rows
    // be lost.
    EXPECT_FALSE(plan.acknowledge);
    EXPECT_FALSE(plan.notify);
  }
  EXPECT_EQ(take(second).kind, InboundPlanKind::parked) << "a second copy changes nothing";
  // Three intakes leave two rows, since the second copy of the same message does not add one.
  EXPECT_EQ(count("parked_messages", "scope_kind = 1 AND scope_id = '" + g1 + "'"), 2);
  EXPECT_EQ(count("messages"), 0);

  // This one brings the key and so opens the two waiting messages within its own intake.
  const InboundPlan plan = take(first);
  ASSERT_EQ(plan.kind, InboundPlanKind::stored) << errorText(plan.error).toStdString();
  EXPECT_TRUE(plan.acknowledge);
  // The ids come in the order of parking, not of sending: third was parked before second. They are
  // listed so that the caller can acknowledge them too.
  EXPECT_EQ(plan.furtherIds, (QStringList{third.messageId, second.messageId})) << "oldest parked first";
  EXPECT_EQ(count("parked_messages"), 0);
  EXPECT_EQ(content(second.messageId), "second");
  EXPECT_EQ(content(third.messageId), "third");
  EXPECT_EQ(unread(g1), 3);
  // Second is the last one opened but is older than third. A time that merely followed the last
  // write would go back by a second here.
  EXPECT_EQ(lastAt(g1), third.serverTime.toSecsSinceEpoch()) << "the latest of the three";
  EXPECT_EQ(bob.sightings.seen, (QList<crypto::SealTarget>{alice.target()})) << "the hand-out's sender";
}

TEST_F(InboundIntakeTest, CountingFollowsViewingTheOwnUserAndDeletesOnArrival) {
  struct Case {
    const char* name;
    bool viewing;
    bool fromSelf;
    bool deletedFirst;
    bool notify;
    int unread;
  };
  // The columns are viewing, fromSelf, deletedFirst, then the expected notify and unread. The
  // deleted case cannot come first: there the delete note is taken before the message, and the
  // key's hand-out travels with the message sealed first, so the note would be parked instead of
  // held.
  for (const Case& c : {Case{"plain", false, false, false, true, 1}, Case{"viewing", true, false, false, false, 0},
                        Case{"own other device", false, true, false, false, 0},
                        Case{"deleted on arrival", false, false, true, false, 0}}) {
    SCOPED_TRACE(c.name);
    // Clears rows and counters between cases. The keys stay, so Bob can open the later cases'
    // messages without a new hand-out.
    bob.sql("DELETE FROM messages; UPDATE conversations SET unread_count = 0, last_message_at = NULL;");
    // The message is sealed before the delete note because the note needs its id. In the deleted
    // case the two are then taken in reverse, so the key must still open an earlier message after
    // a later one.
    const InboundMessage m = sealedWithKey(textContent("hi"));
    InboundIntakeContext context;
    context.viewing = c.viewing;
    // Making Alice the own user turns her message into one from another device of the own account,
    // without sealing anything differently.
    context.ownUserId = c.fromSelf ? aliceId : bobId;
    if (c.deletedFirst) {
      EXPECT_EQ(take(sealedWithKey(noteOn(m.messageId, "delete")), context).kind, InboundPlanKind::changed);
      // The note finds no message to delete and is held until its target arrives.
      EXPECT_EQ(count("held_changes"), 1);
    }
    const InboundPlan plan = take(m, context);
    ASSERT_EQ(plan.kind, InboundPlanKind::stored) << errorText(plan.error).toStdString();
    EXPECT_EQ(plan.notify, c.notify);
    EXPECT_EQ(plan.stored->deletedOnArrival, c.deletedFirst);
    EXPECT_EQ(unread(g1), c.unread);
    EXPECT_EQ(lastAt(g1), m.serverTime.toSecsSinceEpoch()) << "the time moves in every case";
    // Even a message deleted on arrival leaves its one row; it differs in the event's flag and in
    // not being counted.
    EXPECT_EQ(count("messages", "status = 2"), 1);
  }
}

TEST_F(InboundIntakeTest, AReactionAtAnOwnMessageNotifiesOnlyWhenSwitchedOn) {
  // Gives Bob a message of his own to react to; a reaction notifies because its target is the own
  // user's message.
  bob.sql(QStringLiteral("INSERT INTO messages (id, conversation_id, sender_id, content, msg_type, created_at, status) "
                         "VALUES ('mine', '%1', '%2', 'my text', 12, 1, 1);")
              .arg(g1, bobId));
  const InboundPlan on = take(sealedWithKey(noteOn("mine", "react", "👍")));
  EXPECT_EQ(on.kind, InboundPlanKind::changed);
  EXPECT_TRUE(on.notify);
  // The reaction is also marked as waiting in the store, besides the notify flag in the plan.
  EXPECT_EQ(count("message_reactions", "message_id = 'mine' AND waiting_since IS NOT NULL"), 1);
  const InboundPlan off = take(sealedWithKey(noteOn("mine", "unreact", "👍")));
  EXPECT_EQ(off.kind, InboundPlanKind::changed);
  EXPECT_FALSE(off.notify);
  InboundIntakeContext viewing;
  viewing.viewing = true;
  // A different emoji makes this a new reaction, so the missing notification is due to the
  // conversation being viewed and not to a repeat.
  EXPECT_FALSE(take(sealedWithKey(noteOn("mine", "react", "🎉")), viewing).notify);
}

TEST_F(InboundIntakeTest, APinRefusalIsRefusedUnacknowledgedAndLeavesNothing) {
  // The first message from Alice makes Bob pin her device's keys. Without this step there would be
  // nothing for the other keys to contradict.
  ASSERT_EQ(take(direct(textContent("hello"))).kind, InboundPlanKind::stored);
  // Another device that claims Alice's device id with other keys.
  crypto::test::Device impostor(aliceId, 1, clock);
  // The impostor opens a proper session with Bob's real bundle, so the message can be decrypted
  // and the differing keys are what it is refused for.
  impostor.startTo(bob.device, bob.device.bundle());
  QByteArray payload = crypto::MessagePayload::inConversation(crypto::MessagePayload::encode(textContent("x")), d1);
  const QByteArray bytes = *impostor.seal(bob.device, payload);
  const QString before = everything();
  const InboundPlan plan = take(InboundMessage{nextId(), d1, aliceId, 1, bytes, 10, nextTime(), std::nullopt});
  EXPECT_EQ(plan.kind, InboundPlanKind::refused);
  EXPECT_FALSE(plan.acknowledge);
  EXPECT_FALSE(plan.notify);
  // A refusal carries no error, which sets it apart from a failed intake, where the error is set.
  EXPECT_FALSE(plan.error);
  EXPECT_EQ(everything(), before);
}

TEST_F(InboundIntakeTest, AnUnreadablePayloadIsARowInAGroupAndAFailureInADirectConversation) {
  const QByteArray broken = QByteArray("\xFF\x01") + QByteArray("\x0a\xff\xff\xff", 4);
  // Makes sure that the bytes really count as unreadable, or both halves of the test would check
  // something else.
  ASSERT_TRUE(crypto::MessagePayload::decode(broken).unreadable);

  const InboundMessage inGroup = sealedWithKeyBytes(broken);
  const InboundPlan stored = take(inGroup);
  ASSERT_EQ(stored.kind, InboundPlanKind::stored) << errorText(stored.error).toStdString();
  // The message was opened and its key position used up, so it is kept as an empty row with a mark
  // rather than lost.
  EXPECT_EQ(count("messages", "id = '" + inGroup.messageId + "' AND unreadable = 1 AND content = ''"), 1);

  // In a direct conversation the payload itself must name its conversation. These bytes name none,
  // so the intake fails with the same error as a copy sealed for no conversation.
  const InboundPlan failed = take(directBytes(broken));
  EXPECT_EQ(failed.kind, InboundPlanKind::failed);
  EXPECT_TRUE(errorText(failed.error).contains("no chat"));
}

TEST_F(InboundIntakeTest, SecretMessagesKeyRowsBySenderCountMentionsAndParkUntilTheirKey) {
  // The text holds Bob's id in the mention form, which the intake can find only after decryption.
  // This message is sealed first and so carries the key for the other one.
  const SecretInboundMessage first = secretOf(sealedWithKey(textContent("hi <@" + bobId + ">"), secret));
  const SecretInboundMessage second = secretOf(sealedWithKey(textContent("later"), secret));

  ravok::test::LogCapture log;
  // The later message arrives without its key. The log line checked below must name the row,
  // channel, sender and reason.
  const SecretInboundPlan parked = takeSecret(second);
  EXPECT_EQ(parked.outcome, SecretIntakeOutcome::parked);
  EXPECT_FALSE(parked.acknowledge);
  EXPECT_TRUE(log.lines.join('\n').contains("Secret message " + second.rowId() + " in " + s1 + " from " + aliceId +
                                            " device 1 parked: no-key"))
      << log.lines.join('\n').toStdString();

  const SecretInboundPlan plan = takeSecret(first);
  ASSERT_EQ(plan.outcome, SecretIntakeOutcome::stored) << errorText(plan.error).toStdString();
  EXPECT_TRUE(plan.acknowledge);
  ASSERT_TRUE(plan.stored);
  // The row id joins the client's message id, the sender and the device, so equal client ids from
  // two senders do not collide.
  EXPECT_EQ(plan.stored->rowId, first.clientMessageId + ":" + aliceId + ":1");
  EXPECT_TRUE(plan.stored->mentionsMe);
  EXPECT_FALSE(plan.stored->fromSelf);
  EXPECT_EQ(content(second.rowId()), "later") << "opened from the parked table";
  EXPECT_EQ(count("parked_messages"), 0);
  // Two messages count as unread, the arriving one and the one it freed from the parked table, but
  // the mention count is 1 because "later" mentions nobody.
  EXPECT_EQ(bob.scalar("SELECT unread_count FROM secret_channel_unread WHERE channel_id = '" + s1 + "'"), 2);
  EXPECT_EQ(bob.scalar("SELECT mention_count FROM secret_channel_unread WHERE channel_id = '" + s1 + "'"), 1);

  // The service sends the opened one again: the key's replay check makes it a repeat.
  const SecretInboundPlan again = takeSecret(second);
  EXPECT_EQ(again.outcome, SecretIntakeOutcome::skipped);
  EXPECT_TRUE(again.acknowledge);
}

TEST_F(InboundIntakeTest, MessagesEnterTheStoreInTheOrderTheyWereHandedOver) {
  // The first of each pair carries its key's hand-out, so its intake reads the own device first;
  // the second, handed over during that read, must wait for it rather than be parked unacknowledged.
  const InboundMessage first = sealedWithKey(textContent("first"));
  const InboundMessage second = sealedWithKey(textContent("second"));
  const SecretInboundMessage secretFirst = secretOf(sealedWithKey(textContent("first"), secret));
  const SecretInboundMessage secretSecond = secretOf(sealedWithKey(textContent("second"), secret));
  ASSERT_TRUE(first.keyHandOut && secretFirst.keyHandOut);
  // The second of each pair has no key of its own; it can be stored only if it waits for the
  // first.
  ASSERT_FALSE(second.keyHandOut || secretSecond.keyHandOut);

  InboundIntakeContext context;
  context.ownUserId = bobId;
  SecretIntakeContext secretContext;
  secretContext.ownUserId = bobId;
  secretContext.ownDeviceId = 7;
  // Holds Bob's secret reads so that the first intake stops in the middle. Without the hold it
  // might finish before the second begins, and the order would not be put to the test.
  bob.device.secrets.hold();
  // The tasks run as soon as they are created, so all four intakes have been handed over before
  // the release, the secret pair while the group pair is still open.
  QCoro::Task<InboundPlan> intakes[] = {processor.intake(first, context), processor.intake(second, context)};
  QCoro::Task<SecretInboundPlan> secretIntakes[] = {processor.secretIntake(secretFirst, secretContext),
                                                    processor.secretIntake(secretSecond, secretContext)};
  bob.device.secrets.release();
  for (QCoro::Task<InboundPlan>& intake : intakes) {
    const InboundPlan plan = await(std::move(intake));
    EXPECT_EQ(plan.kind, InboundPlanKind::stored) << errorText(plan.error).toStdString();
    EXPECT_TRUE(plan.acknowledge);
  }
  for (QCoro::Task<SecretInboundPlan>& intake : secretIntakes) {
    const SecretInboundPlan plan = await(std::move(intake));
    EXPECT_EQ(plan.outcome, SecretIntakeOutcome::stored) << errorText(plan.error).toStdString();
    EXPECT_TRUE(plan.acknowledge);
  }
  // A second message that overtook its first would have been parked. The empty table, with the
  // plans above, shows that each one waited.
  EXPECT_EQ(count("parked_messages"), 0);
}

TEST_F(InboundIntakeTest, SecretMessagesOfTheOwnOtherDeviceAndDeletedOnArrivalDoNotCount) {
  // "@everyone" would mention any other reader, so the missing mention below is due to the message
  // being the own user's. As the first one sealed in the channel, it also brings the key for the
  // messages that follow.
  const SecretInboundMessage own = secretOf(sealedWithKey(textContent("@everyone hi"), secret));
  const SecretInboundPlan plan = takeSecret(own, aliceId) /* as Alice's other device */;
  ASSERT_EQ(plan.outcome, SecretIntakeOutcome::stored) << errorText(plan.error).toStdString();
  EXPECT_TRUE(plan.stored->fromSelf);
  EXPECT_FALSE(plan.stored->mentionsMe);
  // The unread condition is part of the query because a row with a count of 0 would be fine.
  EXPECT_EQ(count("secret_channel_unread", "unread_count > 0"), 0);

  // Sealed before its delete note, which needs the client id, but taken in after it.
  const SecretInboundMessage gone = secretOf(sealedWithKey(textContent("gone"), secret));
  const SecretInboundMessage del =
      secretOf(sealedWithKey(noteOn(gone.clientMessageId, "delete", {}, aliceId, 1), secret));
  EXPECT_EQ(takeSecret(del).outcome, SecretIntakeOutcome::changed);
  const SecretInboundPlan stored = takeSecret(gone);
  EXPECT_EQ(stored.outcome, SecretIntakeOutcome::stored);
  // Unlike in a group, where the event is present with a deletedOnArrival flag, a secret plan
  // leaves the event out altogether while the outcome is still stored.
  EXPECT_FALSE(stored.stored) << "deleted on arrival";
  EXPECT_EQ(count("secret_channel_unread", "unread_count > 0"), 0);

  // A channel that is not stored fails, with the reason on the debug line.
  ravok::test::LogCapture log;
  SecretInboundMessage elsewhere = secretOf(sealedWithKey(textContent("x"), secret));
  // g1 is stored as a conversation but not as a server channel, so the look-up must go by channel
  // and not accept any known id.
  elsewhere.channelId = g1;
  const SecretInboundPlan failed = takeSecret(elsewhere);
  EXPECT_EQ(failed.outcome, SecretIntakeOutcome::failed);
  EXPECT_FALSE(failed.acknowledge);
  EXPECT_TRUE(log.lines.join('\n').contains("failed: UnknownConversationException"))
      << log.lines.join('\n').toStdString();
}

}  // namespace
}  // namespace ravok::sync::test
