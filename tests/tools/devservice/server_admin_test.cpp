// The loopback service's refusals and records of server administration, on the wire: members
// kicked, banned (a banned user cannot come back by invite), unbanned and handed the server by the
// ladder; roles and their rules; channels renamed, reordered and capped, and their exceptions;
// invite previews and their throttle, notification levels, server pictures, voice moderation and
// deleting a server; outsiders and bad input; the `--control` lines and 5,000 seated members.

#include <QElapsedTimer>

#include "servers_fixture.h"

namespace ravok::devservice::test {
namespace {

using ravok::test::await;

// Each test starts from one server, "Club", with the owner, two plain members (a is alice, b is
// bob) and an outsider who has an account but never joins. Tests speak to the service directly:
// call() sends a request as one account, and the reply's status or error code is checked. Sockets
// opened beforehand show what members are told of a change. Roles, channels and limits are added
// inside each test, so the order of steps within a test matters: later expectations count what
// earlier steps created.
class ServerAdminTest : public ServersTest {
 protected:
  void SetUp() override {
    ServersTest::SetUp();
    owner = signUp("owner@example.com", "owner");
    a = signUp("a@example.com", "alice");
    b = signUp("b@example.com", "bob");
    outsider = signUp("x@example.com", "outsider");
    serverId = call("POST", "/v1/servers", {{"name", "Club"}}, owner.access).body.value("id").toString();
    // Creating the server already makes the owner a member, so only a and b go through the invite.
    // The server then has three members.
    for (const Account* who : {&a, &b})
      call("POST", "/v1/invites/" + service->inviteCode(serverId) + "/redeem", {}, who->access);
  }
  // Without an argument this is the server itself, which is the route used for deleting it.
  QString path(const QString& rest = {}) const { return "/v1/servers/" + serverId + rest; }
  // A role made by the owner; its id.
  QString role(const QString& name, const QJsonArray& permissions) {
    // A refused request has no id in its body, so the result is then an empty string and later
    // calls that use it fail.
    return call("POST", path("/roles"), {{"name", name}, {"permissions", permissions}}, owner.access)
        .body.value("id")
        .toString();
  }
  void give(const Account& who, const QString& roleId) {
    // A fatal assertion inside a helper ends only the helper. The calling test goes on, and its
    // later expectations then fail too.
    ASSERT_EQ(call("PUT", path("/members/" + who.userId + "/roles/" + roleId), {}, owner.access).status, 200);
  }

