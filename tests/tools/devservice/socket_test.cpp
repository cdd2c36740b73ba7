// The real-time socket: admission, relaying direct messages, acknowledgements and receipts.

#include "service_fixture.h"
#include "support/task_helpers.h"

#include <QTcpSocket>

namespace ravok::devservice::test {
namespace {

// The msg_type is fixed at 10, and the relay test checks that it comes out unchanged on the other
// side. A ciphertext passed here has to be base64 text: a send whose ciphertext is "%%" gets an
// error frame.
QJsonObject recipient(const Account& to, const QString& ciphertext = QStringLiteral("Y2lwaGVy")) {
  return QJsonObject{{"user_id", to.userId}, {"device_id", to.deviceId}, {"ciphertext", ciphertext}, {"msg_type", 10}};
}

// The sender picks the message id. A mismatch or a refusal repeats it as client_msg_id, which is
// how the tests tie an answer to the send that caused it.
QJsonObject sendPayload(const QString& conversation, const QString& id, const QJsonArray& recipients) {
  return QJsonObject{{"conversation_id", conversation}, {"message_id", id}, {"recipients", recipients}};
}

// The status line the service answers a raw upgrade request with.
QByteArray upgradeStatus(quint16 port, const QString& token, const QByteArray& appVersion = "1.0.11") {
  // A plain TCP socket shows the HTTP status line itself, so the tests can compare it whole. The
  // socket is local, so its connection ends with the call, even after a 101.
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  // An empty answer equals none of the status lines the tests expect, so a failed connection shows
  // up as a failed comparison.
  if (!socket.waitForConnected(2000)) return {};
  // The token is percent-encoded because it sits in the query string, where a plain "+" or "&"
  // would change its meaning.
  socket.write("GET /v1/ws?token=" + QUrl::toPercentEncoding(token) +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nX-Ravok-App-Version: " +
               appVersion + "\r\n\r\n");
  // canReadLine() turns true only when a whole line has arrived, so readLine() does not cut the
  // status in half. trimmed() then drops the line ending.
  ravok::test::waitUntil([&] { return socket.canReadLine(); }, 2000);
  return socket.readLine().trimmed();
}

// Each obstacle is set up, checked and lifted again before the next one, so every status has a
// single cause. Keep that order when adding a case.
TEST_F(ServiceTest, UpgradesAreRefusedLikeTheService) {
  const Account a = signUp("a@example.com", "aaa");
  const quint16 port = service->port();
  EXPECT_EQ(upgradeStatus(port, "made-up"), "HTTP/1.1 401 Unauthorized");
  EXPECT_EQ(upgradeStatus(port, a.access), "HTTP/1.1 101 Switching Protocols");
  service->throttle("GET", "/v1/ws", 60);
  EXPECT_EQ(upgradeStatus(port, a.access), "HTTP/1.1 429 Too Many Requests");
  service->clearThrottles();
  // The helper announces 1.0.11 unless told otherwise, which is below 2.0.0 and gets the 426. The
  // same token passes once the header says 2.0.0.
  service->requireAppVersion("2.0.0");
  EXPECT_EQ(upgradeStatus(port, a.access), "HTTP/1.1 426 Upgrade Required");
  EXPECT_EQ(upgradeStatus(port, a.access, "2.0.0"), "HTTP/1.1 101 Switching Protocols");
  service->requireAppVersion({});
  // The test clock does the waiting. After 15 minutes the first access token is refused for the
  // rest of the test, while the refresh token still buys a new one.
  clock.advance(std::chrono::minutes(15));
  EXPECT_EQ(upgradeStatus(port, a.access), "HTTP/1.1 401 Unauthorized");
  const QString access =
      call("POST", "/v1/auth/refresh", {{"refresh_token", a.refresh}}).body.value("access_token").toString();

  auto ok = connect(access);
  EXPECT_TRUE(ok->waitConnected());

  // Suspension closes the open socket with the reason the app watches for.
  service->suspendAccount(a.userId, "spam");
  ASSERT_TRUE(ok->waitClosed());
  EXPECT_EQ(ok->closeReason(), "suspended");
  // A later connect also ends in a close with the reason, so a suspended user learns why either
  // way.
  auto again = connect(access);
  ASSERT_TRUE(again->waitClosed());
  EXPECT_EQ(again->closeReason(), "suspended");
}

// An outage of one user alone: the sockets close, and upgrades are refused until the cut ends.
TEST_F(ServiceTest, ACutClosesTheUsersSocketsAndRefusesThemForItsTime) {
  // The second account is the control: its socket has to outlive the cut of the first.
  const Account a = signUp("a@example.com", "aaa");
  const Account b = signUp("b@example.com", "bbb");
  auto open = connect(a.access);
  auto other = connect(b.access);
  ASSERT_TRUE(open->waitConnected());
  ASSERT_TRUE(other->waitConnected());
  // The command takes an email address and a number of seconds. The reply repeats the command
  // after "done", or after "refused" when no account has that address.
  EXPECT_EQ(service->control("cut a@example.com 10"), "control: done cut a@example.com 10");
  ASSERT_TRUE(open->waitClosed());
  EXPECT_EQ(open->closeReason(), "cut");
  EXPECT_TRUE(other->ws().isValid());
  EXPECT_EQ(upgradeStatus(service->port(), a.access), "HTTP/1.1 503 Service Unavailable");
  // This pins the end of the cut. After 9 of the 10 seconds the upgrade is still refused, and at 9
  // + 1 = 10 it is let in, so the last moment no longer belongs to the cut.
  clock.advance(std::chrono::seconds(9));
  EXPECT_EQ(upgradeStatus(service->port(), a.access), "HTTP/1.1 503 Service Unavailable");
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(upgradeStatus(service->port(), a.access), "HTTP/1.1 101 Switching Protocols");
  EXPECT_EQ(service->control("cut nobody@example.com 10"), "control: refused cut nobody@example.com 10");
}

// Three devices take part: a sends, b is the peer, and a2 is the sender's second device, which
// stays offline until its copy has been counted as waiting.
TEST_F(ServiceTest, RelaysDirectMessagesUntilEachDeviceAcknowledges) {
  const Account a = signUp("a@example.com", "aaa");
  const Account a2 = loginAs(a);
  const Account b = signUp("b@example.com", "bbb");
  const QString conv = direct(a, b);
  auto aSocket = connect(a.access);
  auto bSocket = connect(b.access);
  ASSERT_TRUE(aSocket->waitConnected());
  ASSERT_TRUE(bSocket->waitConnected());

  // Leaving out the sender's other device is a device-set mismatch; nothing is relayed.
  aSocket->send("send_message", sendPayload(conv, "m-1", QJsonArray{recipient(b)}));
  const auto mismatch = aSocket->next("device_set_mismatch");
  ASSERT_TRUE(mismatch);
  EXPECT_EQ(mismatch->value("client_msg_id").toString(), "m-1");
  const QJsonArray users = mismatch->value("users").toArray();
  ASSERT_EQ(users.size(), 1);
  EXPECT_EQ(users[0].toObject().value("user_id").toString(), a.userId);
  // The answer lists only the user whose devices were incomplete, with the devices the send should
  // have addressed. The sending device itself is not among them, and b is absent because its one
  // device was covered.
  EXPECT_EQ(users[0].toObject().value("active_device_ids").toArray(), QJsonArray{a2.deviceId});
  EXPECT_TRUE(bSocket->quiet("new_message"));

  // The id "m-1" can be used again because the mismatched send was not kept. Each device gets a
  // different ciphertext, so the test can tell whose copy arrived where.
  aSocket->send("send_message",
                sendPayload(conv, "m-1", QJsonArray{recipient(b, "Zm9yIGI="), recipient(a2, "Zm9yIGEy")}));
  const auto delivered = bSocket->next("new_message");
  ASSERT_TRUE(delivered);
  EXPECT_EQ(delivered->value("conversation_id").toString(), conv);
  EXPECT_EQ(delivered->value("message_id").toString(), "m-1");
  EXPECT_EQ(delivered->value("from_user").toString(), a.userId);
  EXPECT_EQ(delivered->value("from_device").toInteger(), a.deviceId);
  EXPECT_EQ(delivered->value("from_username").toString(), "aaa");
  EXPECT_EQ(delivered->value("ciphertext").toString(), "Zm9yIGI=");
  EXPECT_EQ(delivered->value("msg_type").toInt(), 10);
  // Exact equality holds because nothing moves the test clock between the send and this check.
  EXPECT_EQ(delivered->value("server_ts").toInteger(), clock.nowMs());
  EXPECT_EQ(service->pendingMessagesFor(a2.deviceId), 1);

  // The first acknowledgement from the peer is the sender's delivery receipt.
  bSocket->send("message_ack", {{"message_ids", QJsonArray{"m-1"}}});
  const auto receipt = aSocket->next("receipt");
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->value("status").toString(), "delivered");
  EXPECT_EQ(receipt->value("message_id").toString(), "m-1");
  // No wait is needed: the receipt above shows that the service has already handled the
  // acknowledgement.
  EXPECT_EQ(service->pendingMessagesFor(b.deviceId), 0);

