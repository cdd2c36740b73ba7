// The service's answers to queued sends: holds for its wait, the hand-back threshold, the refusal
// table, and re-addressing for the devices it names, one after another per id, with passing
// failures kept queued and unusable answers ignored.

#include <gtest/gtest.h>
#include <QJsonArray>

#include "core/network/api_exception.h"
#include "core/network/auth_api.h"
#include "send_fixture.h"

namespace ravok::sync {
namespace {

using crypto::test::aliceId;
using crypto::test::bobId;
using ravok::test::sleepUntil;
using ravok::test::waitUntil;
using test::g1;

// These tests play the service's side of a send: a row is queued or a text sent through the
// pipeline, its frame reaches the socket, and an error or device_set_mismatch answer is delivered
// on the channel. The outcome is read from the store, where message status 0 is waiting, 1 sent
// and 4 failed, and from the frames written. Expected changes are waited for, while an expected
// lack of change is watched for a short real time. The first test needs no outbox and checks only
// how an error becomes a hold.
TEST(SendRefusals, AHoldLastsTheServicesWaitOrFiveSeconds) {
  struct Case {
    QJsonObject error;
    std::optional<SendHoldRefusal> hold;
  };
  // A wait of 12 gives 12000 ms, and 2.9 is cut to whole seconds, 2000 ms. One that is missing, 0
  // or a string gives 5000 ms. An id that is empty or not a string yields no hold, for there is no
  // send to put back, and FORBIDDEN yields none even with a wait beside it.
  const Case cases[] = {
      {{{"code", "rate_limited"}, {"client_msg_id", "m"}, {"retry_after_seconds", 12}},
       SendHoldRefusal{"m", Millis(12000), SendHoldReason::rateLimited}},
      {{{"code", "try_again"}, {"client_msg_id", "m"}}, SendHoldRefusal{"m", Millis(5000), SendHoldReason::tryAgain}},
      {{{"code", "try_again"}, {"client_msg_id", "m"}, {"retry_after_seconds", 0}},
       SendHoldRefusal{"m", Millis(5000), SendHoldReason::tryAgain}},
      {{{"code", "rate_limited"}, {"client_msg_id", "m"}, {"retry_after_seconds", 2.9}},
       SendHoldRefusal{"m", Millis(2000), SendHoldReason::rateLimited}},
      // A key of another type counts as absent.
      {{{"code", "rate_limited"}, {"client_msg_id", "m"}, {"retry_after_seconds", "12"}},
       SendHoldRefusal{"m", Millis(5000), SendHoldReason::rateLimited}},
      {{{"code", "rate_limited"}, {"client_msg_id", 7}}, std::nullopt},
      {{{"code", "try_again"}, {"client_msg_id", ""}}, std::nullopt},
      {{{"code", "FORBIDDEN"}, {"client_msg_id", "m"}, {"retry_after_seconds", 12}}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(sendHoldRefusal(relayErrorEnvelopeOf(c.error)), c.hold) << c.error.size();
}

class OutboxRefusalsTest : public test::SendFixture {
 protected:
  // A queued row (from `queue`) goes out and counts as sent.
  void sent(const QString& id) {
    outbox.start();
    // An ASSERT in a helper ends only the helper; the calling test goes on.
    ASSERT_TRUE(waitUntil([&] { return !queued(id) && status(id) == 1; })) << id.toStdString();
  }
  // The default of 600 seconds is longer than any clock step in these tests, so a hold made with
  // it does not end during a test.
  void refuse(const QString& id, const QString& code, int retryAfter = 600) {
    socket.channel().deliver("error", {{"code", code}, {"client_msg_id", id}, {"retry_after_seconds", retryAfter}});
  }
  void mismatch(const QString& id, const QJsonArray& users, const QJsonObject& more = {}) {
    QJsonObject payload = more;
    payload.insert("client_msg_id", id);
    payload.insert("users", users);
    socket.channel().deliver("device_set_mismatch", payload);
  }
  static QJsonArray named(const QString& user, const QJsonArray& devices) {
    return QJsonArray{QJsonObject{{"user_id", user}, {"active_device_ids", devices}}};
  }
  int framesFor(const QString& id) { return int(sentIds().count(id)); }
  // An own sender key of the scope, to see it marked for renewal.
  void ownKey(const QString& scope) {
    // The private signing key must not be null, for renewed() looks only at rows that have one.
    // must_renew is left unset, so marking it is up to the code under test.
    alice.sql(
        "INSERT INTO sender_keys (scope_id, sender_user_id, sender_device_id, key_id, chain_key, "
        "message_number, signing_public_key, signing_private_key, created_at) VALUES ('" +
        scope + "', '" + aliceId + "', 1, x'01', x'02', 0, x'03', x'04', 0);");
  }
  bool renewed(const QString& scope) {
    return alice.scalar("SELECT MAX(must_renew) FROM sender_keys WHERE scope_id = '" + scope +
                        "' AND signing_private_key IS NOT NULL") == 1;
  }
  static QByteArray senderKeyWire(bool secret) {
    SenderKeyWire wire{secret, "c2s=", "aG8=", {{bobId, 7, std::nullopt}}, false};
    return wire.encode();
  }
  // A text that went out through the pipeline; its id.
  QString sentText(const QString& conversationId, const QString& text = QStringLiteral("hi")) {
    EXPECT_TRUE(succeeded(ravok::test::await(pipeline.send(conversationId, text))));
    const QString id = newest(conversationId);
    EXPECT_TRUE(waitUntil([&] { return !queued(id) && status(id) == 1; }));
    return id;
  }
};

TEST_F(OutboxRefusalsTest, AHeldSendIsQueuedAgainAndWrittenAgainAfterTheServicesWait) {
  queue("m1", directWire());
  sent("m1");
  refuse("m1", "rate_limited", 12);
  ASSERT_TRUE(waitUntil([&] { return queued("m1") && status("m1") == 0 && outbox.isHeld("m1"); }));
  // One millisecond short of the 12 seconds. The condition below is never true, so that call just
  // lets 30 ms of real time pass in which a frame sent too early would show.
  clock.advance(Millis(11999));
  sleepUntil([] { return false; }, 30);
  EXPECT_EQ(framesFor("m1"), 1);
  // At exactly 12000 ms the hold ends: the limit itself counts as over.
  clock.advance(Millis(1));
  ASSERT_TRUE(waitUntil([&] { return !queued("m1") && status("m1") == 1; }));
  EXPECT_EQ(framesFor("m1"), 2);
  EXPECT_FALSE(outbox.isHeld("m1"));
}

TEST_F(OutboxRefusalsTest, BeyondTwentyHeldATextGoesBackToAComposerOfItsConversationOnly) {
  QList<ReturnedSend> returned;
  const Subscription composer = outbox.returnedSends("c1", [&](const ReturnedSend& r) { returned << r; });
  for (int i = 0; i < OutboxManager::kMaxHeldSends; ++i) queue(QStringLiteral("h%1").arg(i), directWire());
  queue("text", directWire());
  alice.sql("UPDATE messages SET reply_to = 'question' WHERE id = 'text';");
  queue("no-composer", directWire(), 0, "c2");
  queue("photo", directWire());
  alice.sql("UPDATE messages SET attachment = x'0a01' WHERE id = 'photo';");
  const QByteArray note = directWireJson({bobId}, QByteArray("p"), {{bobId, 7, "Y2lwaGVy", 11}}, true).toUtf8();
  queue("note", note);
  alice.sql("DELETE FROM messages WHERE id = 'note';");  // a note changes a message; it has no row
  outbox.start();
  ASSERT_TRUE(waitUntil([&] { return count("outbox") == 0; }));

  for (int i = 0; i < OutboxManager::kMaxHeldSends; ++i) refuse(QStringLiteral("h%1").arg(i), "rate_limited");
  // All these holds must be in place before the next refusals, or those would still find room and
  // be held too.
  ASSERT_TRUE(waitUntil([&] { return count("outbox") == OutboxManager::kMaxHeldSends; }));
  // Beyond the limit the four go three ways: the text returns to its composer, the photo and the
  // text without a composer fail, and the note is held all the same, since it has no message to
  // hand back or mark failed.
  for (const char* id : {"text", "no-composer", "photo", "note"}) refuse(id, "try_again");
  ASSERT_TRUE(waitUntil([&] { return returned.size() == 1; }));
  EXPECT_EQ(returned[0], (ReturnedSend{"c1", "text", QStringLiteral("question"), SendHoldReason::tryAgain}));
  EXPECT_EQ(count("messages", "id = 'text'"), 0);
  ASSERT_TRUE(waitUntil([&] { return status("no-composer") == 4 && status("photo") == 4 && outbox.isHeld("note"); }));
  // The text nobody would take stays in its thread, failed; neither is queued or held.
  for (const char* id : {"text", "no-composer", "photo"}) {
    EXPECT_FALSE(queued(id)) << id;
    EXPECT_FALSE(outbox.isHeld(id)) << id;
  }
  EXPECT_EQ(returned.size(), 1);

  // A stored text neither remembered nor held goes back too.
  alice.sql(
      "INSERT INTO messages (id, conversation_id, sender_id, content, msg_type, created_at, status) "
      "VALUES ('old', 'c1', '" +
      aliceId + "', 'old text', 0, 1, 1);");
  // This row was put straight into messages and never queued, so there is no outbox record to send
  // again; its content column supplies the text.
  refuse("old", "rate_limited");
  ASSERT_TRUE(waitUntil([&] { return returned.size() == 2; }));
  EXPECT_EQ(returned[1].text, "old text");
}

TEST_F(OutboxRefusalsTest, RefusalsFailTheSendDirectOnesIncluded) {
  struct Case {
    const char* what;
    const char* kind;  // direct, group, secret
    const char* code;
    bool renewed;
  };
  // Renewal needs both a sender-key send and a code that does not say the peer is gone: FORBIDDEN
  // renews for a group but not for a direct send, and PEER_BLOCKED does not renew even for a
  // group.
  const Case cases[] = {
      {"a deleted peer", "direct", "ACCOUNT_DELETED", false},
      {"a peer who blocked", "direct", "PEER_BLOCKED", false},
      {"any other code, direct", "direct", "FORBIDDEN", false},
      {"any other code, group", "group", "FORBIDDEN", true},
      {"a gone peer, group", "group", "PEER_BLOCKED", false},
      {"any other code, secret", "secret", "VALIDATION_FAILED", true},
      {"a gone peer, secret", "secret", "ACCOUNT_DELETED", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString id = QStringLiteral("r%1").arg(++n);
    const QString scope = QStringLiteral("scope%1").arg(n);
    // Direct cases get a key too, so an unmarked key means it was left alone and not that there
    // was none.
    ownKey(scope);
    const QByteArray wire =
        QLatin1String(c.kind) == QLatin1String("direct") ? directWire() : senderKeyWire(c.kind[0] == 's');
    queue(id, wire, 0, scope);
    outbox.start();
    // n is the running total, one frame per case. Waiting for the frame and not for the sent mark
    // lets the refusal arrive while the send may still be unconfirmed.
    ASSERT_TRUE(waitUntil([&] { return socket.frames().size() == n; })) << c.what;
    refuse(id, c.code);
    EXPECT_TRUE(waitUntil([&] { return status(id) == 4 && !queued(id); })) << c.what;
    // An expected renewal gets up to 2000 ms to appear; where none is expected, its absence is
    // watched for 50 ms.
    EXPECT_TRUE(sleepUntil([&] { return renewed(scope); }, c.renewed ? 2000 : 50) == c.renewed) << c.what;
  }

  // Answers that name no send or give no code change nothing.
  queue("u", directWire());
  sent("u");
  // In turn: no code, a code that is a number, and the id under a key of another name. Any of them
  // taken as a refusal would move the status away from 1.
  socket.channel().deliver("error", {{"client_msg_id", "u"}});
  socket.channel().deliver("error", {{"client_msg_id", "u"}, {"code", 5}});
  socket.channel().deliver("error", {{"code", "FORBIDDEN"}, {"client_cmd_id", "u"}});
  sleepUntil([] { return false; }, 50);
  EXPECT_EQ(status("u"), 1);
}

TEST_F(OutboxRefusalsTest, ADirectSendIsSealedAgainForThePeersNewDevice) {
  const QString id = sentText("d1");
  test::SyncDevice bob8{bobId, 8, clock, bundles, lists};
  lists.devices[bobId] = {7, 8};
  mismatch(id, named(bobId, {7, 8}));
  ASSERT_TRUE(waitUntil([&] { return framesFor(id) == 2 && status(id) == 1 && !queued(id); }));
  QList<int> devices;
  for (const QJsonObject& frame : socket.framesOfType("send_message")) {
    const QJsonObject payload = frame.value("payload").toObject();
    if (payload.value("message_id") != id) continue;
    // Cleared for each matching frame, so the list ends with the devices of the last one, which
    // must name 7 again beside 8 and not just the new device.
    devices.clear();
    for (const QJsonValue& r : payload.value("recipients").toArray()) devices << r["device_id"].toInt();
  }
  EXPECT_EQ(devices, (QList<int>{7, 8}));
}

TEST_F(OutboxRefusalsTest, APassingFailureLeavesTheSendQueuedAndADefiniteOneFailsIt) {
  test::SyncDevice bob8{bobId, 8, clock, bundles, lists};
  struct Case {
    const char* what;
    std::exception_ptr onDeviceList;
    std::exception_ptr onBundle;
    bool staysQueued;
  };
  // No status at all, 429 and 503 may pass, so the send stays queued. A gone device and a 403 are
  // answers that waiting would not change, so the send fails.
  const Case cases[] = {
      {"no answer", std::make_exception_ptr(network::ApiException("timed out")), nullptr, true},
      {"429", std::make_exception_ptr(network::ApiException("slow down", 429, QStringLiteral("RATE_LIMITED"))), nullptr,
       true},
      {"503", std::make_exception_ptr(network::ApiException("down", 503)), nullptr, true},
      {"503 on a key bundle", nullptr, std::make_exception_ptr(network::ApiException("down", 503)), true},
      {"a device gone", nullptr, std::make_exception_ptr(network::DeviceGone(bobId, 8)), false},
      {"403", std::make_exception_ptr(network::ApiException("no", 403, QStringLiteral("FORBIDDEN"))), nullptr, false},
  };
  for (const Case& c : cases) {
    // The previous case's failures must go first, or this case's opening send would meet them. The
    // cache is dropped so that this send reads the list with device 7 alone.
    lists.failure = nullptr;
    bundles.failure = nullptr;
    lists.devices[bobId] = {7};
    alice.manager.invalidateDeviceCacheForUser(bobId);
    const QString id = sentText("d1", c.what);
    lists.devices[bobId] = {7, 8};
    lists.failure = c.onDeviceList;
    bundles.failure = [&c](const QString&, qint64 device) { return device == 8 ? c.onBundle : nullptr; };
    mismatch(id, named(bobId, {7, 8}));
    if (c.staysQueued) {
      // A retry count of 1 shows that a failed lookup is counted like a failed write.
      ASSERT_TRUE(waitUntil([&] { return queued(id) && retryCount(id) == 1; })) << c.what;
      EXPECT_EQ(status(id), 0) << c.what;
    } else {
      ASSERT_TRUE(waitUntil([&] { return status(id) == 4; })) << c.what;
      EXPECT_FALSE(queued(id)) << c.what;
    }
  }
  // The failed-write schedule sends the queued ones again.
  lists.failure = nullptr;
  bundles.failure = nullptr;
  const int before = int(socket.frames().size());
  clock.advance(Millis(1000));
  // Four of the six cases stayed queued, and each gives one frame once 1000 ms have passed and the
  // lookups work again.
  ASSERT_TRUE(waitUntil([&] { return socket.frames().size() == before + 4; }));
}

TEST_F(OutboxRefusalsTest, AGroupSendNamingANonMemberFailsAndRenewsTheKey) {
  const QString id = sentText(g1);
  // A user outside the group is not added as a recipient because an answer names them; the send is
  // given up instead.
  mismatch(id, named("mallory", {5}));
  ASSERT_TRUE(waitUntil([&] { return status(id) == 4; }));
  EXPECT_FALSE(queued(id));
  EXPECT_TRUE(waitUntil([&] { return renewed(g1); }));
}

TEST_F(OutboxRefusalsTest, TwoMismatchesForOneIdRunOneAfterTheOther) {
  const QString id = sentText("d1");
  test::SyncDevice bob8{bobId, 8, clock, bundles, lists};
  lists.devices[bobId] = {7, 8};
  const int fetches = lists.fetches;
  // Closed before the answers arrive, so the first is stopped inside its device list fetch while
  // the second comes in.
  lists.gate.close();
  mismatch(id, named(bobId, {7, 8}));
  mismatch(id, named(bobId, {7, 8}));
  ASSERT_TRUE(waitUntil([&] { return lists.gate.waiting() == 1; }));
  sleepUntil([] { return false; }, 50);
  EXPECT_EQ(lists.gate.waiting(), 1u);  // the second waits for the first to end
  EXPECT_EQ(lists.fetches, fetches + 1);
  lists.gate.open();
  // The original frame and one for each answer: the second answer is put off, not dropped as a
  // duplicate.
  ASSERT_TRUE(waitUntil([&] { return framesFor(id) == 3 && status(id) == 1 && !queued(id); }));
}

TEST_F(OutboxRefusalsTest, UnusableMismatchesChangeNothing) {
  const QString id = sentText("d1");
  const int fetches = lists.fetches;
  const QJsonValue unusable[] = {QJsonValue(),
                                 QJsonArray{},
                                 QJsonValue("bob"),
                                 QJsonArray{QJsonObject{{"user_id", 5}}},
                                 QJsonArray{QJsonObject{{"user_id", bobId}, {"active_device_ids", QJsonArray{"x"}}}},
                                 QJsonArray{QJsonObject{{"user_id", bobId}, {"active_device_ids", 7}}}};
  for (const QJsonValue& users : unusable) {
    QJsonObject payload{{"client_msg_id", id}};
    if (!users.isNull()) payload.insert("users", users);
    socket.channel().deliver("device_set_mismatch", payload);
  }
  // A send the outbox no longer knows: another's when it names a channel, else it failed.
  alice.sql(
      "INSERT INTO messages (id, conversation_id, sender_id, content, msg_type, created_at, status) VALUES "
      "('channel-one', 'x', 'alice', '', 0, 1, 1), ('lost', 'x', 'alice', '', 0, 1, 1);");
  // This row and the next are alike but for the id; the channel_id key alone spares this one from
  // being failed.
  mismatch("channel-one", named(bobId, {7}), {{"channel_id", "ch"}});
  mismatch("lost", named(bobId, {7}));
  // The one change expected here comes from the answer delivered last, so the earlier ones have
  // had their chance before the unchanged values are read.
  ASSERT_TRUE(waitUntil([&] { return status("lost") == 4; }));
  sleepUntil([] { return false; }, 30);
  EXPECT_EQ(status("channel-one"), 1);
  EXPECT_EQ(status(id), 1);
  EXPECT_EQ(framesFor(id), 1);
  EXPECT_EQ(lists.fetches, fetches);
}

}  // namespace
}  // namespace ravok::sync
