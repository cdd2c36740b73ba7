// Servers joined by invite, secret channels with their readers, and secret-channel messages,
// acknowledged per frame and stored once.

#include "service_fixture.h"
#include "support/task_helpers.h"

namespace ravok::devservice::test {
namespace {

// The ciphertext and msg_type are fixed, so two frames with the same channel and id differ in
// their targets alone. The tests send s-1 with a device missing, then complete, then again as a
// repeat.
QJsonObject secretFrame(const QString& channel, const QString& id, const QJsonArray& targets) {
  return QJsonObject{{"channel_id", channel},
                     {"client_msg_id", id},
                     {"ciphertext", "c2VjcmV0"},
                     {"msg_type", 12},
                     {"targets", targets}};
}

// One entry addresses one device, so a user signed in twice needs two: owner and owner2 share a
// user_id and differ in device_id.
QJsonObject target(const Account& to) { return QJsonObject{{"user_id", to.userId}, {"device_id", to.deviceId}}; }

// The order of the steps matters: late stays outside the server until the refusals are checked,
// and joins just before being added as a reader.
TEST_F(ServiceTest, ServersAreJoinedByInviteAndSecretChannelsKeepTheirReaders) {
  const Account owner = signUp("o@example.com", "owner");
  const Account m = signUp("m@example.com", "member");
  const Account late = signUp("l@example.com", "late");
  const Reply server = call("POST", "/v1/servers", {{"name", "Club"}}, owner.access);
  ASSERT_EQ(server.status, 201);
  EXPECT_EQ(server.body.value("role").toString(), "owner");
  const QString s = server.body.value("id").toString();

  // No invite was made beforehand: the first GET already yields a code, and the second must yield
  // the same one, so reading does not replace it.
  const QString code = call("GET", "/v1/servers/" + s + "/invites", {}, owner.access).body.value("code").toString();
  EXPECT_EQ(call("GET", "/v1/servers/" + s + "/invites", {}, owner.access).body.value("code").toString(), code);
  ASSERT_EQ(code.size(), 8);
  EXPECT_EQ(call("GET", "/v1/servers/" + s + "/channels", {}, m.access).code(), "FORBIDDEN");
  // Redeeming must ignore case and the hyphen.
  const Reply joined = call("POST", "/v1/invites/" + code.toLower().remove('-') + "/redeem", {}, m.access);
  EXPECT_EQ(joined.body.value("joined"), true);
  EXPECT_EQ(joined.body.value("role").toString(), "member");
  // Redeeming again is no error; joined is false because the membership exists, and the server
  // list below still counts one.
  EXPECT_EQ(call("POST", "/v1/invites/" + code + "/redeem", {}, m.access).body.value("joined"), false);
  EXPECT_EQ(call("POST", "/v1/invites/ABC-DEFG/redeem", {}, late.access).code(), "INVITE_INVALID");
  EXPECT_EQ(call("GET", "/v1/servers", {}, m.access).body.value("servers").toArray().size(), 1);

  // Readers are members; only the owner makes channels and names readers.
  EXPECT_EQ(call("POST", "/v1/servers/" + s + "/channels", {{"kind", "secret"}, {"name", "x"}}, m.access).code(),
            "FORBIDDEN");
  // The owner may make channels, so this refusal is down to the reader list: late has not joined
  // the server yet.
  EXPECT_EQ(call("POST", "/v1/servers/" + s + "/channels",
                 {{"kind", "secret"}, {"name", "x"}, {"reader_ids", QJsonArray{late.userId}}}, owner.access)
                .code(),
            "VALIDATION_FAILED");
  const Reply channel =
      call("POST", "/v1/servers/" + s + "/channels",
           {{"kind", "secret"}, {"name", "plans"}, {"reader_ids", QJsonArray{m.userId}}}, owner.access);
  ASSERT_EQ(channel.status, 201);
  const QString ch = channel.body.value("id").toString();
  // The request named m alone, yet the owner leads the list: the creator becomes a reader too. The
  // comparison covers the order.
  EXPECT_EQ(channel.body.value("readers").toArray(), (QJsonArray{owner.userId, m.userId}));
  EXPECT_EQ(channel.body.value("is_reader"), true);
  const QJsonArray listed =
      call("GET", "/v1/servers/" + s + "/channels", {}, m.access).body.value("channels").toArray();
  // Three creations were asked for; the two refused ones left no channel behind.
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed[0]["kind"].toString(), "secret");