  // The offline device gets what waited for it, and again after a reconnect until it acknowledges.
  auto a2Socket = connect(a2.access);
  ASSERT_TRUE(a2Socket->waitConnected());
  ASSERT_EQ(a2Socket->next("new_message")->value("ciphertext").toString(), "Zm9yIGEy");
  // The old socket goes first. Assigning straight away would run connect() while the old one still
  // lived, and the device would have two sockets open for a moment.
  a2Socket.reset();
  a2Socket = connect(a2.access);
  ASSERT_TRUE(a2Socket->next("new_message"));
  // A socket opened with "ack" is not handed the waiting messages, but it can acknowledge them.
  auto ackSocket = connect(a2.access, "ack");
  ASSERT_TRUE(ackSocket->waitConnected());
  EXPECT_TRUE(ackSocket->quiet("new_message"));
  ackSocket->send("message_ack", {{"message_ids", QJsonArray{"m-1"}}});
  // The acknowledgement takes effect some time after send() returns, so the count is polled before
  // the device connects again.
  ASSERT_TRUE(ravok::test::waitUntil([&] { return service->pendingMessagesFor(a2.deviceId) == 0; }));
  a2Socket.reset();
  a2Socket = connect(a2.access);
  ASSERT_TRUE(a2Socket->waitConnected());
  EXPECT_TRUE(a2Socket->quiet("new_message"));

