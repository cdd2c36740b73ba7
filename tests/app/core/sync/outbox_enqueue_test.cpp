// Sends entering the outbox with real sealing: the rows and records one transaction writes, the
// created-time rule, nothing left by a failed seal, and the retry schedule with its give-up.

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>

#include "core/crypto/message_payload.h"
#include "sync_fixture.h"

namespace ravok::sync {
namespace {

using crypto::test::aliceId;
using crypto::test::bobId;
using crypto::test::carolId;
using ravok::test::await;
using ravok::test::waitUntil;

// Sends messages and change notes through the outbox with real keys and checks the rows, the
// queued record and the key state that result. The fixture's alice is the sender; further devices
// share her clock, key bundles and device lists, so what she seals can be opened and compared.
// Most tests enqueue while offline, which keeps the record in the outbox to be read. The last two
// connect the socket, to see a note go out and to make writes fail until the outbox gives up.
const QString g1 = QStringLiteral("9a9a9a9a-5a0e-4d3c-9a57-000000000001");
const QString channel1 = QStringLiteral("9a9a9a9a-5a0e-4d3c-9a57-000000000002");

class OutboxEnqueueTest : public test::OutboxFixture {
 protected:
  // Gives each user the device list that sealing relies on, then adds the direct conversation d1
  // with bob and the group g1 with all three users. The secret channel gets no conversation row,
  // which a later test depends on.
  OutboxEnqueueTest() {
    lists.devices[aliceId] = {1, 2};
    lists.devices[bobId] = {7, 8};
    lists.devices[carolId] = {3};
    alice.sql(QStringLiteral("INSERT INTO conversations (id, participant_id) VALUES ('d1', '%1');"
                             "INSERT INTO conversations (id, participant_id, conv_type, member_ids_json) VALUES "
                             "('%4', '%1', 'group', '[\"%2\",\"%1\",\"%3\"]');")
                  .arg(bobId, aliceId, carolId, g1));
  }

  // The payload is bound to d1 and carries the same text as the row. Targets are left to the
  // caller, so a test can add one that cannot be sealed.
  OutboxManager::Send directSend(const QString& id, const QList<crypto::SealTarget>& targets) {
    OutboxManager::Send send;
    send.addressedTo = {bobId};
    send.conversationId = "d1";
    send.messageId = id;
    send.payload = crypto::MessagePayload::inConversation(crypto::MessagePayload::encodeText("hi", false, {}), "d1");
    send.text = "hi";
    send.ownUserId = aliceId;
    send.targets = targets;
    return send;
  }
  OutboxManager::SenderKeySend groupSend(const QString& id, const QList<crypto::SealTarget>& targets,
                                         crypto::MessageScopeKind kind = crypto::MessageScopeKind::group,
                                         const QString& scope = g1) {
    OutboxManager::SenderKeySend send;
    send.messageId = id;
    send.payload = crypto::MessagePayload::encodeText("hello all", false, {});
    send.text = "hello all";
    send.scopeId = scope;
    send.scopeKind = kind;
    send.ownUserId = aliceId;
    send.targets = targets;
    return send;
  }
  // The ciphertext column holds a JSON record. If the row is missing this gives an empty object,
  // so a test fails on its expectations and not on the lookup.
  QJsonObject record(const QString& id) {
    auto query = [id](storage::Connection& c) {
      return c.selectFirst(
          "SELECT ciphertext FROM outbox WHERE id = ?", [](const storage::Row& r) { return r.value<QByteArray>(0); },
          id);
    };
    return QJsonDocument::fromJson(await(alice.db.run(std::move(query))).value_or("{}")).object();
  }
  // Returned as raw text, so the order and any repeated user stay visible to the comparison.
  QString recipientIds(const QString& id) {
    auto query = [id](storage::Connection& c) {
      return c.selectFirst(
          "SELECT recipient_ids FROM outbox WHERE id = ?", [](const storage::Row& r) { return r.value<QString>(0); },
          id);
    };
    return await(alice.db.run(std::move(query))).value_or(QString());
  }
  qint64 createdAt(const QString& id) {
    return alice.scalar("SELECT created_at FROM messages WHERE id = '" + id + "'");
  }