  call("POST", "/v1/invites/" + code + "/redeem", {}, late.access);
  const Reply added =
      call("POST", "/v1/channels/" + ch + "/readers", {{"user_ids", QJsonArray{late.userId}}}, owner.access);
  EXPECT_EQ(added.body.value("readers").toArray().size(), 3);
  // Adding late makes the revision 1 and late's leaving makes it 2; the refused removal in between
  // does not count.
  EXPECT_EQ(added.body.value("reader_revision").toInt(), 1);
  EXPECT_EQ(call("DELETE", "/v1/channels/" + ch + "/readers/" + late.userId, {}, m.access).code(), "FORBIDDEN");
  const Reply left = call("DELETE", "/v1/channels/" + ch + "/readers/me", {}, late.access);
  EXPECT_EQ(left.body.value("is_reader"), false);
  EXPECT_EQ(left.body.value("reader_revision").toInt(), 2);
}

TEST_F(ServiceTest, SecretMessagesReachTheReadersAndEachFrameIsAcknowledged) {
  const Account owner = signUp("o@example.com", "owner");
  // A second device of the same user. It opens no socket, so its copy is checked in what the
  // service keeps.
  const Account owner2 = loginAs(owner);
  const Account m = signUp("m@example.com", "member");
  const Account outsider = signUp("x@example.com", "outsider");
  const QString s = call("POST", "/v1/servers", {{"name", "Club"}}, owner.access).body.value("id").toString();
  const QString code = call("POST", "/v1/servers/" + s + "/invites", {}, owner.access).body.value("code").toString();
  call("POST", "/v1/invites/" + code + "/redeem", {}, m.access);
  call("POST", "/v1/invites/" + code + "/redeem", {}, outsider.access);
  const QString ch = call("POST", "/v1/servers/" + s + "/channels",
                          {{"kind", "secret"}, {"name", "plans"}, {"reader_ids", QJsonArray{m.userId}}}, owner.access)
                         .body.value("id")
                         .toString();
  auto ownerSocket = connect(owner.access);
  auto mSocket = connect(m.access);
  auto outsiderSocket = connect(outsider.access);
  // A socket that never opened would also be quiet, so the checks on the outsider mean something
  // only once it is connected.
  ASSERT_TRUE(outsiderSocket->waitConnected());

  // The targets must cover the readers' devices, the sender's other one included but not the
  // sending one: m and owner2 are due, and owner2 is missing.
  ownerSocket->send("secret_send", secretFrame(ch, "s-1", QJsonArray{target(m)}));
  const auto mismatch = ownerSocket->next("device_set_mismatch");
  ASSERT_TRUE(mismatch);
  EXPECT_EQ(mismatch->value("channel_id").toString(), ch);
  EXPECT_EQ(mismatch->value("client_msg_id").toString(), "s-1");

  // The refused frame did not use up its id: s-1 goes through once the targets are complete.
  ownerSocket->send("secret_send", secretFrame(ch, "s-1", QJsonArray{target(m), target(owner2)}));
  EXPECT_EQ(ownerSocket->next("secret_ack")->value("client_msg_id").toString(), "s-1");
  const auto arrived = mSocket->next("secret_message");
  ASSERT_TRUE(arrived);
  EXPECT_EQ(arrived->value("client_msg_id").toString(), "s-1");
  EXPECT_EQ(arrived->value("from_user").toString(), owner.userId);
  EXPECT_EQ(arrived->value("from_device").toInteger(), owner.deviceId);
  EXPECT_EQ(arrived->value("server_id").toString(), s);
  const QString serviceId = arrived->value("message_id").toString();
  EXPECT_FALSE(serviceId.isEmpty());

  // A repeat is acknowledged again and delivered once.
  ownerSocket->send("secret_send", secretFrame(ch, "s-1", QJsonArray{target(m), target(owner2)}));
  // The first acknowledgement was already taken out by next(), so this one answers the repeat.
  EXPECT_EQ(ownerSocket->next("secret_ack")->value("client_msg_id").toString(), "s-1");
  EXPECT_TRUE(mSocket->quiet("secret_message"));
  // Delivery over the socket does not remove the copy kept for m, and the repeat added no second
  // one, so both devices hold exactly one id.
  EXPECT_EQ(service->keptMessageIdsFor(m.deviceId), QStringList{serviceId});
  EXPECT_EQ(service->keptMessageIdsFor(owner2.deviceId), QStringList{serviceId});

  // Outsiders neither write nor are written to.
  outsiderSocket->send("secret_send", secretFrame(ch, "s-2", QJsonArray{target(m)}));
  // The outsider is in the server but is no reader. The error carries the client's id, which tells
  // the sender which frame failed.
  EXPECT_EQ(outsiderSocket->next("error")->value("client_msg_id").toString(), "s-2");
  // Since m and owner2 are the full set, the extra target is the one thing wrong; naming a
  // non-reader gives FORBIDDEN, not a device_set_mismatch.
  ownerSocket->send("secret_send", secretFrame(ch, "s-3", QJsonArray{target(m), target(owner2), target(outsider)}));
  EXPECT_EQ(ownerSocket->next("error")->value("code").toString(), "FORBIDDEN");
  EXPECT_TRUE(outsiderSocket->quiet("secret_message"));
}

}  // namespace
}  // namespace ravok::devservice::test