  // A read position goes to the other members as a read receipt.
  bSocket->send("read", {{"conversation_id", conv}, {"read_up_to_ts", 1234}});
  const auto read = aSocket->next("receipt");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->value("status").toString(), "read");
  EXPECT_EQ(read->value("conversation_id").toString(), conv);
  EXPECT_EQ(read->value("timestamp").toInteger(), 1234);
}

TEST_F(ServiceTest, DirectSendsAreRefusedForTheBlockerDeletedAccountsAndOnRequest) {
  const Account a = signUp("a@example.com", "aaa");
  const Account b = signUp("b@example.com", "bbb");
  const QString conv = direct(a, b);
  auto aSocket = connect(a.access);
  ASSERT_TRUE(aSocket->waitConnected());
  // The code of the refusal of send `id`, empty when it was relayed.
  const auto refusalOf = [&](const QString& id) {
    aSocket->send("send_message", sendPayload(conv, id, QJsonArray{recipient(b)}));
    // Silence counts as success, so every relayed send costs the full 500 ms.
    const std::optional<QJsonObject> error = aSocket->next("error", 500);
    if (!error) return QString();
    // EXPECT is used since this lambda returns a value, and an ASSERT can only leave a function
    // that returns void.
    EXPECT_EQ(error->value("client_msg_id").toString(), id);
    // Code and waiting time are joined into one string: "rate_limited" with 7 seconds gives
    // "rate_limited7". Without a retry_after_seconds field only the code remains.
    return error->value("code").toString() + error->value("retry_after_seconds").toVariant().toString();
  };

  EXPECT_EQ(call("PUT", "/v1/users/me/blocks/" + b.userId, {}, b.access).code(), "BLOCK_SELF");
  EXPECT_EQ(call("PUT", "/v1/users/me/blocks/nobody", {}, b.access).status, 404);
  EXPECT_EQ(call("PUT", "/v1/users/me/blocks/" + a.userId, {}, b.access).status, 200);
  // The one blocked is not told: the send is taken, and the one who blocked gets nothing of it.
  auto bSocket = connect(b.access);
  ASSERT_TRUE(bSocket->waitConnected());
  EXPECT_EQ(refusalOf("m-1"), "");
  EXPECT_TRUE(bSocket->quiet("new_message"));
  EXPECT_EQ(service->pendingMessagesFor(b.deviceId), 0);
  // The one who blocked is refused.
  bSocket->send("send_message", sendPayload(conv, "m-b", QJsonArray{recipient(a)}));
  const std::optional<QJsonObject> refused = bSocket->next("error");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->value("code").toString(), "PEER_BLOCKED");
  EXPECT_EQ(call("DELETE", "/v1/users/me/blocks/" + a.userId, {}, b.access).status, 200);
  EXPECT_EQ(refusalOf("m-2"), "");
  EXPECT_TRUE(bSocket->next("new_message"));

  // Two refusals are queued for this device, so "m-3" fails twice and passes the third time under
  // the same id.
  service->refuseNextSends(a.deviceId, "try_again", 2);
  service->refuseNextSends(b.deviceId, "rate_limited", 1, 7);  // another device's refusals stay its own
  EXPECT_EQ(refusalOf("m-3"), "try_again");
  EXPECT_EQ(refusalOf("m-3"), "try_again");
  EXPECT_EQ(refusalOf("m-3"), "");
  // The last argument is the number of seconds the refusal tells the sender to wait.
  service->refuseNextSends(a.deviceId, "rate_limited", 1, 7);
  EXPECT_EQ(refusalOf("m-4"), "rate_limited7");
  service->refuseNextSends(a.deviceId, "FORBIDDEN");
  EXPECT_EQ(refusalOf("m-4"), "FORBIDDEN");
  // Accepted sends are listed, delivered or not: "m-1" is there although the block kept it from b,
  // while "m-4" was refused both times and is missing.
  EXPECT_EQ(service->messageIdsFrom(a.userId), (QStringList{"m-1", "m-2", "m-3"}));

  service->deleteAccount(b.userId);
  // The profile of a deleted account still answers, with a flag, so a client can tell deletion
  // from an unknown id.
  EXPECT_TRUE(call("GET", "/v1/users/" + b.userId, {}, a.access).body.value("deleted").toBool());
  EXPECT_EQ(refusalOf("m-5"), "ACCOUNT_DELETED");
}

