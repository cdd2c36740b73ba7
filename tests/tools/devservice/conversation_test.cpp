// Conversations, groups and their members at the loopback service, and group messages sent once
// with a sender key: frames by slice, each device's own hand-out, repeats delivered once.

#include "service_fixture.h"
#include "support/task_helpers.h"

namespace ravok::devservice::test {
namespace {

// An empty hand-out leaves the key out of the object altogether, so a device that got none can be
// told apart from one that got an empty string.
QJsonObject target(const Account& to, const QString& handOut = {}) {
  QJsonObject o{{"user_id", to.userId}, {"device_id", to.deviceId}};
  if (!handOut.isEmpty()) o.insert("key_hand_out", handOut);
  return o;
}

// Ciphertext and type are fixed, so two calls with the same arguments give identical frames, which
// is what the repeat check sends. With an empty slice the "slice" key is left out, and the targets
// then have to cover the whole group.
QJsonObject groupFrame(const QString& conversation, const QString& id, const QJsonArray& targets,
                       const QJsonObject& slice = {}) {
  QJsonObject payload{{"conversation_id", conversation},
                      {"message_id", id},
                      {"ciphertext", "c2VuZGVyIGtleQ=="},
                      {"msg_type", 12},
                      {"targets", targets}};
  if (!slice.isEmpty()) payload.insert("slice", slice);
  return payload;
}

// The ids keep the order of the reply, so comparing the result with a list also pins the order in
// which the service names members. A refused call without "members" gives an empty list.
QStringList memberIds(const Reply& reply) {
  QStringList ids;
  for (const QJsonValue& m : reply.body.value("members").toArray()) ids << m["user_id"].toString();
  return ids;
}

// Follows one group and one direct conversation through listing, adding, removing and leaving. The
// steps build on each other: who is a member at each point decides which refusal is being proved.
TEST_F(ServiceTest, ConversationsAndTheirMembersAreTheServicesOwn) {
  const Account a = signUp("a@example.com", "aaa");
  const Account b = signUp("b@example.com", "bbb");
  const Account c = signUp("c@example.com", "ccc");
  const Reply made =
      call("POST", "/v1/conversations",
           {{"type", "group"}, {"group_name_enc", "RnJpZW5kcw=="}, {"member_ids", QJsonArray{b.userId}}}, a.access);
  // The id from this reply goes into the paths below, so the test stops here if the group was not
  // made.
  ASSERT_EQ(made.status, 201);
  const QString g = made.body.value("id").toString();
  EXPECT_EQ(made.body.value("conv_type").toString(), "group");
  EXPECT_EQ(made.body.value("group_admin_id").toString(), a.userId);
  EXPECT_EQ(made.body.value("group_name_enc").toString(), "RnJpZW5kcw==");
  // b is now in both conversations and c in the direct one alone, so c can act as the outsider to
  // the group further down.
  const QString d = direct(b, c);
  const QJsonArray listed = call("GET", "/v1/conversations", {}, b.access).body.value("conversations").toArray();
  ASSERT_EQ(listed.size(), 2);
  // The direct conversation was made after the group and is listed second. The peer is told from
  // the caller's side: b asks, so c is named.
  EXPECT_EQ(listed[1]["peer_user_id"].toString(), c.userId);

  const QString members = "/v1/conversations/" + g + "/members";
  // The maker comes first although the request listed b alone as a member.
  EXPECT_EQ(memberIds(call("GET", members, {}, b.access)), (QStringList{a.userId, b.userId}));
  EXPECT_EQ(call("GET", members, {}, c.access).code(), "FORBIDDEN");
  // Only the admin adds and removes others; anyone leaves; a direct conversation keeps its pair.
  EXPECT_EQ(call("POST", members, {{"user_id", c.userId}}, b.access).code(), "FORBIDDEN");
  // c has to be a member before the next call; otherwise that refusal could be put down to c being
  // an outsider and not to c lacking the admin's right.
  EXPECT_EQ(call("POST", members, {{"user_id", c.userId}}, a.access).status, 200);
  EXPECT_EQ(call("DELETE", members + "/" + a.userId, {}, c.access).code(), "FORBIDDEN");
  EXPECT_EQ(call("DELETE", members + "/me", {}, b.access).status, 200);
  // After c joined and b left, a and c remain, in the order they came in.
  EXPECT_EQ(memberIds(call("GET", members, {}, a.access)), (QStringList{a.userId, c.userId}));
  // The caller b belongs to this conversation, so the refusal is about its kind and not about
  // membership.
  EXPECT_EQ(call("POST", "/v1/conversations/" + d + "/members", {{"user_id", a.userId}}, b.access).code(),
            "NOT_A_GROUP");
  EXPECT_EQ(call("POST", "/v1/conversations", {{"participant_id", "nobody"}}, a.access).code(), "NOT_FOUND");
  EXPECT_EQ(call("GET", "/v1/conversations/nothing/members", {}, a.access).code(), "NOT_FOUND");
}

// Group names travel as base64 of their UTF-8 bytes. Building both the request and the expected
// value with this helper keeps the two comparable.
QString base64(const QString& text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

// The first half runs under the service's starting limits and the second under tight ones set
// midway, with the counts chosen so that each refusal has one expected code.
TEST_F(ServiceTest, GroupSettingsAreTheAdminsAndTheLimitsRefuseWithTheirCodes) {
  const Account a = signUp("a@example.com", "aaa");
  const Account b = signUp("b@example.com", "bbb");
  const Account c = signUp("c@example.com", "ccc");
  const Account d = signUp("d@example.com", "ddd");
  const QString g = group(a, {b, c});
  const QString path = "/v1/conversations/" + g;

  // Rename and picture: the admin's; a name is 1 to 100 characters after trimming.
  EXPECT_EQ(call("PUT", path, {{"group_name_enc", base64("New")}}, b.access).code(), "FORBIDDEN");
  // Three spaces trim to nothing, below the minimum of one character.
  EXPECT_EQ(call("PUT", path, {{"group_name_enc", base64("   ")}}, a.access).code(), "NAME_INVALID");
  // 101 characters is one over the maximum.
  EXPECT_EQ(call("PUT", path, {{"group_name_enc", base64(QString(101, u'x'))}}, a.access).code(), "NAME_INVALID");
  EXPECT_EQ(call("PUT", path, {{"group_name_enc", base64(" New ")}}, a.access).status, 200);
  EXPECT_EQ(call("PUT", path + "/icon", {}, b.access, "jpeg").code(), "FORBIDDEN");
  ASSERT_EQ(call("PUT", path + "/icon", {}, a.access, "jpeg").status, 200);
  // The listing is read as b, which shows that the admin's changes reach another member. The group
  // is b's sole conversation, so it is the first entry.
  QJsonObject listed = call("GET", "/v1/conversations", {}, b.access).body["conversations"].toArray()[0].toObject();
  // Trimming serves the length check and nothing else: the name is kept with its outer spaces,
  // exactly as it was sent.
  EXPECT_EQ(listed["group_name_enc"].toString(), base64(" New "));
  EXPECT_FALSE(listed["icon"].toString().isEmpty());
  EXPECT_FALSE(listed.contains("last_activity_ts")) << "no message yet";
  EXPECT_EQ(call("DELETE", path + "/icon", {}, c.access).code(), "FORBIDDEN");
  EXPECT_EQ(call("DELETE", path + "/icon", {}, a.access).status, 200);
  // The earlier object is a copy of an old reply, so the list has to be fetched again. A removed
  // picture shows as a missing key, not an empty value.
  listed = call("GET", "/v1/conversations", {}, b.access).body["conversations"].toArray()[0].toObject();
  EXPECT_FALSE(listed.contains("icon"));

  // Invite links: the admin's, counted per day.
  EXPECT_EQ(call("POST", path + "/invite", {}, b.access).code(), "FORBIDDEN");
  // This call has to come before the limits below, which allow no invites at all.
  const Reply invite = call("POST", path + "/invite", {}, a.access);
  EXPECT_FALSE(invite.body["invite_url"].toString().isEmpty());
  EXPECT_FALSE(invite.body["token"].toString().isEmpty());

  // The group holds a, b and c at this point, so a maximum of 4 leaves room for one more member,
  // and the single daily add is just enough to bring that member in.
  GroupLimits limits;
  limits.maxMembers = 4;
  limits.addsPerDay = 1;
  limits.createsPerDay = 1;
  limits.invitesPerDay = 0;
  service->setGroupLimits(limits);
  EXPECT_EQ(call("POST", path + "/invite", {}, a.access).code(), "GROUP_INVITES_LIMITED");
  // Adding d uses up both allowances at once: the group is now 4 of 4, and the day's adds are 1 of
  // 1.
  EXPECT_EQ(call("POST", path + "/members", {{"user_id", d.userId}}, a.access).status, 200);
  const Account e = signUp("e@example.com", "eee");
  const Reply full = call("POST", path + "/members", {{"user_id", e.userId}}, a.access);
  // Both limits stand in the way here, and the full group is the one reported, so the size check
  // comes ahead of the daily count.
  EXPECT_EQ(full.code(), "GROUP_FULL");
  EXPECT_EQ(full.details()["max"].toInt(), 4);
  // With d gone the group is back to three and has room again, which leaves the daily count as the
  // reason for the next refusal. Removing a member does not give the add back.
  call("DELETE", path + "/members/" + d.userId, {}, a.access);
  EXPECT_EQ(call("POST", path + "/members", {{"user_id", d.userId}}, a.access).code(), "GROUP_ADDS_LIMITED");

  // The list has five entries but four different people, as a stands in it twice. Together with
  // the maker b that makes 5, over the limit of 4.
  const QJsonObject tooMany{{"type", "group"},
                            {"group_name_enc", base64("G")},
                            {"member_ids", QJsonArray{e.userId, c.userId, d.userId, a.userId, a.userId}}};
  EXPECT_EQ(call("POST", "/v1/conversations", tooMany, b.access).code(), "GROUP_FULL") << "four others and the maker";
  const QJsonObject two{
      {"type", "group"}, {"group_name_enc", base64("G")}, {"member_ids", QJsonArray{a.userId, c.userId}}};
  // This succeeds with one creation allowed per day, so the refused attempt just before did not
  // count against b. The same request sent again is then one too many.
  EXPECT_EQ(call("POST", "/v1/conversations", two, b.access).status, 201);
  EXPECT_EQ(call("POST", "/v1/conversations", two, b.access).code(), "GROUP_CREATES_LIMITED");
  // c makes this attempt because b has used up the day's creation; c's is unspent, so the name is
  // what gets refused.
  QJsonObject blank = two;
  blank["group_name_enc"] = base64(" ");
  EXPECT_EQ(call("POST", "/v1/conversations", blank, c.access).code(), "NAME_INVALID");
}

// A direct conversation stays in the list of the one who is left, marked with "peer_deleted", and
// does not vanish together with the peer.
TEST_F(ServiceTest, ADirectConversationTellsOfADeletedPeer) {
  const Account a = signUp("a@example.com", "aaa");
  const Account b = signUp("b@example.com", "bbb");
  direct(a, b);
  // The account is removed at the service itself, without going through the password-checked
  // request.
  service->deleteAccount(b.userId);
  const QJsonObject listed =
      call("GET", "/v1/conversations", {}, a.access).body["conversations"].toArray()[0].toObject();
  EXPECT_TRUE(listed["peer_deleted"].toBool());
}

// A group message may be split into slices by user id, and each slice has to name exactly the
// devices that fall in it. The test covers a frame with a device missing, a good pair of slices, a
// repeat of that pair and a target in the wrong slice.
TEST_F(ServiceTest, GroupMessagesGoOncePerDeviceWithEachDevicesOwnHandOut) {
  const Account a = signUp("a@example.com", "aaa");
  // A second device of the sender: it needs a copy as well, while the device that sends is not
  // among the targets.
  const Account a2 = loginAs(a);
  const Account b = signUp("b@example.com", "bbb");
  const Account c = signUp("c@example.com", "ccc");
  const QString g = group(a, {b, c});
  auto aSocket = connect(a.access);
  auto a2Socket = connect(a2.access);
  auto bSocket = connect(b.access);
  auto cSocket = connect(c.access);
  ASSERT_TRUE(cSocket->waitConnected());

  // A frame that leaves out a member of its slice is a mismatch naming that member.
  const QString low = std::min(b.userId.toLower(), c.userId.toLower());
  const Account& first = low == b.userId.toLower() ? b : c;
  const Account& second = low == b.userId.toLower() ? c : b;
  // There is no slice here, so the frame speaks for the whole group, and leaving out the second
  // member is the single gap.
  aSocket->send("send_message", groupFrame(g, "g-1", QJsonArray{target(first), target(a2)}));
  const auto mismatch = aSocket->next("device_set_mismatch");
  ASSERT_TRUE(mismatch);
  EXPECT_EQ(mismatch->value("users").toArray().size(), 1);
  EXPECT_EQ(mismatch->value("users")[0]["user_id"].toString(), second.userId);

  // Two slices: the first through the lower id (with the sender's other device, whose id sorts
  // wherever it does), the second after it.
  QJsonArray firstTargets{target(first, "aGFuZC1vdXQ=")};
  QJsonArray secondTargets{target(second)};
  (a.userId.toLower() <= low ? firstTargets : secondTargets).append(target(a2, "b3duIGRldmljZQ=="));
  // The message id is the one refused above, and it goes through now, so the mismatch did not use
  // it up. "through" includes the named id and "after" excludes it. With a < b < c, low is b: this
  // frame carries b and a2, the next carries c. With b < a < c, a2 moves to the second frame.
  aSocket->send("send_message", groupFrame(g, "g-1", firstTargets, {{"through", low}}));
  aSocket->send("send_message", groupFrame(g, "g-1", secondTargets, {{"after", low}}));
  // The socket is picked by user id because first may be either b or c.
  const auto toFirst = (first.userId == b.userId ? bSocket : cSocket)->next("new_message");
  ASSERT_TRUE(toFirst);
  EXPECT_EQ(toFirst->value("key_hand_out").toString(), "aGFuZC1vdXQ=");
  EXPECT_EQ(toFirst->value("msg_type").toInt(), 12);
  EXPECT_EQ(toFirst->value("conversation_id").toString(), g);
  const auto toSecond = (second.userId == b.userId ? bSocket : cSocket)->next("new_message");
  ASSERT_TRUE(toSecond);
  // The key is missing altogether for a device without a hand-out of its own.
  EXPECT_FALSE(toSecond->contains("key_hand_out"));
  EXPECT_EQ(a2Socket->next("new_message")->value("key_hand_out").toString(), "b3duIGRldmljZQ==");
  // Neither slice was refused, although each one alone covers just a part of the group.
  EXPECT_TRUE(aSocket->quiet("error", 50));

  // A repeat of the whole message is stored and delivered once.
  aSocket->send("send_message", groupFrame(g, "g-1", firstTargets, {{"through", low}}));
  aSocket->send("send_message", groupFrame(g, "g-1", secondTargets, {{"after", low}}));
  EXPECT_TRUE(bSocket->quiet("new_message"));
  // Both slices and their repeats share one message id, so one entry is kept for the device and
  // one for the sender.
  EXPECT_EQ(service->keptMessageIdsFor(b.deviceId), QStringList{"g-1"});
  EXPECT_EQ(service->messageIdsFrom(a.userId), QStringList{"g-1"});

  // A target outside its frame's slice is refused.
  aSocket->send("send_message", groupFrame(g, "g-2", QJsonArray{target(second)}, {{"through", low}}));
  EXPECT_EQ(aSocket->next("error")->value("code").toString(), "VALIDATION_FAILED");
}

// The removed member keeps an open socket throughout, so what is tested is the membership at the
// time of sending and not the connection.
TEST_F(ServiceTest, AMemberRemovedFromAGroupGetsNothingMoreAndCannotBeAddressed) {
  const Account a = signUp("a@example.com", "aaa");
  const Account b = signUp("b@example.com", "bbb");
  const Account c = signUp("c@example.com", "ccc");
  const QString g = group(a, {b, c});
  auto aSocket = connect(a.access);
  auto cSocket = connect(c.access);
  ASSERT_TRUE(cSocket->waitConnected());
  ASSERT_EQ(call("DELETE", "/v1/conversations/" + g + "/members/" + c.userId, {}, a.access).status, 200);
  // One target who is no longer a member refuses the whole frame, b's copy included. The error
  // carries the message id so that the sender can match it to what it sent.
  aSocket->send("send_message", groupFrame(g, "g-1", QJsonArray{target(b), target(c)}));
  const auto refused = aSocket->next("error");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->value("code").toString(), "FORBIDDEN");
  EXPECT_EQ(refused->value("client_msg_id").toString(), "g-1");
  aSocket->send("send_message", groupFrame(g, "g-2", QJsonArray{target(b)}));
  // The send has no reply to wait for, so the store is polled. Comparing with the exact list also
  // proves that nothing of the refused g-1 was kept for b.
  ASSERT_TRUE(ravok::test::waitUntil([&] { return service->keptMessageIdsFor(b.deviceId) == QStringList{"g-2"}; }));
  EXPECT_TRUE(cSocket->quiet("new_message"));
  EXPECT_TRUE(service->keptMessageIdsFor(c.deviceId).isEmpty());
  // Nor does the removed member write into the group any more.
  cSocket->send("send_message", groupFrame(g, "g-3", QJsonArray{target(a), target(b)}));
  EXPECT_EQ(cSocket->next("error")->value("code").toString(), "FORBIDDEN");
}

}  // namespace
}  // namespace ravok::devservice::test