  Account owner, a, b, outsider;
  QString serverId;
};

TEST_F(ServerAdminTest, MembersAreKickedBannedAndHandedTheServerByTheLadder) {
  const QString mods = role("mods", {"kick_members", "ban_members"});
  const QString seniors = role("seniors", {"kick_members"});
  // The list runs from the top down, so seniors stands above mods. b therefore outranks a,
  // although a's role holds more permissions.
  call("PATCH", path("/roles/order"), {{"role_ids", QJsonArray{seniors, mods}}}, owner.access);
  give(a, mods);
  give(b, seniors);
  struct Case {
    const char* name;
    const Account* by;
    QByteArray method;
    QString route;
    QString code;
  };
  // The code tells which rule refused. a holds kick_members but stands below b, so kicking b gives
  // LADDER_REFUSED. b has no ban_members, so banning a gives FORBIDDEN whatever the rank.
  const Case refusals[] = {
      {"a member of the same rank or higher", &a, "DELETE", "/members/" + b.userId, "LADDER_REFUSED"},
      {"the owner", &b, "POST", "/members/" + owner.userId + "/ban", "FORBIDDEN"},
      {"oneself", &a, "DELETE", "/members/" + a.userId, "FORBIDDEN"},
      {"without ban_members", &b, "POST", "/members/" + a.userId + "/ban", "FORBIDDEN"},
      {"no such member", &b, "DELETE", "/members/nobody", "MEMBER_NOT_FOUND"},
      {"bans without ban_members", &b, "GET", "/bans", "FORBIDDEN"},
      {"lifting no ban", &owner, "DELETE", "/bans/" + a.userId, "BAN_NOT_FOUND"},
      {"handing over by a member", &a, "POST", "/transfer", "FORBIDDEN"},
  };
  for (const Case& c : refusals) {
    // All cases share one body; the new owner's id in it is there for the transfer.
    EXPECT_EQ(call(c.method, path(c.route), {{"new_owner_id", a.userId}}, c.by->access).code(), c.code) << c.name;
  }
  // The owner may hand the server over, so this refusal is about the target, who is not a member.
  EXPECT_EQ(call("POST", path("/transfer"), {{"new_owner_id", outsider.userId}}, owner.access).code(),
            "TRANSFER_REQUIRES_MEMBER");

  // b, above a, bans a: gone from the roster, listed, and refused at the door until unbanned.
  call("PATCH", path("/roles/" + seniors), {{"permissions", QJsonArray{"kick_members", "ban_members"}}}, owner.access);
  // Connected before the ban, so that the event it causes cannot be missed.
  auto aSocket = connect(a.access);
  ASSERT_TRUE(aSocket->waitConnected());
  ASSERT_EQ(call("POST", path("/members/" + a.userId + "/ban"), {}, b.access).status, 200);
  // The banned user is told as well, although they no longer belong to the server.
  EXPECT_EQ(aSocket->next("server_permissions_changed")->value("server_id").toString(), serverId);
  const QJsonArray bans = call("GET", path("/bans"), {}, b.access).body.value("bans").toArray();
  ASSERT_EQ(bans.size(), 1);
  EXPECT_EQ(bans[0]["user_id"].toString(), a.userId);
  EXPECT_EQ(bans[0]["banned_by_username"].toString(), "bob");
  // The same code is refused during the ban and accepted after it, so the ban is the only thing
  // that can explain the refusal.
  const QString code = service->inviteCode(serverId);
  EXPECT_EQ(call("POST", "/v1/invites/" + code + "/redeem", {}, a.access).code(), "FORBIDDEN");
  EXPECT_EQ(call("GET", path("/channels"), {}, a.access).status, 403);
  ASSERT_EQ(call("DELETE", path("/bans/" + a.userId), {}, b.access).status, 200);
  // The joined flag shows that the ban had really removed the membership and that redeeming
  // creates it anew.
  EXPECT_TRUE(call("POST", "/v1/invites/" + code + "/redeem", {}, a.access).body.value("joined").toBool());

  // Handing the server over: the new owner reads every secret channel.
  const QString vault = call("POST", path("/channels"), {{"kind", "secret"}, {"name", "vault"}}, owner.access)
                            .body.value("id")
                            .toString();
  ASSERT_EQ(call("POST", path("/transfer"), {{"new_owner_id", b.userId}}, owner.access).status, 200);
  EXPECT_EQ(call("GET", "/v1/servers", {}, b.access).body.value("servers")[0]["role"].toString(), "owner");
  const QJsonArray channels = call("GET", path("/channels"), {}, b.access).body.value("channels").toArray();
  EXPECT_EQ(channels[0]["id"].toString(), vault);
  EXPECT_TRUE(channels[0]["is_reader"].toBool());
  EXPECT_EQ(call("DELETE", path("/members/me"), {}, owner.access).status, 200) << "the former owner may leave";
}

TEST_F(ServerAdminTest, RolesKeepTheirRules) {
  // The role list ends with @everyone, the lowest role, so last() finds its id without searching
  // by name.
  const QString everyone =
      call("GET", path("/roles"), {}, a.access).body.value("roles").toArray().last()["id"].toString();
  const QString managers = role("managers", {"manage_roles"});
  give(a, managers);
  struct Case {
    const char* name;
    QByteArray method;
    QString route;
    QJsonObject body;
    QString code;
  };
  // All of these are sent by a, who holds manage_roles and nothing else from the managers role.
  // Refusals therefore come from the rules on names, grants, rank and the fixed role, and not from
  // a lack of permission to manage roles.
  const Case cases[] = {
      {"an empty name", "POST", "/roles", {{"name", "  "}}, "ROLE_NAME_INVALID"},
      {"everyone", "POST", "/roles", {{"name", "Everyone"}}, "ROLE_NAME_INVALID"},
      {"33 characters", "POST", "/roles", {{"name", QString(33, u'x')}}, "ROLE_NAME_INVALID"},
      {"a permission not held",
       "POST",
       "/roles",
       {{"name", "x"}, {"permissions", QJsonArray{"ban_members"}}},
       "GRANT_REFUSED"},
      {"no such permission",
       "POST",
       "/roles",
       {{"name", "x"}, {"permissions", QJsonArray{"fly"}}},
       "VALIDATION_FAILED"},
      {"@everyone's name", "PATCH", "/roles/" + everyone, {{"name", "all"}}, "EVERYONE_ROLE_FIXED"},
      {"@everyone deleted", "DELETE", "/roles/" + everyone, {}, "EVERYONE_ROLE_FIXED"},
      {"its own role", "PATCH", "/roles/" + managers, {{"permissions", QJsonArray{}}}, "LADDER_REFUSED"},
      {"no such role", "DELETE", "/roles/nothing", {}, "ROLE_NOT_FOUND"},
      {"an order that leaves one out", "PATCH", "/roles/order", {{"role_ids", QJsonArray{}}}, "ROLE_ORDER_STALE"},
      {"@everyone handed out",
       "PUT",
       "/members/" + b.userId + "/roles/" + everyone,
       {},
       "EVERYONE_ROLE_NOT_ASSIGNABLE"},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.method, path(c.route), c.body, a.access).code(), c.code) << c.name;