TEST_F(ServiceTest, OnlyMembersWriteIntoAConversation) {
  const Account a = signUp("a@example.com", "aaa");
  const Account b = signUp("b@example.com", "bbb");
  const Account c = signUp("c@example.com", "ccc");
  const QString conv = direct(a, b);
  EXPECT_EQ(direct(b, a), conv);  // one direct conversation per pair
  auto aSocket = connect(a.access);
  auto bSocket = connect(b.access);
  auto cSocket = connect(c.access);
  ASSERT_TRUE(cSocket->waitConnected());
  // This send gives "m-1" an owner for the reuse case below. Taking its delivery off b's socket
  // here leaves the quiet check at the end to the refused sends alone.
  aSocket->send("send_message", sendPayload(conv, "m-1", QJsonArray{recipient(b)}));
  ASSERT_TRUE(bSocket->next("new_message"));

  cSocket->send("send_message", sendPayload(conv, "m-2", QJsonArray{recipient(b)}));
  const auto refused = cSocket->next("error");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->value("code").toString(), "FORBIDDEN");
  EXPECT_EQ(refused->value("client_msg_id").toString(), "m-2");
  // Nor can a member pull an outsider in, reuse another sender's message id, or write into a
  // conversation the service does not know.
  aSocket->send("send_message", sendPayload(conv, "m-3", QJsonArray{recipient(b), recipient(c)}));
  // One outsider among the recipients refuses the whole send: b, a proper member, gets no copy
  // either, as the last check shows.
  EXPECT_EQ(aSocket->next("error")->value("code").toString(), "FORBIDDEN");
  bSocket->send("send_message", sendPayload(conv, "m-1", QJsonArray{recipient(a)}));
  EXPECT_EQ(bSocket->next("error")->value("code").toString(), "FORBIDDEN");
  aSocket->send("send_message", sendPayload("made-up", "m-4", QJsonArray{recipient(b)}));
  EXPECT_EQ(aSocket->next("error")->value("code").toString(), "FORBIDDEN");
  cSocket->send("read", {{"conversation_id", conv}, {"read_up_to_ts", 1}});
  EXPECT_EQ(cSocket->next("error")->value("code").toString(), "FORBIDDEN");
  EXPECT_TRUE(bSocket->quiet("new_message"));
}

