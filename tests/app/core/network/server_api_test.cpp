/*
 * Checks how the server and channel network layer reads replies and builds requests. The first
 * half feeds small JSON literals to the record types and pins down which odd values are dropped,
 * which become defaults and which throw ReplyFormatError. The second half runs the API classes
 * against a scripted responder supplied by the fixture: a test sets a reply, awaits the coroutine,
 * then looks at the result and at the requests that arrived. The last tests follow the paged
 * member read, where cursors, failures and the lifetime of the API object interact.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

#include "api_test_support.h"
#include "core/network/channel_commands_api.h"
#include "core/network/server_api.h"

using namespace ravok;
using namespace ravok::network;
using test::js;
using test::RequestShape;

namespace {

// toObject() yields an empty object when the JSON isn't an object, so a malformed literal would
// show up here as missing keys and not as a parse failure.
QJsonObject obj(const char* json) { return js(json).toObject(); }

// Permissions behaves as a set: input order and repeats don't matter, and output has one fixed
// order.
TEST(Permissions, WireOrderSetsAndCache) {
  // The repeated name collapses, and the unknown name "fly" and the number 7 are skipped without
  // failing, so four entries leave one permission.
  const auto set = Permissions::fromWire(js(R"(["send_messages","send_messages","fly",7])"));
  EXPECT_EQ(set, (Permissions{Permission::sendMessages}));
  // The output order belongs to the type: administrator comes first although it was added last.
  // The cache text below puts view_channel before connect, so the order isn't alphabetical.
  EXPECT_EQ(Permissions::fromWire(js(R"(["move_members","administrator"])")).wire(),
            (QStringList{"administrator", "move_members"}));
  // An empty cached string means a known set with nothing in it, while nullopt means the set isn't
  // known. Merging the two would turn "not known" into "none granted".
  EXPECT_EQ(Permissions::fromCache(QString()), Permissions());
  EXPECT_EQ(Permissions::fromCache(std::nullopt), std::nullopt);
  EXPECT_EQ(Permissions().toCache(), "");
  EXPECT_EQ((Permissions{Permission::connect, Permission::viewChannel}).toCache(), "view_channel,connect");
  EXPECT_EQ(Permissions::fromCache(QStringLiteral("view_channel,connect")),
            (Permissions{Permission::connect, Permission::viewChannel}));
  // Unlike single bad entries, a value that isn't an array gives no set at all.
  EXPECT_EQ(Permissions::maybeFrom(QJsonValue("administrator")), std::nullopt);
  EXPECT_EQ(Permissions::maybeFrom(QJsonValue()), std::nullopt);
  EXPECT_EQ(parsePermission("Administrator"), std::nullopt);
  EXPECT_EQ((Permissions{Permission::kickMembers, Permission::administrator}).toString(),
            "Permissions(administrator, kick_members)");
  // Equal sets must hash alike whatever order they were built in, or hashed lookups would miss
  // them.
  EXPECT_EQ(qHash(Permissions{Permission::connect, Permission::administrator}),
            qHash(Permissions{Permission::administrator, Permission::connect}));
  // An unknown set grants nothing, so the check fails closed.
  EXPECT_FALSE(permits(std::nullopt, Permission::connect));
  EXPECT_TRUE(permits(Permissions{Permission::connect}, Permission::connect));
  // Round trip over the full list: a permission whose wire name doesn't parse back to itself fails
  // here.
  for (Permission p : kAllPermissions) EXPECT_EQ(parsePermission(wireName(p)), p);
}

TEST(ServerRecords, ServersAndTakedowns) {
  // Role names are matched with case, and an unmatched one falls back to member, so "OWNER"
  // doesn't gain an owner's role.
  EXPECT_EQ(parseServerRole("OWNER"), ServerRole::member);
  const auto s = ServerSummary::fromJson(obj(R"({"id":"s1","created_at":"2024-01-02T03:04:05Z",
      "taken_down":{"reason":"spam"}})"));
  EXPECT_EQ(s.role, ServerRole::member);
  EXPECT_EQ(s.name, "");
  EXPECT_FALSE(s.icon);
  // Absent permissions stay unset and don't become an empty set, the same distinction the cache
  // keeps.
  EXPECT_FALSE(s.permissions);
  EXPECT_FALSE(s.takenDown);  // no "since": openable
  const auto gone = ServerSummary::fromJson(obj(R"({"id":"s2","role":"owner","created_at":"2024-01-02T03:04:05Z",
      "permissions":["administrator"],"taken_down":{"since":"2024-02-01T00:00:00Z"}})"));
  EXPECT_EQ(gone.role, ServerRole::owner);
  ASSERT_TRUE(gone.takenDown);
  EXPECT_EQ(gone.takenDown->reason, "");
  // Only a server with takenDown set is left out: s stays because its notice lacked "since", gone
  // is dropped, which leaves 1.
  EXPECT_EQ(openable({s, gone}).size(), 1);

  // An absent id, an unreadable creation time and a name or icon of the wrong type each make the
  // record unusable. A missing name, by contrast, was read as empty above.
  const char* broken[] = {
      R"({"created_at":"2024-01-02T03:04:05Z"})",
      R"({"id":"s","created_at":"yesterday"})",
      R"({"id":"s","created_at":"2024-01-02T03:04:05Z","name":5})",
      R"({"id":"s","created_at":"2024-01-02T03:04:05Z","icon":true})",
  };
  for (const char* b : broken) EXPECT_THROW(ServerSummary::fromJson(obj(b)), ReplyFormatError) << b;
}

TEST(ServerRecords, ChannelsAndReaders) {
  // The kind is judged before the required keys: an unknown kind gives no channel even with no id,
  // while a known kind without a position throws.
  EXPECT_FALSE(ChannelSummary::fromJson(obj(R"({"kind":"forum"})")));
  EXPECT_THROW(ChannelSummary::fromJson(obj(R"({"kind":"voice","id":"c","server_id":"s"})")), ReplyFormatError);
  const auto text = ChannelSummary::fromJson(obj(R"({"kind":"text","id":"c","server_id":"s","position":2.7})"));
  ASSERT_TRUE(text);
  // Fractions are cut off, not rounded: 2.7 becomes 2.
  EXPECT_EQ(text->position, 2);
  EXPECT_FALSE(text->readers);
  // An empty reader array is still a reader list, distinct from the text channel above, where the
  // key is absent and readers stays unset.
  const auto empty =
      ChannelSummary::fromJson(obj(R"({"kind":"secret","id":"c","server_id":"s","position":0,"readers":[]})"));
  ASSERT_TRUE(empty && empty->readers);
  EXPECT_EQ(empty->readers->chosenCount(), 0);
  const auto three = ReaderList::maybeFrom(js(R"({"readers":["a","b",3,"c"],"reader_revision":4,"is_reader":"yes",
      "manage_messages":"a"})"));
  ASSERT_TRUE(three);
  // The number 3 is dropped, leaving a, b and c, yet the count is 2. The empty list above counts
  // 0, so the count is one below the ids here but doesn't go negative.
  EXPECT_EQ(three->chosenCount(), 2);
  EXPECT_EQ(three->revision, 4);
  // A string is not taken as a boolean, so "yes" reads as false. Likewise a bare string for
  // manage_messages gives an empty list and not one entry.
  EXPECT_FALSE(three->isReader);
  EXPECT_TRUE(three->manageMessages.isEmpty());
  // The same ids in another order must compare and hash equal. The missing is_reader and
  // manage_messages also match the unusable values in the first list.
  const auto shuffled = ReaderList::maybeFrom(js(R"({"readers":["c","a","b"],"reader_revision":4})"));
  EXPECT_EQ(*three, *shuffled);
  EXPECT_EQ(qHash(*three), qHash(*shuffled));
}

TEST(ServerRecords, RolesMembersBansAndOverrides) {
  const Role noColor = Role::fromJson(obj(R"({"id":"r"})"));
  EXPECT_FALSE(noColor.color);
  EXPECT_EQ(noColor.position, 0);
  // The colour is truncated to 255, and permissions of the wrong type are tolerated, whereas a
  // mentionable of the wrong type in the next check throws.
  EXPECT_EQ(Role::fromJson(obj(R"({"id":"r","color":255.9,"permissions":"x"})")).color, 255);
  EXPECT_THROW(Role::fromJson(obj(R"({"id":"r","mentionable":"yes"})")), ReplyFormatError);

  const auto m = ServerMember::fromJson(obj(R"({"user_id":"u","role_ids":"r1","deleted":true,"is_bot":true,
      "joined_at":"not a time","read_all_since":5,"command_count":3})"));
  // Several wrongly typed values are read as absent here: role_ids as a string, a joined_at that
  // isn't a time and a numeric read_all_since.
  EXPECT_FALSE(m.roleIds);
  // A bot marked deleted doesn't count as a deleted user; the same flag without is_bot does, as
  // checked a few lines down.
  EXPECT_FALSE(m.isDeletedUser());
  EXPECT_FALSE(m.joinedAt);
  EXPECT_FALSE(m.readAllSince);
  EXPECT_EQ(m.commandCount, 3);
  EXPECT_TRUE(ServerMember::fromJson(obj(R"({"user_id":"u","deleted":true})")).isDeletedUser());
  // Inside a proper array only the bad entry goes: the 1 is skipped and a and b keep their order.
  EXPECT_EQ(ServerMember::fromJson(obj(R"({"user_id":"u","role_ids":["a",1,"b"]})")).roleIds, (QStringList{"a", "b"}));
  // A person's record and one that also carries a bot's keys read alike where they share keys; a
  // broken key fails either way.
  const auto person = ServerMember::fromJson(obj(R"({"user_id":"u","role":"owner","username":"ann",
      "display_name":null,"joined_at":"2024-03-05T10:00:00Z","avatar":"a1","role_ids":[],"is_bot":false,"deleted":false})"));
  EXPECT_EQ(person.role, ServerRole::owner);
  EXPECT_EQ(person.username, "ann");
  EXPECT_FALSE(person.displayName);
  EXPECT_EQ(person.joinedAt->toMSecsSinceEpoch(), 1709632800000);
  EXPECT_EQ(person.commandCount, 0);
  // Keys a person's record doesn't carry read as unset or zero, so one type can serve both people
  // and bots.
  EXPECT_FALSE(person.addedBy);
  EXPECT_EQ(ServerMember::fromJson(obj(R"({"user_id":"u","added_by":"m","read_all":true})")).addedBy, "m");
  EXPECT_THROW(ServerMember::fromJson(obj(R"({"user_id":"u","added_by":5})")), ReplyFormatError);
  EXPECT_THROW(ServerMember::fromJson(obj(R"({"user_id":"u","username":5})")), ReplyFormatError);
  EXPECT_THROW(ServerMember::fromJson(obj(R"({"role":"member"})")), ReplyFormatError);

  // A ban needs banned_by, while is_bot is lenient: the number 1 isn't a boolean and reads as
  // false.
  EXPECT_THROW(ServerBan::fromJson(obj(R"({"user_id":"u"})")), ReplyFormatError);
  EXPECT_EQ(ServerBan::fromJson(obj(R"({"user_id":"u","banned_by":"m","is_bot":1})")).isBot, false);

  // An unknown target kind or an empty target id gives no override, because neither identifies
  // whom it applies to.
  EXPECT_FALSE(ChannelOverride::maybeFrom(js(R"({"target_kind":"everyone","target_id":"r"})")));
  EXPECT_FALSE(ChannelOverride::maybeFrom(js(R"({"target_kind":"role","target_id":""})")));
  // A deny of the wrong type reads as an empty set, so the valid allow part survives.
  auto ov = ChannelOverride::maybeFrom(js(R"({"target_kind":"role","target_id":"r","allow":["connect"],"deny":5})"));
  ASSERT_TRUE(ov);
  EXPECT_EQ(ov->allow, (Permissions{Permission::connect}));
  EXPECT_EQ(ov->deny, Permissions());
  // Inherit takes the permission out of both sets. Deny, tried next from the same starting
  // override, moves connect from allow to deny, so a permission doesn't end up in both.
  const auto inherit = ov->withSetting(Permission::connect, OverrideSetting::inherit);
  EXPECT_TRUE(inherit.allow.isEmpty() && inherit.deny.isEmpty());
  const auto denied = ov->withSetting(Permission::connect, OverrideSetting::deny);
  EXPECT_EQ(denied.deny, (Permissions{Permission::connect}));
  EXPECT_TRUE(denied.allow.isEmpty());
  EXPECT_EQ(denied.targetId, "r");
}

TEST(ChannelMessageRecords, ReadingRules) {
  // The id may come under either key, and a null id falls through to message_id. It has to be a
  // number: the string "42" is refused.
  EXPECT_TRUE(ChannelMessage::isParsable(obj(R"({"message_id":42})")));
  EXPECT_TRUE(ChannelMessage::isParsable(obj(R"({"id":null,"message_id":42})")));
  EXPECT_FALSE(ChannelMessage::isParsable(obj(R"({"id":"42"})")));
  const auto m = ChannelMessage::fromJson(obj(R"({"message_id":42,"channel_id":"c","from_user":"u",
      "edited_at":"2024-01-01T00:00:00Z","kind":7,
      "reactions":[{"emoji":"x","count":0},{"count":2},{"emoji":5,"count":1},{"emoji":"y","count":2.5},"z"],
      "attachment":{"storage_key":"","kind":"image"},
      "reply_to":{"id":3,"from_user":"v","kind":9},"sender":"nobody","deleted":{"by_moderator":true}})"));
  EXPECT_EQ(m.id, 42);
  // A missing server time becomes the epoch in UTC and not an invalid date.
  EXPECT_EQ(m.serverTs.toMSecsSinceEpoch(), 0);
  EXPECT_EQ(m.serverTs.timeSpec(), Qt::UTC);
  // The edit time is given as text here and is ignored; the notice below gives it as a number of
  // milliseconds and is read.
  EXPECT_FALSE(m.editedAt);
  EXPECT_EQ(m.kind, ChannelMessageKind::unknown);
  // Only "y" survives, with 2.5 cut to 2. The others go for a zero count, a missing emoji, a
  // numeric emoji and an entry that isn't an object.
  EXPECT_EQ(m.reactions, (QList<ChannelReaction>{{"y", 2, false}}));
  // An empty storage_key means there is no attachment.
  EXPECT_FALSE(m.attachment);
  ASSERT_TRUE(m.replyTo);
  // An unreadable quote kind falls back to "text", unlike the message's own kind, which becomes
  // unknown.
  EXPECT_EQ(m.replyTo->kind, "text");
  EXPECT_FALSE(m.sender);
  ASSERT_TRUE(m.deleted);
  EXPECT_TRUE(m.deleted->byModerator);
  // The message is from u and quotes v, so it answers v and not its own sender.
  EXPECT_TRUE(m.answers("v"));
  EXPECT_FALSE(m.answers("u"));

  const auto notice = ChannelMessage::fromJson(obj(R"({"id":1,"channel_id":"c","from_user":"v","kind":"bot_added",
      "edited_at":1700000000000,"reply_to":{"id":2,"from_user":"v"},
      "attachment":{"storage_key":"k","filename":"a.png","width":10}})"));
  EXPECT_EQ(notice.kind, ChannelMessageKind::botAdded);
  EXPECT_EQ(notice.editedAt->toMSecsSinceEpoch(), 1700000000000);
  EXPECT_FALSE(notice.answers("v"));  // its own message quoting itself
  ASSERT_TRUE(notice.attachment);
  // An attachment without a kind is treated as a plain file, and a missing expiry becomes the
  // epoch.
  EXPECT_EQ(notice.attachment->kind, "file");
  EXPECT_EQ(notice.attachment->expiresAt.toMSecsSinceEpoch(), 0);

  // Id, channel and sender identify a message, and the first two are tried missing here. Text or
  // an attachment size of the wrong type fails the whole message too.
  const char* broken[] = {
      R"({"channel_id":"c","from_user":"u"})",
      R"({"id":1,"from_user":"u"})",
      R"({"id":1,"channel_id":"c","from_user":"u","text":5})",
      R"({"id":1,"channel_id":"c","from_user":"u","attachment":{"storage_key":"k","size":"big"}})",
  };
  for (const char* b : broken) EXPECT_THROW(ChannelMessage::fromJson(obj(b)), ReplyFormatError) << b;

  // Marking a quote deleted keeps its id and author but clears the text and file name and resets
  // the kind to "text". Giving it text again lifts the deleted mark but can't bring back the image
  // kind or "a.png", as those are gone.
  const ChannelQuote picture{5, "u", "look", "image", "a.png", false};
  const ChannelQuote gone = picture.asDeleted();
  EXPECT_EQ(gone, (ChannelQuote{5, "u", "", "text", "", true}));
  EXPECT_EQ(gone.withText("back"), (ChannelQuote{5, "u", "back", "text", "", false}));
  EXPECT_EQ((ChannelReaction{"x", 2, true}).toString(), "ChannelReaction(x, 2, me)");
}

// Adds nothing of its own; api, reply, answer and responder used in the tests below come from the
// base fixture.
class ServerApiTest : public test::ApiFixture {};

// Each row holds a label, a call wrapped as a coroutine, and the method, target and body the call
// must produce.
TEST_F(ServerApiTest, RequestShapes) {
  ServerApi servers(*api);
  ChannelApi channels(*api);
  // Undefined stands for "no body", which differs from a JSON null.
  const QJsonValue none(QJsonValue::Undefined);
  const RequestShape shapes[] = {
      {"list servers", [&]() -> QCoro::Task<void> { co_await servers.listServers(); }, "GET", "/v1/servers", none},
      {"create server", [&]() -> QCoro::Task<void> { co_await servers.createServer("Home"); }, "POST", "/v1/servers",
       js(R"({"name":"Home"})")},
      {"leave", [&]() -> QCoro::Task<void> { co_await servers.leaveServer("s1"); }, "DELETE",
       "/v1/servers/s1/members/me", none},
      {"text channel ignores readers",
       [&]() -> QCoro::Task<void> {
         // Readers are passed on purpose: for a text channel they must not appear in the body,
         // while the secret channel in the next row sends them as reader_ids. The list is a local
         // of the coroutine, so it stays alive while the call is suspended.
         const QStringList readers{"u1"};
         co_await servers.createChannel("s1", ChannelKind::text, "general", readers);
       },
       "POST", "/v1/servers/s1/channels", js(R"({"kind":"text","name":"general"})")},
      {"secret channel sends readers",
       [&]() -> QCoro::Task<void> {
         const QStringList readers{"u1", "u2"};
         co_await servers.createChannel("s1", ChannelKind::secret, "x", readers);
       },
       "POST", "/v1/servers/s1/channels", js(R"({"kind":"secret","name":"x","reader_ids":["u1","u2"]})")},
      {"reorder channels",
       [&]() -> QCoro::Task<void> {
         // The order is the payload here, so b must stay ahead of a.
         const QStringList order{"b", "a"};
         co_await servers.reorderChannels("s1", order);
       },
       "PATCH", "/v1/servers/s1/channels/order", js(R"({"channel_ids":["b","a"]})")},
      {"create role",
       [&]() -> QCoro::Task<void> {
         // On creation a missing colour is sent as an explicit null, and the permissions go out in
         // their fixed order although kickMembers is listed first.
         const Permissions granted{Permission::kickMembers, Permission::administrator};
         co_await servers.createRole("s1", "Mods", std::nullopt, granted, true, false);
       },
       "POST", "/v1/servers/s1/roles", js(R"({"name":"Mods","color":null,"permissions":["administrator","kick_members"],
              "display_separately":true,"mentionable":false})")},
      {"edit role leaves the rest alone",
       [&]() -> QCoro::Task<void> {
         // Hides the outer none: this is an empty permission set. As it is present it is sent as
         // [], taking every permission away, while the nullopt arguments leave their keys out of
         // the body.
         const Permissions none;
         co_await servers.editRole("s1", "r1", std::nullopt, std::nullopt, none, std::nullopt, std::nullopt);
       },
       "PATCH", "/v1/servers/s1/roles/r1", js(R"({"permissions":[]})")},
      {"edit role removes the colour",
       [&]() -> QCoro::Task<void> {
         const Permissions none;
         // A present but empty ColorEdit sends "color":null to remove the colour. Passing nullopt,
         // as in the row before, leaves the key out and the colour alone.
         const ColorEdit removeColour;
         co_await servers.editRole("s1", "r1", QStringLiteral("N"), removeColour, none, false, true);
       },
       "PATCH", "/v1/servers/s1/roles/r1",
       js(R"({"name":"N","color":null,"permissions":[],"display_separately":false,"mentionable":true})")},
      {"ban", [&]() -> QCoro::Task<void> { co_await servers.banMember("s1", "u1"); }, "POST",
       "/v1/servers/s1/members/u1/ban", none},
      {"unban", [&]() -> QCoro::Task<void> { co_await servers.unbanMember("s1", "u1"); }, "DELETE",
       "/v1/servers/s1/bans/u1", none},
      {"assign role", [&]() -> QCoro::Task<void> { co_await servers.assignRole("s1", "u1", "r1"); }, "PUT",
       "/v1/servers/s1/members/u1/roles/r1", none},
      {"transfer", [&]() -> QCoro::Task<void> { co_await servers.transferOwnership("s1", "u2"); }, "POST",
       "/v1/servers/s1/transfer", js(R"({"new_owner_id":"u2"})")},
      {"voice unmute", [&]() -> QCoro::Task<void> { co_await servers.voiceUnmuteMember("s1", "u1"); }, "DELETE",
       "/v1/servers/s1/members/u1/voice-mute", none},
      {"voice move", [&]() -> QCoro::Task<void> { co_await servers.voiceMoveMember("s1", "u1", "c9"); }, "POST",
       "/v1/servers/s1/members/u1/voice-move", js(R"({"channel_id":"c9"})")},
      {"bot add screen escapes the name", [&]() -> QCoro::Task<void> { co_await servers.botAddScreen("my bot/x"); },
       "GET", "/v1/bots/my%20bot%2Fx/add-screen", none},
      {"add bot without read-all",
       [&]() -> QCoro::Task<void> {
         // With nullopt for read-all, the key is left out and not sent as false.
         const Permissions granted{Permission::sendMessages};
         co_await servers.addBot("s1", "b1", granted, std::nullopt);
       },
       "POST", "/v1/servers/s1/bots", js(R"({"bot_id":"b1","permissions":["send_messages"]})")},
      {"bot read-all", [&]() -> QCoro::Task<void> { co_await servers.setBotReadAll("s1", "b1", true); }, "PUT",
       "/v1/servers/s1/bots/b1/read-all", js(R"({"read_all":true})")},
      {"set override",
       [&]() -> QCoro::Task<void> {
         // The target kind and id go into the path; the body carries only the two sets, with the
         // empty deny written as [].
         ChannelOverride ov{OverrideTarget::member, "u1", Permissions{Permission::connect}, Permissions{}};
         co_await servers.setChannelOverride("c1", ov);
       },
       "PUT", "/v1/channels/c1/overrides/member/u1", js(R"({"allow":["connect"],"deny":[]})")},
      {"delete override",
       [&]() -> QCoro::Task<void> { co_await servers.deleteChannelOverride("c1", OverrideTarget::role, "r1"); },
       "DELETE", "/v1/channels/c1/overrides/role/r1", none},
      {"add readers",
       [&]() -> QCoro::Task<void> {
         // Adding readers later uses the key user_ids, not the reader_ids of channel creation.
         const QStringList readers{"u1"};
         co_await servers.addChannelReaders("c1", readers);
       },
       "POST", "/v1/channels/c1/readers", js(R"({"user_ids":["u1"]})")},
      {"leave secret channel", [&]() -> QCoro::Task<void> { co_await servers.removeChannelReader("c1", "me"); },
       "DELETE", "/v1/channels/c1/readers/me", none},
      {"newest page", [&]() -> QCoro::Task<void> { co_await channels.history("c1", 50); }, "GET",
       "/v1/channels/c1/messages?limit=50", none},
      {"older page", [&]() -> QCoro::Task<void> { co_await channels.history("c1", 50, 120); }, "GET",
       "/v1/channels/c1/messages?before=120&limit=50", none},
      {"reactors", [&]() -> QCoro::Task<void> { co_await channels.reactors("c1", 77); }, "GET",
       "/v1/channels/c1/messages/77/reactions", none},
  };
  // The expected targets include escaping and query text: the slash in "my bot/x" must become %2F
  // or it would split the path, and the older history page adds before=120 ahead of limit=50.
  expectShapes(shapes);
}

TEST_F(ServerApiTest, ListsSkipUnknownKindsAndFailOnBrokenEntries) {
  ServerApi servers(*api);
  // The forum entry is skipped as an unknown kind, leaving one channel. An entry that isn't an
  // object, tried next, fails the whole list.
  answer(R"({"channels":[{"kind":"forum"},{"kind":"text","id":"c","server_id":"s","position":1}]})");
  EXPECT_EQ(test::await(servers.listChannels("s")).size(), 1);
  answer(R"({"channels":["c"]})");
  EXPECT_THROW(test::await(servers.listChannels("s")), ReplyFormatError);
  // A reply without the list key counts as an empty list.
  answer(R"({})");
  EXPECT_TRUE(test::await(servers.listRoles("s")).isEmpty());
  // Removing a reader also reads the reader list from the reply, so a list of the wrong type must
  // surface as an error.
  answer(R"({"readers":"a"})");
  EXPECT_THROW(test::await(servers.removeChannelReader("c", "me")), ReplyFormatError);
  answer(R"({"bots":["b1",2,"b2"]})");
  EXPECT_EQ(test::await(servers.channelReadAllBots("c")), (QStringList{"b1", "b2"}));
  // Overrides are more lenient than channels: the unknown target kind and the bare 4 are both
  // skipped, leaving one.
  answer(R"({"overrides":[{"target_kind":"role","target_id":"r"},{"target_kind":"x","target_id":"r"},4]})");
  EXPECT_EQ(test::await(servers.listChannelOverrides("c")).size(), 1);
  // Reaction "a" is dropped because its user_ids isn't an array; "b" stays and loses only the
  // numeric id.
  answer(R"({"reactions":[{"emoji":"a","user_ids":"u"},{"emoji":"b","user_ids":["u",1]}]})");
  // The temporary ChannelApi lives until the end of the full expression, which includes the await.
  const auto reactors = test::await(ChannelApi(*api).reactors("c", 1));
  ASSERT_EQ(reactors.size(), 1);
  EXPECT_EQ(reactors[0].userIds, QStringList{"u"});
}

TEST_F(ServerApiTest, TheCommandMenuKeepsBotsWithCommands) {
  answer(R"({"bots":[
      {"user_id":"b1","username":"dice","state":"offline","commands":[
          {"name":"roll","blanks":[{"name":"sides","kind":"whole_number","required":true},{"kind":"text"}]},
          {"description":"no name"}]},
      {"user_id":"b2","display_name":" Ana ","state":"switched_off","commands":[{"name":"hi"}]},
      {"user_id":"b3","state":"dancing","commands":[{"name":"x"}]},
      {"user_id":"","commands":[{"name":"x"}]},
      {"user_id":"b4","commands":[]},
      7]})");
  const QList<CommandBot> menu = test::await(ChannelCommandsApi(*api).menu("c/1"));
  EXPECT_EQ(responder.requests().last().target, "/v1/channels/c%2F1/commands");
  // Three of six entries remain: the one with an empty id, b4 without commands and the bare 7 are
  // dropped.
  ASSERT_EQ(menu.size(), 3);
  EXPECT_EQ(menu[0].name, "dice");
  EXPECT_EQ(menu[0].state, CommandBotState::offline);
  // The nameless command is dropped, and so is the nameless blank inside "roll", leaving only
  // "sides".
  ASSERT_EQ(menu[0].commands.size(), 1);
  EXPECT_EQ(menu[0].commands[0].blanks,
            (QList<CommandBlank>{CommandBlank{"sides", "", BlankKind::wholeNumber, true, {}}}));
  // The display name is trimmed of its spaces. With neither a username nor a display name, b3
  // falls back to "user b3".
  EXPECT_EQ(menu[1].name, "Ana");
  EXPECT_EQ(menu[1].state, CommandBotState::switchedOff);
  EXPECT_EQ(menu[2].name, "user b3");
  // The unknown state "dancing" is read as connected, so the bot stays in the menu.
  EXPECT_EQ(menu[2].state, CommandBotState::connected);
  // An error status is reported as ApiException, distinct from the ReplyFormatError used for a
  // malformed reply.
  reply = [](const test::HttpRequest&) {
    return test::HttpResponse::json(404, R"({"message":"no","code":"CHANNEL_NOT_FOUND"})");
  };
  EXPECT_THROW(test::await(ChannelCommandsApi(*api).menu("c1")), ApiException);
}

TEST_F(ServerApiTest, RosterPagesUntilTheCursorEnds) {
  ServerApi servers(*api);
  // User a appears on both pages with different names, to show how repeats are merged; the empty
  // cursor on the second page ends the read.
  const QByteArray pages[] = {
      R"({"members":[{"user_id":"a","username":"a1"},{"user_id":"b"}],"next_cursor":"p2"})",
      R"({"members":[{"user_id":"c"},{"user_id":"a","username":"a2"}],"next_cursor":""})",
  };
  // The first request carries no "after", so its presence is what picks the second page.
  reply = [&](const test::HttpRequest& r) {
    return test::HttpResponse::json(200, r.query.hasQueryItem("after") ? pages[1] : pages[0]);
  };
  const auto members = test::await(servers.listMembers("s1"));
  // Four entries give three members: a keeps its first place but takes the later name a2, followed
  // by b and c.
  ASSERT_EQ(members.size(), 3);
  EXPECT_EQ(members[0].userId, "a");
  EXPECT_EQ(members[0].username, "a2");
  EXPECT_EQ(members[2].userId, "c");
  const auto& requests = responder.requests();
  EXPECT_EQ(requests[0].target, "/v1/servers/s1/members?limit=500");
  EXPECT_EQ(requests[1].target, "/v1/servers/s1/members?limit=500&after=p2");

  for (const char* end : {R"(null)", R"(7)", R"("")"}) {
    // The value is spliced in as raw JSON, so null, the number 7 and an empty string are each
    // tried as the end of the roster.
    answer(QByteArray(R"({"members":[],"next_cursor":)") + end + "}");
    EXPECT_TRUE(test::await(servers.listMembers("s1")).isEmpty()) << end;
  }

  // A service that hands the first cursor out again never ends the loop.
  responder.clearRequests();
  // The first reply gives "same"; the second, asked for with that cursor, gives it again. The
  // repeat stops the read after two requests.
  reply = [](const test::HttpRequest&) {
    return test::HttpResponse::json(200, R"({"members":[{"user_id":"a"}],"next_cursor":"same"})");
  };
  try {
    test::await(servers.listMembers("s1"));
    FAIL() << "expected the loop guard";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the roster of s1 did not end");
  }
  EXPECT_EQ(responder.requests().size(), 2);

  // A broken member fails the read even though the next page was asked for meanwhile.
  responder.clearRequests();
  reply = [&](const test::HttpRequest& r) {
    return test::HttpResponse::json(
        200, r.query.hasQueryItem("after") ? pages[1] : R"({"members":[{"user_id":5}],"next_cursor":"p2"})");
  };
  EXPECT_THROW(test::await(servers.listMembers("s1")), ReplyFormatError);
  // Two requests show that the cursor is followed before the first page's members have been fully
  // read.
  EXPECT_EQ(responder.requests().size(), 2);
}

// The app taken down while a roster is read: the read ends with a failure at its next turn and asks
// for no further page through the API that went (it would reach a freed object otherwise).
TEST_F(ServerApiTest, ARosterReadWhoseApiWentAsksForNoFurtherPage) {
  // Held by pointer so that the reply handler can destroy the API in the middle of a read.
  auto servers = std::make_unique<ServerApi>(*api);
  int served = 0;
  reply = [&](const test::HttpRequest&) {
    // The second request arrives while the first page's members are being read.
    if (++served == 2) servers.reset();
    QJsonArray members;
    // The page number is part of each id, so page one gives u1-0 to u1-249 and no member repeats.
    // Cursors run p2, p3 and so on, so neither an end marker nor the repeat guard can stop this
    // read.
    for (int i = 0; i < 250; ++i) members.append(QJsonObject{{"user_id", QStringLiteral("u%1-%2").arg(served).arg(i)}});
    const QJsonObject page{{"members", members}, {"next_cursor", QStringLiteral("p%1").arg(served + 1)}};
    return test::HttpResponse::json(200, QJsonDocument(page).toJson(QJsonDocument::Compact));
  };
  // The task is taken before awaiting, since servers is null once the handler has reset it.
  QCoro::Task<QList<ServerMember>> read = servers->listMembers("s1");
  try {
    test::await(std::move(read));
    FAIL() << "expected the read to stop";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the roster of s1 lost its reader");
  }
  // The second request was already under way when the API went; a third would mean the read had
  // used the destroyed object.
  EXPECT_EQ(responder.requests().size(), 2);
}

}  // namespace