  // What a manager makes lands at the bottom, below their own role, and is theirs to hand out.
  const QJsonObject made =
      call("POST", path("/roles"),
           {{"name", " helpers "}, {"color", 0x1ABC9C}, {"permissions", QJsonArray{"manage_roles"}}}, a.access)
          .body;
  EXPECT_EQ(made.value("name").toString(), "helpers");
  EXPECT_EQ(made.value("position").toInt(), 1);
  EXPECT_EQ(made.value("color").toInt(), 0x1ABC9C);
  // give() is not used here because it acts as the owner. The point is that a manager can hand out
  // a role below their own.
  EXPECT_EQ(call("PUT", path("/members/" + b.userId + "/roles/" + made.value("id").toString()), {}, a.access).status,
            200);
  const QJsonArray roster = call("GET", path("/members"), {}, a.access).body.value("members").toArray();
  // Starts as false, so the check also fails if b is missing from the roster. The comparison is
  // exact: the member's list holds the new role alone and does not mention @everyone.
  bool held = false;
  for (const QJsonValue& m : roster) {
    if (m["user_id"].toString() == b.userId) held = m["role_ids"].toArray() == QJsonArray{made.value("id")};
  }
  EXPECT_TRUE(held);
  // An explicit null removes the colour, and the reply shows it as null.
  const QJsonObject colourless = call("PATCH", path("/roles/" + made.value("id").toString()),
                                      {{"color", QJsonValue::Null}, {"permissions", QJsonArray{}}}, a.access)
                                     .body;
  EXPECT_TRUE(colourless.value("color").isNull());
  // The last number caps the roles. @everyone, managers and helpers already make 3, so the next
  // one is refused, even for the owner.
  service->setServerLimits(ServerLimits{200, 100, 50, 3});
  EXPECT_EQ(call("POST", path("/roles"), {{"name", "one too many"}}, owner.access).code(), "ROLE_CAP_REACHED");
}

TEST_F(ServerAdminTest, ChannelsAreRenamedReorderedCappedAndTakeExceptions) {
  // Returns the whole reply, so the same helper serves for channels that should be made and for
  // those that should be refused.
  const auto make = [&](const QString& name, const QString& kind = QStringLiteral("text")) {
    return call("POST", path("/channels"), {{"kind", kind}, {"name", name}}, owner.access);
  };
  const QString one = make("one").body.value("id").toString();
  const QString two = make("two").body.value("id").toString();
  const QString vault = make("vault", "secret").body.value("id").toString();
  EXPECT_EQ(call("PATCH", "/v1/channels/" + one, {{"name", QString(101, u'n')}}, owner.access).code(), "NAME_INVALID");
  EXPECT_EQ(call("PATCH", "/v1/channels/" + one, {{"name", "first"}}, a.access).code(), "FORBIDDEN");
  // The name is trimmed before it is stored, as with roles.
  EXPECT_EQ(call("PATCH", "/v1/channels/" + one, {{"name", " first "}}, owner.access).body.value("name").toString(),
            "first");
  // The list leaves out the vault. An order has to name every channel, secret ones included, or it
  // counts as out of date.
  EXPECT_EQ(call("PATCH", path("/channels/order"), {{"channel_ids", QJsonArray{two, one}}}, owner.access).code(),
            "CHANNEL_ORDER_STALE");
  const QJsonArray ordered =
      call("PATCH", path("/channels/order"), {{"channel_ids", QJsonArray{vault, two, one}}}, owner.access)
          .body.value("channels")
          .toArray();
  EXPECT_EQ(ordered[0]["id"].toString(), vault);
  EXPECT_EQ(ordered[2]["id"].toString(), one);

  // A prefix for single exceptions: the kind of target and its id are appended, as in "member/"
  // plus a user id.
  const QString exceptions = "/v1/channels/" + one + "/overrides/";
  // One permission cannot be both allowed and denied in the same exception.
  EXPECT_EQ(call("PUT", exceptions + "member/" + a.userId,
                 {{"allow", QJsonArray{"send_messages"}}, {"deny", QJsonArray{"send_messages"}}}, owner.access)
                .code(),
            "OVERRIDE_MASK_CONFLICT");
  // Both lists are empty, so nothing in them can be the cause: a secret channel takes no
  // exceptions at all.
  EXPECT_EQ(call("PUT", "/v1/channels/" + vault + "/overrides/member/" + a.userId,
                 {{"allow", QJsonArray{}}, {"deny", QJsonArray{}}}, owner.access)
                .code(),
            "SECRET_CHANNEL_NO_OVERRIDES");
  EXPECT_EQ(
      call("PUT", exceptions + "member/nobody", {{"allow", QJsonArray{}}, {"deny", QJsonArray{}}}, owner.access).code(),
      "MEMBER_NOT_FOUND");
  // The kind of target is checked as well; "planet" is neither a member nor a role.
  EXPECT_EQ(
      call("PUT", exceptions + "planet/x", {{"allow", QJsonArray{}}, {"deny", QJsonArray{}}}, owner.access).code(),
      "VALIDATION_FAILED");
  ASSERT_EQ(call("PUT", exceptions + "member/" + a.userId,
                 {{"allow", QJsonArray{"mention_everyone"}}, {"deny", QJsonArray{"add_reactions"}}}, owner.access)
                .status,
            200);
  const QJsonArray listed =
      call("GET", "/v1/channels/" + one + "/overrides", {}, owner.access).body.value("overrides").toArray();
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed[0]["target_kind"].toString(), "member");
  EXPECT_EQ(listed[0]["deny"].toArray(), QJsonArray{"add_reactions"});
  // Reading the exceptions needs a permission too. a is refused even though the one listed is
  // about a.
  EXPECT_EQ(call("GET", "/v1/channels/" + one + "/overrides", {}, a.access).code(), "FORBIDDEN");
  ASSERT_EQ(call("DELETE", exceptions + "member/" + a.userId, {}, owner.access).status, 200);
  EXPECT_TRUE(
      call("GET", "/v1/channels/" + one + "/overrides", {}, owner.access).body.value("overrides").toArray().isEmpty());