TEST_F(ServiceTest, BadFramesGetAnErrorAndTheSocketStaysOpen) {
  const Account a = signUp("a@example.com", "aaa");
  auto socket = connect(a.access);
  ASSERT_TRUE(socket->waitConnected());
  // The frames fail at ever deeper levels, from text that is no JSON, through a missing payload,
  // to single fields of the wrong kind.
  const QString frames[] = {
      "not json",
      "[1,2]",
      R"({"type":5,"payload":{}})",
      R"({"type":"send_message"})",
      R"({"type":"send_message","payload":{"message_id":"m","conversation_id":"c"}})",
      R"({"type":"send_message","payload":{"message_id":"m","conversation_id":"c","recipients":[{"user_id":"u"}]}})",
      R"({"type":"send_message","payload":{"message_id":"m","conversation_id":"c","recipients":[{"user_id":"u","device_id":1,"ciphertext":"%%","msg_type":10}]}})",
      R"({"type":"message_ack","payload":{"message_ids":"m"}})",
      R"({"type":"read","payload":{"conversation_id":"c"}})",
  };
  for (const QString& frame : frames) {
    SCOPED_TRACE(frame.toStdString());
    socket->sendRaw(frame);
    const auto error = socket->next("error");
    ASSERT_TRUE(error);
    // Any code will do, so the test does not pin which check turns a frame down.
    EXPECT_FALSE(error->value("code").toString().isEmpty());
  }
  // One look after the loop is enough, because a socket closed by any of the frames would not be
  // connected here.
  EXPECT_EQ(socket->ws().state(), QAbstractSocket::ConnectedState);
}

