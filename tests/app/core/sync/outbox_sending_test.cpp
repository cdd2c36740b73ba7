// Queued rows going out over the socket: the confirmed sent mark, retries, order, frames and the
// service's acknowledgements of secret-channel sends.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <limits>

#include "sync_fixture.h"

namespace ravok::sync {
namespace {

using crypto::test::aliceId;
using crypto::test::bobId;
using ravok::test::waitUntil;
using test::OutboxFixture;

// These tests put encoded records in the outbox and follow them through a flush: each is decoded,
// cut into one or more frames and written to the socket. The row stays queued and in flight until
// the frames are confirmed, by an answered ping for ordinary sends and by one secret_ack per frame
// for secret ones. Only then does it leave the outbox and its message status rise from 0 to 1. The
// two functions here build sender-key records of a chosen size, and the first test covers the
// encoding alone.
QByteArray senderKeyWire(bool secret, const QList<crypto::WsSenderKeyTarget>& targets) {
  SenderKeyWire wire;
  wire.secret = secret;
  wire.ciphertext = QStringLiteral("c2VuZGVyIGtleQ==");
  wire.keyHandOut = QStringLiteral("aGFuZC1vdXQ=");
  wire.targets = targets;
  return wire.encode();
}

// Lists all devices of one user before the next user: users(2, 2) gives u000/1, u000/2, u001/1,
// u001/2. The zero padding makes text order equal number order, so slice limits such as u099 can
// be foretold.
QList<crypto::WsSenderKeyTarget> users(int count, int devices = 1, int handOutChars = 0) {
  QList<crypto::WsSenderKeyTarget> out;
  for (int u = 0; u < count; ++u) {
    for (int d = 1; d <= devices; ++d) {
      crypto::WsSenderKeyTarget t{QStringLiteral("u%1").arg(u, 3, 10, QLatin1Char('0')), d, std::nullopt};
      if (handOutChars > 0) t.keyHandOut = QString(handOutChars, 'h');
      out.append(t);
    }
  }
  return out;
}

class OutboxSendingTest : public OutboxFixture {};

TEST_F(OutboxSendingTest, RecordsReadBackAndBrokenOnesAreRefusedByName) {
  const QByteArray direct = directWireJson({bobId}, QByteArray("p"), {{bobId, 7, "Yw==", 10}}, false).toUtf8();
  EXPECT_FALSE(direct.contains("change"));
  EXPECT_EQ(direct,
            QStringLiteral(R"({"recipients":[{"user_id":"%1","device_id":7,"ciphertext":"Yw==","msg_type":10}],)"
                           R"("payload":"cA==","addressed_to":["%1"]})")
                .arg(bobId)
                .toUtf8());
  EXPECT_EQ(std::get<DirectWire>(decodeOutboxWire(direct)),
            (DirectWire{{{bobId, 7, "Yw==", 10}}, QByteArray("p"), {bobId}, false}));
  // One target with a hand-out and one without: the missing one must come back as nullopt, not as
  // an empty string.
  SenderKeyWire note{true, "Yw==", "aA==", {{bobId, 7, QStringLiteral("aG8=")}, {aliceId, 2, std::nullopt}}, true};
  EXPECT_EQ(std::get<SenderKeyWire>(decodeOutboxWire(note.encode())), note);
  EXPECT_TRUE(isChangeNote(decodeOutboxWire(note.encode())));

  struct Case {
    const char* bytes;
    // Null where only the type of the error matters, not its text.
    const char* error;
  };
  const Case broken[] = {
      {"[1,2]", "outbox payload"},
      {"not json", "outbox payload"},
      {R"({"payload":"cA=="})", "outbox recipients"},
      {R"({"recipients":[{"user_id":"u","device_id":"7","ciphertext":"Yw==","msg_type":10}]})", nullptr},
      {R"({"sender_key":{"ciphertext":"Yw==","key_hand_out":"aA==","targets":[{"user_id":"u"}]}})", nullptr},
      {R"({"sender_key":{"ciphertext":1,"key_hand_out":"aA==","targets":[]}})", nullptr},
  };
  for (const Case& c : broken) {
    try {
      decodeOutboxWire(c.bytes);
      ADD_FAILURE() << c.bytes << " was read";
    } catch (const OutboxWireError& e) {
      if (c.error) {
        EXPECT_STREQ(e.what(), c.error) << c.bytes;
      }
    }
  }
  // A number past the 64-bit range (a damaged store) is held within it, not cast.
  const DirectWire huge = std::get<DirectWire>(
      decodeOutboxWire(R"({"recipients":[{"user_id":"u","device_id":1e300,"ciphertext":"","msg_type":10}]})"));
  // Casting an out-of-range double to an integer is undefined in C++; the clamp turns 1e300 into
  // 2^63 - 1.
  EXPECT_EQ(huge.recipients.first().deviceId, std::numeric_limits<qint64>::max());
}

TEST_F(OutboxSendingTest, NothingCountsOfflineAndAFlushSendsTheOldestFirst) {
  queue("c", directWire());
  queue("a", directWire());
  queue("b", directWire());
  queue("b2", directWire());
  // Queued as c, a, b, b2 but timed a at 1000, b and b2 at 2000, c at 3000, so sending in
  // insertion order would wrongly put c first.
  alice.sql(
      "UPDATE outbox SET queued_at = 3000 WHERE id = 'c'; UPDATE outbox SET queued_at = 1000 WHERE id = 'a';"
      "UPDATE outbox SET queued_at = 2000 WHERE id IN ('b', 'b2');");
  outbox.start();
  ravok::test::sleepUntil([] { return false; }, 30);
  EXPECT_TRUE(socket.frames().isEmpty());
  // Without a connection no attempt is made, so none is counted against the row.
  EXPECT_EQ(retryCount("a"), 0);

  socket.connect();  // the connection's flush
  ASSERT_TRUE(waitUntil([&] { return !queued("c"); }));
  EXPECT_EQ(sentIds(), (QStringList{"a", "b", "b2", "c"}));
  for (const char* id : {"a", "b", "b2", "c"}) EXPECT_EQ(status(id), 1) << id;
}

TEST_F(OutboxSendingTest, ARowIsSentOnlyOnceAPingAfterItIsAnsweredAndIsNeverWrittenTwiceMeanwhile) {
  socket.connect();
  // Pings now stay unanswered until the test answers them, which holds a frame between written and
  // confirmed.
  socket.channel().autoAnswer = false;
  queue("r1", directWire());
  outbox.start();
  ASSERT_TRUE(waitUntil([&] { return outbox.isInFlight("r1") && socket.frames().size() == 1; }));
  EXPECT_EQ(status("r1"), 0);
  EXPECT_TRUE(queued("r1"));
  outbox.start();  // another flush while the frame waits for its confirmation
  // An answer about the send waits until its bookkeeping is done.
  bool waited = false;
  std::optional<int> statusThen;
  // The coroutine reaches its captures through the lambda object, so the lambda is kept in a named
  // variable that outlives the wait, as is the returned task.
  auto waiting = [&]() -> QCoro::Task<void> {
    co_await outbox.sendInFlight("r1");
    waited = true;
    auto query = [](storage::Connection& c) {
      return c.selectFirst("SELECT status FROM messages WHERE id = 'r1'",
                           [](const storage::Row& r) { return r.value<int>(0); });
    };
    // Read straight after the wait ends: a 1 shows that the sent mark was stored before anything
    // waiting on the send went on.
    statusThen = co_await alice.db.run(std::move(query));
  };
  auto waiter = waiting();
  ravok::test::sleepUntil([] { return false; }, 30);
  EXPECT_EQ(sentIds(), QStringList{"r1"});
  EXPECT_FALSE(waited);
  socket.channel().answerPings();
  ASSERT_TRUE(waitUntil([&] { return statusThen.has_value(); }));
  EXPECT_EQ(statusThen, 1);
  EXPECT_FALSE(queued("r1"));
  EXPECT_FALSE(outbox.isInFlight("r1"));
  EXPECT_TRUE(outbox.recentSend("r1"));

  // A flush of several rows waits for no round trip per row: two pings confirm four frames.
  for (const char* id : {"r2", "r3", "r4", "r5"}) queue(id, directWire());
  const int pingsBefore = socket.channel().pingsWritten;
  outbox.start();
  ASSERT_TRUE(waitUntil([&] { return socket.frames().size() == 5; }));
  socket.channel().answerPings();
  // With autoAnswer off the second round is answered by hand as well, so its ping must have been
  // written first.
  ASSERT_TRUE(waitUntil([&] { return socket.channel().pingsWritten == pingsBefore + 2; }));
  socket.channel().answerPings();
  ASSERT_TRUE(waitUntil([&] { return !queued("r5"); }));
  for (const char* id : {"r2", "r3", "r4", "r5"}) EXPECT_EQ(status(id), 1) << id;

  // A frame whose connection ends before the answer stays queued, its attempt uncounted, and goes
  // out again on the next connection.
  queue("r6", directWire());
  outbox.start();
  ASSERT_TRUE(waitUntil([&] { return socket.frames().size() == 6; }));
  socket.disconnect();
  ASSERT_TRUE(waitUntil([&] { return !outbox.isInFlight("r6"); }));
  EXPECT_EQ(status("r6"), 0);
  EXPECT_EQ(retryCount("r6"), 0);
  socket.connect();
  ASSERT_TRUE(waitUntil([&] { return !queued("r6"); }));
  // mid(5) skips r1 to r5, which leaves the two writes of r6.
  EXPECT_EQ(sentIds().mid(5), (QStringList{"r6", "r6"}));
  EXPECT_EQ(status("r6"), 1);
}

TEST_F(OutboxSendingTest, ALateSentMarkNeverLowersAStatusAndNeverRaisesAFailure) {
  const int before[] = {0, 2, 3, 4};
  // Only 0 rises to 1; 2 and 3 are already further along and 4 is a failure. The rows leave the
  // outbox in all four cases.
  const int after[] = {1, 2, 3, 4};
  for (int i = 0; i < 4; ++i) queue(QStringLiteral("s%1").arg(i), directWire(), before[i]);
  socket.connect();
  outbox.start();
  ASSERT_TRUE(waitUntil([&] { return !queued("s3"); }));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(status(QStringLiteral("s%1").arg(i)), after[i]) << before[i];
}

TEST_F(OutboxSendingTest, AnUndecodableRecordFailsItsMessageAtOnce) {
  // Valid JSON but not an object, so no retry could ever turn it into a frame.
  queue("bad", "[1,2]");
  socket.connect();
  outbox.start();
  ASSERT_TRUE(waitUntil([&] { return !queued("bad"); }));
  EXPECT_EQ(status("bad"), 4);
  EXPECT_TRUE(socket.frames().isEmpty());
}

TEST_F(OutboxSendingTest, SecretFramesAreAcknowledgedOneByOne) {
  // 250 users with one device each, at no more than 100 targets a frame, make three frames.
  queue("sec", senderKeyWire(true, users(250)), 0, "channel-1");
  socket.connect();
  outbox.start();
  ASSERT_TRUE(waitUntil([&] { return socket.frames().size() == 3; }));
  for (const QJsonObject& frame : socket.frames()) EXPECT_EQ(frame.value("type").toString(), "secret_send");
  // One object serves for all three frames, since an acknowledgement names the send and not the
  // frame. The outbox has to count them, and two of three must not be enough.
  const QJsonObject ack{{"client_msg_id", "sec"}};
  socket.channel().deliver("secret_ack", ack);
  socket.channel().deliver("secret_ack", QJsonObject{{"client_msg_id", "someone else's"}});
  socket.channel().deliver("secret_ack", ack);
  ravok::test::sleepUntil([] { return false; }, 30);
  EXPECT_TRUE(queued("sec"));
  EXPECT_EQ(status("sec"), 0);
  socket.channel().deliver("secret_ack", ack);
  ASSERT_TRUE(waitUntil([&] { return !queued("sec"); }));
  EXPECT_EQ(status("sec"), 1);
  EXPECT_EQ(socket.channel().pingsWritten, 0);  // the acknowledgements confirm a secret send
}

TEST_F(OutboxSendingTest, FramesForManyUsersAndForOneUserWithManyDevicesStayWithinTheirBounds) {
  QList<crypto::WsSenderKeyTarget> mixedCase{{"Ab", 1, std::nullopt}, {"aB", 2, std::nullopt}};
  queue("many", senderKeyWire(false, users(150)));
  // One user's devices are not split over frames, so these 120 targets go out in one, above the
  // usual 100.
  queue("devices", senderKeyWire(false, users(1, 120)));
  // Each user brings two hand-outs of 1500 characters, so size cuts long before the target count
  // does: 65535 / 3000 allows at most 21 users, or 42 targets, in a frame.
  queue("large", senderKeyWire(false, users(300, 2, 1500)));
  queue("case", senderKeyWire(false, mixedCase));
  socket.connect();
  outbox.start();
  ASSERT_TRUE(waitUntil([&] { return !queued("case"); }));

  QHash<QString, QList<QJsonObject>> byId;
  for (const QJsonObject& frame : socket.frames()) {
    EXPECT_EQ(frame.value("type").toString(), "send_message");
    const QJsonObject payload = frame.value("payload").toObject();
    byId[payload.value("message_id").toString()].append(payload);
    const qsizetype bytes = QJsonDocument(frame).toJson(QJsonDocument::Compact).size();
    const qsizetype targets = payload.value("targets").toArray().size();
    if (payload.value("message_id").toString() != "devices") {
      EXPECT_LE(targets, 100);
      EXPECT_LE(bytes, 65535);
    }
  }
  const QList<QJsonObject>& many = byId["many"];
  ASSERT_EQ(many.size(), 2);
  EXPECT_EQ(many[0].value("targets").toArray().size(), 100);
  // through is inclusive and after exclusive: u000 to u099 here, u100 onwards in the next. The
  // first slice has no after and the last no through.
  EXPECT_EQ(many[0].value("slice").toObject(), (QJsonObject{{"through", "u099"}}));
  EXPECT_EQ(many[1].value("targets").toArray().size(), 50);
  EXPECT_EQ(many[1].value("slice").toObject(), (QJsonObject{{"after", "u099"}}));
  ASSERT_EQ(byId["devices"].size(), 1);
  EXPECT_EQ(byId["devices"][0].value("targets").toArray().size(), 120);
  EXPECT_FALSE(byId["devices"][0].contains("slice"));
  ASSERT_EQ(byId["case"].size(), 1);

  // Each user's devices in one frame, every target once, the slices joined end to end.
  const QList<QJsonObject>& large = byId["large"];
  // 600 targets at 100 a frame would make 6 frames, so more than 6 shows that size did the
  // cutting.
  EXPECT_GT(large.size(), 6);
  QSet<QString> seen;
  int total = 0;
  QString lastThrough;
  for (qsizetype i = 0; i < large.size(); ++i) {
    const QJsonObject slice = large[i].value("slice").toObject();
    // The first slice has no after key, which reads as an empty string and so equals the still
    // unset lastThrough.
    EXPECT_EQ(slice.value("after").toString(), lastThrough) << i;
    lastThrough = slice.value("through").toString();
    QSet<QString> inFrame;
    for (const QJsonValue& t : large[i].value("targets").toArray()) {
      inFrame.insert(t["user_id"].toString());
      ++total;
    }
    // Compared with earlier frames only once the whole frame is read, for two devices of one user
    // in the same frame are expected.
    for (const QString& user : inFrame) EXPECT_FALSE(seen.contains(user)) << user.toStdString();
    seen.unite(inFrame);
  }
  EXPECT_EQ(total, 600);
  EXPECT_EQ(seen.size(), 300);
}

}  // namespace
}  // namespace ravok::sync