  // manage_channels makes channels; the caps refuse with their codes.
  const QString makers = role("makers", {"manage_channels"});
  give(a, makers);
  EXPECT_EQ(call("POST", path("/channels"), {{"kind", "voice"}, {"name", "talk"}}, a.access).status, 201);
  // The first number caps the channels and the second the creations per day. By now one, two,
  // vault and talk exist, which makes 4, so the fifth is refused, and the channel cap answers
  // before the daily limit.
  service->setServerLimits(ServerLimits{4, 1, 50, 50});
  const Reply capped = make("fifth");
  EXPECT_EQ(capped.code(), "CHANNEL_CAP_REACHED");
  EXPECT_EQ(capped.details().value("max").toInt(), 4);
  // With room for 200 channels, only the daily limit of 1 is left to refuse. The first creation is
  // expected to pass although the owner made three channels earlier in this test, so those do not
  // count against it.
  service->setServerLimits(ServerLimits{200, 1, 50, 50});
  EXPECT_EQ(make("one a day").status, 201);
  EXPECT_EQ(make("two a day").code(), "CHANNEL_CREATES_LIMITED");
}

// An exception names channel permissions only, and only the owner sets one of their own.
TEST_F(ServerAdminTest, ExceptionsTakeTheTenChannelPermissionsAndKeepToTheLadder) {
  const QString one =
      call("POST", path("/channels"), {{"kind", "text"}, {"name", "one"}}, owner.access).body.value("id").toString();
  const QString makers = role("makers", {"manage_channels", "send_messages"});
  give(a, makers);
  // The target carries its kind, such as "member/" or "role/" with an id. deny may be left out,
  // which makes an exception that only allows.
  const auto set = [&](const Account& by, const QString& target, const QJsonArray& allow, const QJsonArray& deny = {}) {
    return call("PUT", "/v1/channels/" + one + "/overrides/" + target, {{"allow", allow}, {"deny", deny}}, by.access);
  };
  for (const char* wide : {"administrator", "manage_server", "manage_roles", "kick_members", "ban_members"}) {
    // Each server-wide permission is tried twice, as an allow for a member and as a deny for a
    // role, so neither list can let it through.
    for (const Reply& refused :
         {set(owner, "member/" + a.userId, QJsonArray{wide}), set(owner, "role/" + makers, {}, QJsonArray{wide})}) {
      EXPECT_EQ(refused.status, 400) << wide;
      EXPECT_EQ(refused.code(), "VALIDATION_FAILED") << wide;
    }
  }
  // All ten channel permissions in one request, which must be accepted together.
  EXPECT_EQ(set(owner, "member/" + a.userId,
                QJsonArray{"manage_channels", "manage_messages", "view_channel", "send_messages", "attach_files",
                           "add_reactions", "mention_everyone", "connect", "mute_members", "move_members"})
                .status,
            200);
  // Removed again, so that what a may do below comes from roles alone and not from this exception.
  ASSERT_EQ(call("DELETE", "/v1/channels/" + one + "/overrides/member/" + a.userId, {}, owner.access).status, 200);

  // a holds both manage_channels and send_messages, so neither is missing. What refuses is that
  // the exception is a's own.
  EXPECT_EQ(set(a, "member/" + a.userId, QJsonArray{"send_messages"}).code(), "LADDER_REFUSED");
  // No exception for a exists at this point, yet the answer is still the ladder's: that rule is
  // checked before whether there is anything to delete.
  EXPECT_EQ(call("DELETE", "/v1/channels/" + one + "/overrides/member/" + a.userId, {}, a.access).code(),
            "LADDER_REFUSED");
  // b holds no role here and so stands below a. The owner, in the next line, may set an exception
  // even on themselves.
  EXPECT_EQ(set(a, "member/" + b.userId, {}, QJsonArray{"send_messages"}).status, 200);
  EXPECT_EQ(set(owner, "member/" + owner.userId, {}, QJsonArray{"add_reactions"}).status, 200);
}

// The cap counts every reader but the server's owner: the creator, when someone else, among them.
TEST_F(ServerAdminTest, ASecretChannelHoldsFiftyReadersBesidesTheOwner) {
  // One more than the cap of 50, so that a list can go just past it.
  const QStringList seated = service->seatMembers(serverId, 51);
  ASSERT_EQ(seated.size(), 51);
  // Takes the first count ids. count must not exceed the 51 seated, since first() needs that many
  // entries.
  const auto ids = [&](qsizetype count) {
    QJsonArray out;
    for (const QString& id : seated.first(count)) out.append(id);
    return out;
  };
  const auto create = [&](const Account& by, const QJsonArray& readers) {
    return call("POST", path("/channels"), {{"kind", "secret"}, {"name", "vault"}, {"reader_ids", readers}}, by.access);
  };
  // a needs manage_channels to create a channel at all; without it the refusals below would be
  // about permission and not about the cap.
  give(a, role("makers", {"manage_channels"}));
  EXPECT_EQ(create(owner, ids(50)).status, 201) << "the owner and 50";
  EXPECT_EQ(create(owner, ids(51)).code(), "SECRET_CHANNEL_FULL");
  // The creator a counts as a reader, so a and 49 others make exactly 50. With ids(50) in the next
  // request it would be 51.
  EXPECT_EQ(create(a, ids(49)).status, 201) << "the owner, the creator and 49";
  const Reply full = create(a, ids(50));
  EXPECT_EQ(full.code(), "SECRET_CHANNEL_FULL");
  EXPECT_EQ(full.details().value("max").toInt(), 50);

  const QString vault = create(owner, ids(49)).body.value("id").toString();
  ASSERT_FALSE(vault.isEmpty());
  // The channel was made with the entries 0 to 48, so index 49 is the first one not yet inside and
  // becomes the 50th reader.
  const Reply fiftieth =
      call("POST", "/v1/channels/" + vault + "/readers", {{"user_ids", QJsonArray{seated.at(49)}}}, owner.access);
  EXPECT_EQ(fiftieth.status, 200);
  // The list returned includes the owner, whom the cap leaves out: 50 readers and the owner make
  // 51.
  EXPECT_EQ(fiftieth.body.value("readers").toArray().size(), 51);
  EXPECT_EQ(call("POST", "/v1/channels/" + vault + "/readers", {{"user_ids", QJsonArray{seated.at(50)}}}, owner.access)
                .code(),
            "SECRET_CHANNEL_FULL");
}