TEST_F(ServiceTest, SigningOutADeviceClosesItsSocketAndDropsItsMail) {
  const Account a = signUp("a@example.com", "aaa");
  const Account b = signUp("b@example.com", "bbb");
  const Account b2 = loginAs(b);
  const QString conv = direct(a, b);
  auto aSocket = connect(a.access);
  auto b2Socket = connect(b2.access);
  ASSERT_TRUE(b2Socket->waitConnected());
  aSocket->send("send_message", sendPayload(conv, "m-1", QJsonArray{recipient(b), recipient(b2)}));
  ASSERT_TRUE(b2Socket->next("new_message"));
  // This device never opened a socket, so its copy is still waiting when the sign-outs begin.
  EXPECT_EQ(service->pendingMessagesFor(b.deviceId), 1);
  call("DELETE", QStringLiteral("/v1/devices/%1").arg(b2.deviceId), {}, b.access);
  ASSERT_TRUE(b2Socket->waitClosed());
  EXPECT_EQ(b2Socket->closeReason(), "revoked");
  // The device signs itself out with its own token. Its count falls from 1 to 0 although it never
  // acknowledged anything.
  call("DELETE", QStringLiteral("/v1/devices/%1").arg(b.deviceId), {}, b.access);
  EXPECT_EQ(service->pendingMessagesFor(b.deviceId), 0);
}

TEST_F(ServiceTest, DeviceChangesReachTheUserAndThoseWhoShareAConversation) {
  const Account a = signUp("a@example.com", "aaa");
  const Account b = signUp("b@example.com", "bbb");
  const Account stranger = signUp("c@example.com", "ccc");
  auto aSocket = connect(a.access);
  auto bSocket = connect(b.access);
  auto strangerSocket = connect(stranger.access);
  // Each account first hears of its own first device.
  for (auto* socket : {aSocket.get(), bSocket.get(), strangerSocket.get()}) {
    // These first notices are taken off now, so that the next one read below is the one caused by
    // the new login.
    ASSERT_TRUE(socket->next("device_changed"));
  }
  direct(a, b);

  const Account b2 = loginAs(b);
  for (Socket* socket : {aSocket.get(), bSocket.get()}) {
    const auto changed = socket->next("device_changed");
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->value("user_id").toString(), b.userId);
    // The arrays are compared whole, so the order counts too: the older device comes first.
    EXPECT_EQ(changed->value("active_devices").toArray(), (QJsonArray{b.deviceId, b2.deviceId}));
    EXPECT_FALSE(changed->value("message_id").toString().isEmpty());
  }
  EXPECT_TRUE(strangerSocket->quiet("device_changed"));

  // Kept until acknowledged: the new device gets it when it connects, and not again after the ack.
  auto b2Socket = connect(b2.access);
  const auto own = b2Socket->next("device_changed");
  ASSERT_TRUE(own);
  b2Socket->send("message_ack", {{"message_ids", QJsonArray{own->value("message_id")}}});
  // The result is ignored. The call only gives the acknowledgement up to 300 ms to reach the
  // service before the socket is dropped.
  b2Socket->next("receipt", 300);
  b2Socket.reset();
  b2Socket = connect(b2.access);
  ASSERT_TRUE(b2Socket->waitConnected());
  EXPECT_TRUE(b2Socket->quiet("device_changed"));

  call("DELETE", QStringLiteral("/v1/devices/%1").arg(b2.deviceId), {}, b.access);
  const auto gone = aSocket->next("device_changed");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->value("active_devices").toArray(), QJsonArray{b.deviceId});
}

TEST_F(ServiceTest, ALowStockOfPrekeysIsReported) {
  const Account a = signUp("a@example.com", "aaa");
  const Account b = signUp("b@example.com", "bbb");
  call("POST", "/v1/keys/bundle", {{"prekeys", prekeys(1, 20, false)}, {"pq_prekeys", prekeys(1, 21, true)}}, a.access);
  auto socket = connect(a.access);
  ASSERT_TRUE(socket->waitConnected());
  // The fetch is made with b's token, while the report is awaited on the socket of a, whose keys
  // are running low.
  call("GET", QStringLiteral("/v1/keys/bundle/%1/%2").arg(a.userId).arg(a.deviceId), {}, b.access);
  EXPECT_TRUE(socket->next("prekeys_low"));
}

}  // namespace
}  // namespace ravok::devservice::test