  test::SyncDevice alice2{aliceId, 2, clock, bundles, lists};
  test::SyncDevice bob7{bobId, 7, clock, bundles, lists};
  test::SyncDevice bob8{bobId, 8, clock, bundles, lists};
  test::SyncDevice carol{carolId, 3, clock, bundles, lists};
};

TEST_F(OutboxEnqueueTest, ADirectMessageIsSealedForEveryDeviceAndStoredWithItsRecordInOneGo) {
  await(outbox.enqueueSend(directSend("m1", {bob7.target(), bob8.target(), alice2.target()})));
  // A direct message lists a user once per device, so bob appears twice. A group send names each
  // user once.
  EXPECT_EQ(recipientIds("m1"), QStringLiteral(R"(["%1","%1","%2"])").arg(bobId, aliceId));
  const QJsonObject wire = record("m1");
  // QJsonObject returns its keys sorted, so this comparison does not depend on the order they were
  // written in.
  EXPECT_EQ(wire.keys(), (QStringList{"addressed_to", "payload", "recipients"}));  // no "change"
  // Alice's second device receives a sealed copy too, but the message is addressed to bob alone.
  EXPECT_EQ(wire["addressed_to"].toArray(), QJsonArray{bobId});
  const QByteArray payload = QByteArray::fromBase64(wire["payload"].toString().toLatin1());
  const QJsonArray recipients = wire["recipients"].toArray();
  ASSERT_EQ(recipients.size(), 3);
  // Same order as the targets above, since recipients are matched to devices by index. Each device
  // must open its own copy to the same payload.
  test::SyncDevice* opening[] = {&bob7, &bob8, &alice2};
  for (int i = 0; i < 3; ++i) {
    const QJsonObject r = recipients[i].toObject();
    EXPECT_EQ(r["device_id"].toInteger(), opening[i]->device.deviceId);
    EXPECT_EQ(r["msg_type"].toInt(), 10);
    const QByteArray sealed = QByteArray::fromBase64(r["ciphertext"].toString().toLatin1());
    EXPECT_EQ(opening[i]->device.open(alice.device, sealed), payload);
  }
  EXPECT_EQ(alice.scalar("SELECT msg_type FROM messages WHERE id = 'm1'"), 0);
  EXPECT_EQ(status("m1"), 0);
  // Messages keep milliseconds and conversations keep seconds, hence the division.
  EXPECT_EQ(alice.scalar("SELECT last_message_at FROM conversations WHERE id = 'd1'"), createdAt("m1") / 1000);
  EXPECT_EQ(alice.scalar("SELECT unread_count FROM conversations WHERE id = 'd1'"), 0);
  EXPECT_EQ(retryCount("m1"), 0);  // offline: the first try counted nothing

  // An attachment's row, written when its upload began, gets its final attachment and time.
  await(outbox.insertPendingAttachmentRow("described", "caption", "d1", false, "m2", aliceId));
  clock.advance(Millis(5000));
  // The row for m2 already exists, so this send must update it. The helper's text is hi, yet the
  // row keeps its caption; the attachment is replaced and the created time moves to the time of
  // this send, five seconds after the row was written.
  OutboxManager::Send upload = directSend("m2", {bob7.target()});
  upload.attachment = QByteArray("uploaded");
  upload.rowAlreadyInserted = true;
  await(outbox.enqueueSend(upload));
  EXPECT_EQ(alice.scalar("SELECT COUNT(*) FROM messages WHERE id = 'm2' AND CAST(attachment AS TEXT) = 'uploaded' AND "
                         "content = 'caption' AND msg_type = 0"),
            1);
  EXPECT_EQ(createdAt("m2"), clock.nowMs());
}

TEST_F(OutboxEnqueueTest, GroupsNameEachUserOnceAndSecretChannelsMoveNoConversation) {
  await(outbox.enqueueSenderKeySend(groupSend("g-m", {bob7.target(), bob8.target(), carol.target(), alice2.target()})));
  // Four targets belong to three users, so bob is named once here while the record still holds
  // four targets.
  EXPECT_EQ(recipientIds("g-m"), QStringLiteral(R"(["%1","%2","%3"])").arg(bobId, carolId, aliceId));
  const QJsonObject senderKey = record("g-m")["sender_key"].toObject();
  EXPECT_EQ(senderKey["secret"], false);
  EXPECT_EQ(senderKey["targets"].toArray().size(), 4);
  // On the first message none of these devices has the sender key yet, so each target carries its
  // own sealed hand-out.
  for (const QJsonValue& t : senderKey["targets"].toArray()) EXPECT_TRUE(t["key_hand_out"].isString());
  EXPECT_EQ(QByteArray::fromBase64(senderKey["key_hand_out"].toString().toLatin1()).size(), 103);
  EXPECT_EQ(alice.scalar("SELECT msg_type FROM messages WHERE id = 'g-m'"), 12);
  EXPECT_EQ(alice.scalar("SELECT last_message_at FROM conversations WHERE id = '" + g1 + "'"), createdAt("g-m") / 1000);

  // The second message to the same devices needs no hand-outs.
  await(
      outbox.enqueueSenderKeySend(groupSend("g-m2", {bob7.target(), bob8.target(), carol.target(), alice2.target()})));
  for (const QJsonValue& t : record("g-m2")["sender_key"].toObject()["targets"].toArray())
    EXPECT_FALSE(t.toObject().contains("key_hand_out"));

  // A secret send stores its message row under the channel id but must not create a conversation
  // for it.
  await(outbox.enqueueSenderKeySend(groupSend("s-m", {bob7.target()}, crypto::MessageScopeKind::secret, channel1)));
  EXPECT_EQ(record("s-m")["sender_key"].toObject()["secret"], true);
  EXPECT_EQ(alice.scalar("SELECT COUNT(*) FROM conversations WHERE id = '" + channel1 + "'"), 0);
  EXPECT_EQ(alice.scalar("SELECT conversation_id = '" + channel1 + "' FROM messages WHERE id = 's-m'"), 1);
}

TEST_F(OutboxEnqueueTest, CreatedTimesFollowTheServicesClockAndTheNewestMessage) {
  // Puts the service 250 ms ahead of the local clock; the first message must carry the service's
  // time.
  align.noteServerTime(clock.nowMs() + 250);
  await(outbox.enqueueSend(directSend("first", {bob7.target()})));
  EXPECT_EQ(createdAt("first"), clock.nowMs() + 250);
  const qint64 later = clock.nowMs() + 600000;
  // Moves the first message ten minutes ahead of the local clock. The next two must still sort
  // after it, so they get one millisecond more than the newest message each time: later + 1, then
  // later + 2.
  alice.sql(QStringLiteral("UPDATE messages SET created_at = %1 WHERE id = 'first'").arg(later));
  await(outbox.enqueueSend(directSend("second", {bob7.target()})));
  await(outbox.enqueueSend(directSend("third", {bob7.target()})));
  EXPECT_EQ(createdAt("second"), later + 1);
  EXPECT_EQ(createdAt("third"), later + 2);
}

TEST_F(OutboxEnqueueTest, AFailedSealLeavesNoRowNoRecordAndNoAdvancedKey) {
  // These two sends set up a session and a sender key, so the snapshot below holds real state that
  // a failed seal could disturb.
  await(outbox.enqueueSend(directSend("m1", {bob7.target()})));
  await(outbox.enqueueSenderKeySend(groupSend("g-m", {bob7.target()})));
  const QString keysBefore = alice.device.snapshot();
  const qint64 conversationBefore = alice.scalar("SELECT last_message_at FROM conversations WHERE id = 'd1'");
  // Conversation times are in whole seconds, so without this step a wrongly written time could
  // equal the old one and go unnoticed.
  clock.advance(Millis(10000));
  const crypto::SealTarget gone{99, bobId};  // no bundle to fetch: the fetch fails

  // A target that can be sealed stands before the one that fails, so key steps taken for bob's
  // device would show up in the snapshot if they were kept.
  EXPECT_ANY_THROW(await(outbox.enqueueSend(directSend("m2", {bob7.target(), gone}))));
  EXPECT_ANY_THROW(await(outbox.enqueueSenderKeySend(groupSend("g-m2", {bob7.target(), gone}))));
  OutboxManager::ChangeNote note;
  note.noteId = "n1";
  note.scopeId = g1;
  note.scopeKind = crypto::MessageScopeKind::group;
  note.payload = "edit";
  note.targets = {gone};
  // This edit belongs to the note's transaction, so it must not remain when the note cannot be
  // sealed.
  note.apply = [](storage::Connection& c, const QDateTime&) {
    c.execute("UPDATE messages SET content = 'changed' WHERE id = 'g-m'");
  };
  EXPECT_ANY_THROW(await(outbox.enqueueChangeNote(note)));

  // The status reads -1 because no message row exists under the id.
  for (const char* id : {"m2", "g-m2", "n1"}) {
    EXPECT_EQ(status(id), -1) << id;
    EXPECT_FALSE(queued(id)) << id;
  }
  EXPECT_EQ(alice.scalar("SELECT COUNT(*) FROM messages WHERE content = 'changed'"), 0);
  EXPECT_EQ(alice.scalar("SELECT last_message_at FROM conversations WHERE id = 'd1'"), conversationBefore);
  EXPECT_EQ(alice.device.snapshot(), keysBefore);
}

TEST_F(OutboxEnqueueTest, ChangeNotesApplyInTheirTransactionAndGoOutAtOnce) {
  // Queued while offline. Connecting does not send it here, so the note is the one id expected on
  // the wire below.
  await(outbox.enqueueSend(directSend("m1", {bob7.target()})));
  socket.connect();
  OutboxManager::ChangeNote note;
  note.addressedTo = {bobId};
  note.noteId = "n1";
  note.scopeId = "d1";
  note.payload = "edit";
  note.targets = {bob7.target()};
  QDateTime appliedAt;
  // The callback gets the transaction's connection and the time of the change. It writes to a
  // local variable by reference, which holds because await returns after the callback has run.
  note.apply = [&appliedAt](storage::Connection& c, const QDateTime& time) {
    appliedAt = time;
    c.execute("UPDATE messages SET content = 'edited' WHERE id = 'm1'");
  };
  await(outbox.enqueueChangeNote(note));
  EXPECT_EQ(appliedAt.toMSecsSinceEpoch(), clock.nowMs());
  EXPECT_EQ(alice.scalar("SELECT COUNT(*) FROM messages WHERE id = 'm1' AND content = 'edited'"), 1);
  EXPECT_EQ(sentIds(), QStringList{"n1"});
  // The record leaves the outbox once it is sent, so the check that follows reads it from
  // recentSend instead.
  ASSERT_TRUE(waitUntil([&] { return !queued("n1"); }));
  // Its record was marked as a change.
  EXPECT_EQ(outbox.recentSend("n1")->ciphertext.contains(R"("change":true)"), true);
}

TEST_F(OutboxEnqueueTest, FailedWritesAreRetriedOnTheScheduleAndThe32ndGivesUpAndRenewsTheKey) {
  socket.connect();
  socket.channel().failWrites = true;
  outbox.start();
  await(outbox.enqueueSenderKeySend(groupSend("g-m", {bob7.target()})));
  QList<qint64> delays;
  // Each pass needs either a waiting retry timer or a record that is gone; the latter ends the
  // loop. The bound of 40 stops the test if the outbox never gives up.
  while (delays.size() < 40 && waitUntil([&] { return clock.pendingTimers() == 1 || !queued("g-m"); }, 5000) &&
         queued("g-m")) {
    delays << clock.nextDueMs() - clock.nowMs();
    // The first try failed while enqueueing, so one failure is already counted when the first
    // delay is read, and the two numbers stay equal from then on.
    EXPECT_EQ(retryCount("g-m"), delays.size());
    // Jumps the test clock to the timer, so about 13 minutes of waiting (31 s of doubling and 26
    // times 30 s) pass without real delay.
    clock.fireNext();
    ASSERT_TRUE(waitUntil([&] { return clock.pendingTimers() == 0; }));
  }
  // The delay doubles from 1 s to 16 s and then stays at 30 s. That makes 31 delays between 32
  // tries; the last failure sets no timer and drops the record.
  QList<qint64> expected{1000, 2000, 4000, 8000, 16000};
  while (expected.size() < 31) expected << 30000;
  EXPECT_EQ(delays, expected);
  EXPECT_EQ(status("g-m"), 4);
  // The signing private key is present on alice's own sender key, so this picks that row and not a
  // key received from someone else. After giving up, the key must be marked for renewal.
  EXPECT_EQ(alice.scalar("SELECT must_renew FROM sender_keys WHERE scope_id = '" + g1 +
                         "' AND signing_private_key IS NOT NULL"),
            1);
}

}  // namespace
}  // namespace ravok::sync