TEST_F(ServerAdminTest, InvitesLevelsPicturesAndDeletingAServer) {
  const QString code = service->inviteCode(serverId);
  // The lower-case code still finds the invite, so case does not matter. The outsider sees the
  // preview without joining, and the count of 3 is the owner, a and b.
  const QJsonObject preview = call("GET", "/v1/invites/" + code.toLower(), {}, outsider.access).body;
  EXPECT_EQ(preview.value("server_id").toString(), serverId);
  EXPECT_EQ(preview.value("name").toString(), "Club");
  EXPECT_EQ(preview.value("member_count").toInt(), 3);
  EXPECT_EQ(call("GET", "/v1/invites/AAA-AAAA", {}, outsider.access).code(), "INVITE_INVALID");
  // While the throttle is on, even a valid code is refused, and the number given here comes back
  // as the seconds to wait. A value of 0 lifts it, as the request further down shows.
  service->throttleInvites(30);
  const Reply throttled = call("GET", "/v1/invites/" + code, {}, outsider.access);
  EXPECT_EQ(throttled.status, 429);
  EXPECT_EQ(throttled.code(), "INVITE_BLOCKED");
  EXPECT_EQ(throttled.details().value("retry_after_seconds").toInt(), 30);
  service->throttleInvites(0);
  EXPECT_EQ(call("GET", "/v1/invites/" + code, {}, outsider.access).status, 200);
  EXPECT_EQ(call("POST", path("/invites"), {}, a.access).code(), "FORBIDDEN") << "renewing takes manage_server";

  // Levels: a channel inherits its server's until it has its own.
  const QString general = call("POST", path("/channels"), {{"kind", "text"}, {"name", "general"}}, owner.access)
                              .body.value("id")
                              .toString();
  const QString level = "/v1/channels/" + general + "/notification-level";
  // Nothing has been set yet, so this is the default, reported as inherited.
  EXPECT_EQ(call("GET", level, {}, a.access).body, (QJsonObject{{"level", "mentions_only"}, {"inherited", true}}));
  call("PUT", path("/notification-level"), {{"level", "never"}}, a.access);
  EXPECT_EQ(call("GET", level, {}, a.access).body, (QJsonObject{{"level", "never"}, {"inherited", true}}));
  call("PUT", level, {{"level", "every_message"}}, a.access);
  EXPECT_EQ(call("GET", level, {}, a.access).body, (QJsonObject{{"level", "every_message"}, {"inherited", false}}));
  // "inherit" drops the channel's own level, and the channel follows the server again.
  call("PUT", level, {{"level", "inherit"}}, a.access);
  EXPECT_TRUE(call("GET", level, {}, a.access).body.value("inherited").toBool());
  // A server has no level above it to take over, so "inherit" is valid for channels only.
  EXPECT_EQ(call("PUT", path("/notification-level"), {{"level", "inherit"}}, a.access).code(), "VALIDATION_FAILED");
  EXPECT_EQ(call("GET", level, {}, outsider.access).status, 403);

  // Pictures: a JPEG, PNG or still WebP, not too large, not too often.
  const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(100, 'j');
  // The picture itself is fine, so the refusal is about a not being allowed to change it.
  EXPECT_EQ(call("PUT", path("/icon"), {}, a.access, jpeg).code(), "FORBIDDEN");
  EXPECT_EQ(call("PUT", path("/icon"), {}, owner.access, "GIF89a and more").code(), "AVATAR_BAD_FORMAT");
  // 8 << 20 is 8,388,608 bytes of filler. With the 104 bytes of the small picture the body has
  // 8,388,712, while its start is still that of a JPEG, so only the size can be wrong.
  EXPECT_EQ(call("PUT", path("/icon"), {}, owner.access, jpeg + QByteArray(8 << 20, 'x')).code(), "AVATAR_TOO_LARGE");
  const QString stamp = call("PUT", path("/icon"), {}, owner.access, jpeg).body.value("icon").toString();
  EXPECT_FALSE(stamp.isEmpty());
  EXPECT_EQ(call("GET", "/v1/servers", {}, a.access).body.value("servers")[0]["icon"].toString(), stamp);
  // With the upload above these make ten good pictures in a row, so the one sent next is the
  // eleventh.
  for (int i = 0; i < 9; ++i) call("PUT", path("/icon"), {}, owner.access, jpeg);
  EXPECT_EQ(call("PUT", path("/icon"), {}, owner.access, jpeg).code(), "AVATAR_RATE_LIMITED");
  // Removing the picture still works while uploads are being refused for their rate.
  EXPECT_EQ(call("DELETE", path("/icon"), {}, owner.access).status, 200);
  // The field is absent altogether once there is no picture, so a client has to test for the key
  // and not for an empty value.
  EXPECT_FALSE(call("GET", "/v1/servers", {}, a.access).body.value("servers")[0].toObject().contains("icon"));

  // Deleting: the owner's alone; every member learns it.
  auto bSocket = connect(b.access);
  ASSERT_TRUE(bSocket->waitConnected());
  EXPECT_EQ(call("DELETE", path(), {}, a.access).code(), "FORBIDDEN");
  ASSERT_EQ(call("DELETE", path(), {}, owner.access).status, 200);
  EXPECT_EQ(bSocket->next("server_permissions_changed")->value("server_id").toString(), serverId);
  EXPECT_TRUE(call("GET", "/v1/servers", {}, b.access).body.value("servers").toArray().isEmpty());
  // Even the former owner gets "not found" and not "forbidden": the server is gone, not just
  // closed to them.
  EXPECT_EQ(call("GET", path("/channels"), {}, owner.access).code(), "SERVER_NOT_FOUND");
}

TEST_F(ServerAdminTest, TestSeatsFillAVoiceChannelsPresenceWithTheirFlags) {
  const QString lounge = call("POST", path("/channels"), {{"kind", "voice"}, {"name", "lounge"}}, owner.access)
                             .body.value("id")
                             .toString();
  const QString general = call("POST", path("/channels"), {{"kind", "text"}, {"name", "general"}}, owner.access)
                              .body.value("id")
                              .toString();
  auto bSocket = connect(b.access);
  ASSERT_TRUE(bSocket->waitConnected());
  // Connecting, the socket hears the roster of each voice channel its user sees: empty as yet.
  const std::optional<QJsonObject> atConnect = bSocket->next("voice_presence");
  ASSERT_TRUE(atConnect);
  EXPECT_EQ(atConnect->value("channel_id").toString(), lounge);
  EXPECT_TRUE(atConnect->value("occupants").toArray().isEmpty());
  // After the channel come the occupants, each a user id or @ and a username, followed by flags
  // joined with a plus sign. Flags are taken as given: the owner is shown as a bot here without
  // being one.
  const QString seat = "voice-seat " + lounge + " @alice+camera+sharing " + owner.userId + "+muted+bot";
  // A control line that succeeds is echoed after "control: done ", so the whole answer can be
  // compared.
  ASSERT_EQ(service->control(seat), "control: done " + seat);
  const std::optional<QJsonObject> told = bSocket->next("voice_presence");
  ASSERT_TRUE(told);
  const QJsonArray occupants = told->value("occupants").toArray();
  // Checked before indexing. The occupants are expected in the order in which the line named them.
  ASSERT_EQ(occupants.size(), 2);
  EXPECT_EQ(occupants[0]["username"].toString(), "alice");
  EXPECT_TRUE(occupants[0]["is_camera_on"].toBool() && occupants[0]["is_sharing"].toBool());
  EXPECT_FALSE(occupants[0]["is_server_muted"].toBool() || occupants[0]["is_bot"].toBool());
  EXPECT_TRUE(occupants[1]["is_server_muted"].toBool() && occupants[1]["is_bot"].toBool());
  // A socket that connects later (one back from an outage) hears who is there now.
  auto aSocket = connect(a.access);
  ASSERT_TRUE(aSocket->waitConnected());
  const std::optional<QJsonObject> heard = aSocket->next("voice_presence");
  ASSERT_TRUE(heard);
  // The late socket must get the same list as b was told, flags included, and not just the same
  // people.
  EXPECT_EQ(heard->value("occupants").toArray(), occupants);
  // Refused: a text channel, someone outside the server, a flag it does not know.
  for (const QString& line : {"voice-seat " + general + " " + a.userId, "voice-seat " + lounge + " " + outsider.userId,
                              "voice-seat " + lounge + " " + a.userId + "+loud"}) {
    EXPECT_EQ(service->control(line), "control: refused " + line);
  }
}

TEST_F(ServerAdminTest, VoiceModerationMutesMovesAndDisconnects) {
  const QString lounge = call("POST", path("/channels"), {{"kind", "voice"}, {"name", "lounge"}}, owner.access)
                             .body.value("id")
                             .toString();
  const QString stage =
      call("POST", path("/channels"), {{"kind", "voice"}, {"name", "stage"}}, owner.access).body.value("id").toString();
  const QString everyone =
      call("GET", path("/roles"), {}, a.access).body.value("roles").toArray().last()["id"].toString();
  auto aSocket = connect(a.access);
  auto bSocket = connect(b.access);
  ASSERT_TRUE(aSocket->waitConnected() && bSocket->waitConnected());
  // The empty rosters of both channels, heard on connecting.
  for (auto* socket : {aSocket.get(), bSocket.get()}) {
    // Each socket is sent one roster per voice channel. Both must be read now, so that the next
    // voice_presence taken from a socket belongs to a step of this test.
    for (int channel = 0; channel < 2; ++channel) ASSERT_TRUE(socket->next("voice_presence"));
  }
  EXPECT_EQ(call("PUT", path("/members/" + a.userId + "/voice-mute"), {}, b.access).code(), "FORBIDDEN");
  // The owner may do this, but a has not joined a voice channel yet, so the check has to come
  // before the join below.
  EXPECT_EQ(call("POST", path("/members/" + a.userId + "/voice-disconnect"), {}, owner.access).code(), "NOT_IN_VOICE");
  aSocket->send("voice_join", {{"channel_id", lounge}});
  // b is in no voice channel and still hears who joins, so b's socket serves as the observer for
  // the next steps.
  const std::optional<QJsonObject> joined = bSocket->next("voice_presence");
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->value("occupants")[0]["username"].toString(), "alice");
  EXPECT_FALSE(joined->value("occupants")[0]["is_server_muted"].toBool());

  ASSERT_EQ(call("PUT", path("/members/" + a.userId + "/voice-mute"), {}, owner.access).status, 200);
  // Muting and unmuting each send one new roster. They are read one by one, right after the
  // request that causes them, so each flag is matched to its step.
  EXPECT_TRUE(bSocket->next("voice_presence")->value("occupants")[0]["is_server_muted"].toBool());
  ASSERT_EQ(call("DELETE", path("/members/" + a.userId + "/voice-mute"), {}, owner.access).status, 200);
  EXPECT_FALSE(bSocket->next("voice_presence")->value("occupants")[0]["is_server_muted"].toBool());

  // A move to a channel the member may not connect to is refused.
  call("PUT", "/v1/channels/" + stage + "/overrides/role/" + everyone,
       {{"allow", QJsonArray{}}, {"deny", QJsonArray{"connect"}}}, owner.access);
  EXPECT_EQ(call("POST", path("/members/" + a.userId + "/voice-move"), {{"channel_id", stage}}, owner.access).code(),
            "CANNOT_CONNECT");
  // The same deny stops a from getting a voice token for the stage, while the lounge still gives
  // one. This shows that the refusal belongs to the channel and not to the member.
  EXPECT_EQ(call("POST", "/v1/channels/" + stage + "/voice-token", {}, a.access).code(), "FORBIDDEN");
  EXPECT_EQ(call("POST", "/v1/channels/" + lounge + "/voice-token", {}, a.access).status, 200);
  // With the exception gone, the very same move goes through.
  call("DELETE", "/v1/channels/" + stage + "/overrides/role/" + everyone, {}, owner.access);
  ASSERT_EQ(call("POST", path("/members/" + a.userId + "/voice-move"), {{"channel_id", stage}}, owner.access).status,
            200);
  const std::optional<QJsonObject> moved = aSocket->next("voice_moved");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->value("from_channel_id").toString(), lounge);
  EXPECT_EQ(moved->value("to_channel_id").toString(), stage);
  EXPECT_EQ(moved->value("by_username").toString(), "owner");
  ASSERT_EQ(call("POST", path("/members/" + a.userId + "/voice-disconnect"), {}, owner.access).status, 200);
  // The channel named is the stage, where the move had put a, and not the lounge where a first
  // joined.
  EXPECT_EQ(aSocket->next("voice_disconnected")->value("channel_id").toString(), stage);
}

TEST_F(ServerAdminTest, OutsidersGetNothingAndBadInputIsRefused) {
  const QString general = call("POST", path("/channels"), {{"kind", "text"}, {"name", "general"}}, owner.access)
                              .body.value("id")
                              .toString();
  for (const QString& route : {path("/channels"), path("/members"), path("/roles"), path("/invites"),
                               QStringLiteral("/v1/channels/") + general + "/messages",
                               QStringLiteral("/v1/channels/") + general + "/commands"}) {
    const Reply reply = call("GET", route, {}, outsider.access);
    EXPECT_EQ(reply.status, 403) << route.toStdString();
    // A refusal carries these three fields and nothing else, so no data of the server slips out
    // beside the code. keys() returns them sorted, hence the alphabetical order.
    EXPECT_EQ(reply.body.keys(), (QStringList{"code", "details", "message"})) << route.toStdString();
  }
  auto outsiderSocket = connect(outsider.access);
  auto ownerSocket = connect(owner.access);
  ASSERT_TRUE(outsiderSocket->waitConnected() && ownerSocket->waitConnected());
  ownerSocket->send("channel_send", {{"channel_id", general}, {"client_msg_id", "c1"}, {"text", "members only"}});
  // Waits until the service has accepted the message. Without this, the outsider's silence could
  // simply mean that nothing had been sent out yet.
  ASSERT_TRUE(ownerSocket->next("channel_ack"));
  EXPECT_TRUE(outsiderSocket->quiet("channel_message"));
  outsiderSocket->send("channel_send", {{"channel_id", general}, {"client_msg_id", "c2"}, {"text", "let me in"}});
  EXPECT_EQ(outsiderSocket->next("error")->value("code").toString(), "FORBIDDEN");

  // Bad JSON, ids and fields: a 400 or a 404, and the service goes on.
  EXPECT_EQ(call("POST", path("/roles"), {}, owner.access, "{not json").code(), "BAD_REQUEST");
  // This is valid JSON but an array, and the service expects an object, so it gets the same answer
  // as broken text.
  EXPECT_EQ(call("PATCH", path("/roles/order"), {}, owner.access, "[1, 2]").code(), "BAD_REQUEST");
  EXPECT_EQ(call("GET", "/v1/servers/nope/channels", {}, owner.access).code(), "SERVER_NOT_FOUND");
  EXPECT_EQ(call("GET", "/v1/channels/nope/messages", {}, owner.access).code(), "CHANNEL_NOT_FOUND");
  // An id that is not a number is treated as a message that does not exist, whereas a bad query
  // value, as in the next request, is a validation error.
  EXPECT_EQ(call("GET", "/v1/channels/" + general + "/messages/abc/reactions", {}, owner.access).code(),
            "MESSAGE_NOT_FOUND");
  EXPECT_EQ(call("GET", "/v1/channels/" + general + "/messages?around=soon", {}, owner.access).code(),
            "VALIDATION_FAILED");
  EXPECT_EQ(call("POST", path("/roles"), {{"name", "x"}, {"color", "red"}}, owner.access).code(), "VALIDATION_FAILED");
  EXPECT_EQ(call("POST", path("/roles"), {{"name", "x"}, {"permissions", "all"}}, owner.access).code(),
            "VALIDATION_FAILED");
  EXPECT_EQ(call("POST", path("/transfer"), {{"new_owner_id", 7}}, owner.access).code(), "VALIDATION_FAILED");
  ownerSocket->send("channel_react", {{"channel_id", general}, {"message_id", "one"}, {"emoji", "x"}, {"on", true}});
  EXPECT_EQ(ownerSocket->next("error")->value("code").toString(), "VALIDATION_FAILED");
  ownerSocket->send("command_use", {{"client_cmd_id", "k"}, {"channel_id", general}, {"bot_id", 5}});
  // The error repeats the client's own command id, so that the sender can tell which request
  // failed.
  EXPECT_EQ(ownerSocket->next("error")->value("client_cmd_id").toString(), "k");
  // After all the bad input, an ordinary request still has to work.
  EXPECT_EQ(call("GET", path("/channels"), {}, owner.access).status, 200);
}

TEST_F(ServerAdminTest, ControlLinesSeatFiveThousandMembersInSeconds) {
  const QString prefix = "control: done ";
  // A result follows the echoed line after " = ", as here with the invite's code.
  EXPECT_TRUE(service->control("invite " + serverId).startsWith(prefix + "invite " + serverId + " = "));
  const QString made = service->control("channel " + serverId + " text the lobby");
  ASSERT_TRUE(made.startsWith(prefix));
  // Takes everything after the first " = ", which is the new channel's id. The name given above
  // contains a space, so the rest of that line is read as the name.
  const QString lobby = made.section(" = ", 1);
  EXPECT_EQ(service->control("post a@example.com " + lobby + " hi there").section(" = ", 1).toLongLong() > 0, true);
  EXPECT_TRUE(service->control("bot " + serverId + " dice offline").startsWith(prefix));
  EXPECT_EQ(service->control("seed " + lobby + " 100"), prefix + "seed " + lobby + " 100");
  EXPECT_TRUE(service->control("throttle-invites 0").startsWith(prefix));
  EXPECT_TRUE(service->control("caps 200 100 50 50").startsWith(prefix));
  // In turn: an unknown server, a count that is not a number, an unknown account, an unknown
  // command and too few numbers. Each refusal repeats its line unchanged.
  for (const QString& line :
       {QStringLiteral("seat nope 5"), QStringLiteral("seat ") + serverId + " none",
        QStringLiteral("post nobody@example.com x y"), QStringLiteral("launch"), QStringLiteral("caps 1 2")}) {
    EXPECT_EQ(service->control(line), "control: refused " + line);
  }

  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(service->control("seat " + serverId + " 4995 guest"), prefix + "seat " + serverId + " 4995 guest = 4995");
  // Read at once, before the sign-up and the invite below add their own time.
  const qint64 seating = timer.elapsed();
  EXPECT_LT(seating, 20000) << "5,000 members are seated in seconds";
  auto core = signedUpCore(*service, "reader@example.com", "reader");
  // The reader has to be a member before the roster can be listed, since outsiders are refused it.
  await(core->invites->redeem(service->inviteCode(serverId)));
  // Restarted so that signing up and joining are not counted in the reading time.
  timer.restart();
  const QList<network::ServerMember> roster = await(core->servers->listMembers(serverId));
  // The 4,995 guests, the owner, a, b, the bot "dice" and the reader add up to 5,000. Adding or
  // dropping a member above changes this number.
  EXPECT_EQ(roster.size(), 5000);
  // Guests are numbered from the prefix in the seat line, so guest4995 is the last one seated.
  // Finding it shows that the roster was not cut short.
  const auto guest = std::find_if(roster.begin(), roster.end(),
                                  [](const network::ServerMember& m) { return m.username == "guest4995"; });
  ASSERT_NE(guest, roster.end());
  EXPECT_EQ(guest->displayName, "Guest 4995");
  EXPECT_FALSE(guest->isBot);
  std::cout << "seated 4,995 in " << seating << " ms; the 5,000 read in " << timer.elapsed() << " ms\n";
}

}  // namespace
}  // namespace ravok::devservice::test
