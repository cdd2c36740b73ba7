// Channels and roles through real cores and the loopback service: history pages (newest, before,
// after, around, an empty channel); the acknowledgement and the echo of a sent message in either
// order; edits, deletions and reactions; test bots answering slash commands in public, in private,
// or not at all; a role edit ringing exactly the members whose permissions changed; and the roles
// state holder creating, editing, deleting and reordering roles against the service.

#include <QJsonArray>

#include "core/network/api_exception.h"
#include "features/servers/bloc/server_roles_bloc.h"
#include "l10n/app_localizations.h"
#include "servers_fixture.h"

namespace ravok::devservice::test {
namespace {

using network::Permission;
using network::Permissions;
using ravok::test::await;
using ravok::test::waitUntil;

// Keeps the order of the page, so comparing the result with an expected list checks the sorting of
// a history page as well as its content.
QList<qint64> idsOf(const QList<network::ChannelMessage>& page) {
  QList<qint64> ids;
  for (const network::ChannelMessage& m : page) ids << m.id;
  return ids;
}

// The ids from `from` down to `to`, newest first.
QList<qint64> down(qint64 from, qint64 to) {
  // Both ends are included: down(12, 8) gives 12, 11, 10, 9, 8. A `from` below `to` gives an empty
  // list.
  QList<qint64> ids;
  for (qint64 id = from; id >= to; --id) ids << id;
  return ids;
}

// Every expected page here is written as an offset from the oldest or newest id, so the test needs
// no fixed ids. It does need the seeded ids to run without gaps, which is asserted before the
// first page is checked.
TEST_F(ServersTest, HistoryPagesNewestBeforeAfterAroundAndEmpty) {
  auto owner = member("owner");
  const network::ServerSummary server = await(owner->servers->createServer("Club"));
  const QString general = service->makeChannel(server.id, "text", "general");
  const QString quiet = service->makeChannel(server.id, "text", "quiet");
  service->seedMessages(general, 30);
  network::ChannelApi channels(*owner->api);
  // The limit of 100 is above the 30 seeded messages, so this one page holds the whole channel.
  const QList<qint64> all = idsOf(await(channels.history(general, 100)));
  ASSERT_EQ(all.size(), 30);
  // Pages come newest first, so the front of the list is the newest id and the back is the oldest.
  const qint64 last = all.first();
  const qint64 first = all.last();
  // Thirty ids that span exactly 29 leave no gaps. Without this, sums such as first + 10 might
  // name a message that isn't in the channel.
  ASSERT_EQ(last - first, 29);

  EXPECT_EQ(idsOf(await(channels.history(general, 5))), down(last, last - 4));
  // The cursor itself is left out: before first + 10 starts at first + 9 and runs down five ids to
  // first + 5.
  EXPECT_EQ(idsOf(await(channels.history(general, 5, first + 10))), down(first + 9, first + 5));
  // An after page holds the messages closest to the cursor, not the newest in the channel: first +
  // 11 to first + 15, still listed newest first.
  EXPECT_EQ(idsOf(await(channels.history(general, 5, std::nullopt, first + 10))), down(first + 15, first + 11));
  // Around a message: it and the newer half, then older ones fill the page.
  EXPECT_EQ(idsOf(await(channels.history(general, 6, std::nullopt, std::nullopt, first + 10))),
            down(first + 12, first + 7));
  // Nothing is newer than the last message, so older ones take up the unused room and the page is
  // still full: last down to last - 5.
  EXPECT_EQ(idsOf(await(channels.history(general, 6, std::nullopt, std::nullopt, last))), down(last, last - 5));
  // The filling works only towards older messages. At the oldest one the page holds the anchor and
  // two newer ones, three in all, although the limit is 6.
  EXPECT_EQ(idsOf(await(channels.history(general, 6, std::nullopt, std::nullopt, first))), down(first + 2, first));
  EXPECT_TRUE(await(channels.history(quiet, 50)).isEmpty());
  EXPECT_TRUE(await(channels.history(general, 50, first)).isEmpty());
  // Two cursors in one request contradict each other. The query is built by hand so that the check
  // can read the service's own error code.
  const QString page = "/v1/channels/" + general + "/messages?limit=5&before=" + QString::number(last) +
                       "&around=" + QString::number(last);
  EXPECT_EQ(call("GET", page, {}, owner->accessToken()).code(), "VALIDATION_FAILED");
}

// A client has to cope with both orders, so the service can be switched between them for one
// device. The same helper runs before, during and after the switch.
TEST_F(ServersTest, TheAcknowledgementAndTheEchoComeInTheOrderTheDeviceWasGiven) {
  auto owner = member("owner");
  auto other = member("other");
  const network::ServerSummary server = await(owner->servers->createServer("Club"));
  join(*other, server.id);
  const QString general = service->makeChannel(server.id, "text", "general");
  const auto order = [&](const QString& text) {
    // Drops the events of the previous send; otherwise its acknowledgement and echo would be
    // counted again for this one.
    owner->events.clear();
    const QString clientId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    owner->ws->sendChannelMessage(general, clientId, text);
    QStringList seen;
    waitUntil([&] {
      // The condition runs again on each poll and rescans the whole event list, so it has to start
      // from an empty result or it would count the same event twice.
      seen.clear();
      for (const network::WsEvent& e : owner->events) {
        if (e.type == "channel_ack" || e.type == "channel_message") seen << e.type;
      }
      return seen.size() == 2;
    });
    // If the wait ends early, this returns whatever was seen, and the caller's comparison then
    // shows which event was absent.
    return seen;
  };
  EXPECT_EQ(order("first"), (QStringList{"channel_ack", "channel_message"}));
  // The setting is keyed by the owner's device id, so it's the order on the sender's own socket
  // that changes. The other member still gets the message.
  service->setEchoBeforeAck(owner->deviceId, true);
  EXPECT_EQ(order("second"), (QStringList{"channel_message", "channel_ack"}));
  EXPECT_TRUE(heard(*other, "channel_message", "text", "second"));
  service->setEchoBeforeAck(owner->deviceId, false);
  EXPECT_EQ(order("third"), (QStringList{"channel_ack", "channel_message"}));
}

// Four members stand for four positions: owner, author, a holder of manage_messages, and a viewer
// with only the everyone role. Each right is tried by someone who has it and by someone who
// doesn't.
TEST_F(ServersTest, EditsDeletionsAndReactionsFollowTheirRights) {
  auto owner = member("owner");
  auto author = member("author");
  auto mod = member("mod");
  auto viewer = member("viewer");
  const network::ServerSummary server = await(owner->servers->createServer("Club"));
  for (SyncCore* core : {author.get(), mod.get(), viewer.get()}) join(*core, server.id);
  const network::Role mods = makeRole(*owner, server.id, "mods", Permissions{Permission::manageMessages});
  await(owner->servers->assignRole(server.id, mod->userId(), mods.id));
  const QString general = service->makeChannel(server.id, "text", "general");
  ASSERT_EQ(post(*author, general, "first draft"), "ack");
  // The id is read from the viewer's copy of the message, which also shows that it was delivered.
  // The edits, reactions and deletions below all refer to it.
  const qint64 id = heard(*viewer, "channel_message", "text", "first draft")->value("id").toInteger();

  // Only the author edits; everyone who sees the channel hears it.
  mod->ws->sendChannelEdit(general, id, "not yours");
  // The moderator holds manage_messages and is still refused: that permission covers deleting
  // other people's messages, not rewriting them.
  EXPECT_TRUE(heard(*mod, "error", "code", "FORBIDDEN"));
  author->ws->sendChannelEdit(general, id, " second draft ");
  const std::optional<QJsonObject> edited = heard(*viewer, "channel_message_edited", "message_id", id);
  ASSERT_TRUE(edited);
  // The text was sent with a space at each end, and the service trims it before passing it on.
  EXPECT_EQ(edited->value("text").toString(), "second draft");
  EXPECT_GT(edited->value("edited_at").toInteger(), 0);

  // Reacting takes add_reactions; taking one's own back takes nothing.
  viewer->ws->sendChannelReact(general, "👍", id, true);
  EXPECT_EQ(heard(*author, "channel_reaction", "user_id", viewer->userId())->value("on"), true);
  network::ChannelApi channels(*owner->api);
  const QList<network::ChannelReactors> reactors = await(channels.reactors(general, id));
  ASSERT_EQ(reactors.size(), 1);
  EXPECT_EQ(reactors.first().userIds, QStringList{viewer->userId()});
  const QString everyone = everyoneOf(*owner, server.id).id;
  // The permissions given here replace the role's whole set. Naming only view and send therefore
  // takes add_reactions away from the viewer, who has no other role.
  await(owner->servers->editRole(server.id, everyone, std::nullopt, std::nullopt,
                                 Permissions{Permission::viewChannel, Permission::sendMessages}, std::nullopt,
                                 std::nullopt));
  viewer->ws->sendChannelReact(general, "🎉", id, true);
  EXPECT_TRUE(heard(*viewer, "error", "code", "FORBIDDEN"));
  // The same member who was just refused a new reaction can still withdraw the earlier one.
  viewer->ws->sendChannelReact(general, "👍", id, false);
  EXPECT_EQ(heard(*author, "channel_reaction", "user_id", viewer->userId())->value("on"), false);
  const network::ChannelMessage read = await(channels.history(general, 1)).first();
  EXPECT_EQ(read.text, "second draft");
  // Once its only reactor withdraws, the reaction disappears from the message instead of staying
  // with an empty list.
  EXPECT_TRUE(read.reactions.isEmpty());

  // The author or a holder of manage_messages deletes.
  viewer->ws->sendChannelDelete(general, id);
  EXPECT_TRUE(heard(*viewer, "error", "code", "FORBIDDEN"));
  mod->ws->sendChannelDelete(general, id);
  const std::optional<QJsonObject> gone = heard(*author, "channel_message_deleted", "message_id", id);
  ASSERT_TRUE(gone);
  // The flag is true because the one deleting isn't the author.
  EXPECT_TRUE(gone->value("by_moderator").toBool());
}

// Two bots with the same commands are seated, one connected and one offline, so a difference in
// their replies comes from their state. Each use has its own client command id, which ties the
// acknowledgement, state or refusal to that use.
TEST_F(ServersTest, TestBotsAnswerInPublicInPrivateOrNotAtAll) {
  auto owner = member("owner");
  auto asker = member("asker");
  auto bystander = member("bystander");
  const network::ServerSummary server = await(owner->servers->createServer("Club"));
  join(*asker, server.id);
  join(*bystander, server.id);
  const QString general = service->makeChannel(server.id, "text", "general");
  // Clears what joining caused, so the two events awaited below come from seating the bots.
  asker->events.clear();
  const QString dice = service->seatTestBot(server.id, "dice", DevService::testBotCommands());
  // The final false seats this bot as offline, as the menu confirms below.
  const QString sleepy = service->seatTestBot(server.id, "sleepy", DevService::testBotCommands(), false);
  EXPECT_TRUE(heard(*asker, "bot_commands_changed", "server_id", server.id));
  EXPECT_TRUE(heard(*asker, "server_members_changed", "server_id", server.id));

  // The menu names each bot with its state and commands.
  const QJsonArray menu =
      call("GET", "/v1/channels/" + general + "/commands", {}, asker->accessToken()).body.value("bots").toArray();
  ASSERT_EQ(menu.size(), 2);
  EXPECT_EQ(menu[0]["user_id"].toString(), dice);
  EXPECT_EQ(menu[0]["state"].toString(), "connected");
  EXPECT_EQ(menu[1]["state"].toString(), "offline");
  EXPECT_EQ(menu[0]["commands"].toArray().size(), 2);
  // The menu tells clients what a command is called and takes, so no answer field may appear in
  // it.
  EXPECT_FALSE(menu[0]["commands"][1].toObject().contains("answer"));

  // In public: acknowledged, thinking, then a channel message that names the command use.
  asker->ws->sendCommandUse(QJsonObject{{"sides", 6}}, dice, general, "use-1", "roll");
  EXPECT_EQ(outcome(*asker, "use-1"), "command_ack");
  EXPECT_EQ(heard(*asker, "command_state", "client_cmd_id", "use-1")->value("state").toString(), "thinking");
  // Listening as the bystander shows that a public answer is an ordinary channel message, sent by
  // the bot and seen by people who didn't ask.
  const std::optional<QJsonObject> answer = heard(*bystander, "channel_message", "from_user", dice);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->value("used_by").toString(), asker->userId());
  EXPECT_EQ(answer->value("used_command").toString(), "roll");
  EXPECT_FALSE(answer->value("command_id").toString().isEmpty());

  // In private: the answer reaches the asker alone.
  asker->ws->sendCommandUse({}, dice, general, "use-2", "whisper");
  EXPECT_EQ(outcome(*asker, "use-2"), "command_ack");
  const std::optional<QJsonObject> whisper = heard(*asker, "command_private_answer", "used_command", "whisper");
  ASSERT_TRUE(whisper);
  EXPECT_EQ(whisper->value("bot_id").toString(), dice);
  EXPECT_EQ(whisper->value("channel_id").toString(), general);
  // Checked after the asker has received the answer, so a copy wrongly sent to the bystander would
  // have had time to arrive.
  EXPECT_FALSE(heard(*bystander, "command_private_answer", "used_command", "whisper", 100));

  // An offline bot says so; an unknown command is refused by its client command id.
  asker->ws->sendCommandUse({}, sleepy, general, "use-3", "roll");
  // The acknowledgement only says that the service accepted the use. Whether the bot can act on it
  // comes separately, in command_state.
  EXPECT_EQ(outcome(*asker, "use-3"), "command_ack");
  EXPECT_EQ(heard(*asker, "command_state", "client_cmd_id", "use-3")->value("state").toString(), "offline");
  asker->ws->sendCommandUse({}, dice, general, "use-4", "fly");
  EXPECT_EQ(outcome(*asker, "use-4"), "COMMAND_NOT_FOUND");

  // A bot may read every channel once someone holding manage_server lets it.
  EXPECT_EQ(refusalOf(asker->servers->setBotReadAll(server.id, dice, true)), "FORBIDDEN");
  await(owner->servers->setBotReadAll(server.id, dice, true));
  // Only dice was given the right, so sleepy is absent although it sits in the same server. An
  // ordinary member may read this list.
  EXPECT_EQ(await(asker->servers->channelReadAllBots(general)), QStringList{dice});
  for (const network::ServerMember& m : await(asker->servers->listMembers(server.id))) {
    if (m.userId == dice) {
      EXPECT_TRUE(m.isBot && m.readAll && m.commandCount == 2 && m.botRoleId);
    }
  }
}

// The event should follow a change in what a member may do, not just any edit of a role they hold.
// The role therefore starts with no permissions, and the first edit is a real gain for its holder.
TEST_F(ServersTest, ARoleEditRingsExactlyThoseWhosePermissionsChanged) {
  auto owner = member("owner");
  auto holder = member("holder");
  auto bystander = member("bystander");
  const network::ServerSummary server = await(owner->servers->createServer("Club"));
  join(*holder, server.id);
  join(*bystander, server.id);
  const network::Role helpers = makeRole(*owner, server.id, "helpers", {});
  await(owner->servers->assignRole(server.id, holder->userId(), helpers.id));
  // Creating and assigning the role may have rung members already. Clearing here leaves only what
  // the edit causes.
  for (SyncCore* core : {owner.get(), holder.get(), bystander.get()}) core->events.clear();
  await(owner->servers->editRole(server.id, helpers.id, std::nullopt, std::nullopt,
                                 Permissions{Permission::manageMessages}, std::nullopt, std::nullopt));
  EXPECT_TRUE(heard(*holder, "server_permissions_changed", "server_id", server.id));
  // The bystander lacks the edited role, so nothing changed for them.
  EXPECT_FALSE(heard(*bystander, "server_permissions_changed", "server_id", server.id, 200));
  EXPECT_FALSE(heard(*owner, "server_permissions_changed", "server_id", server.id, 50)) << "the owner held it all";
  // A rename changes nobody's permissions.
  await(owner->servers->editRole(server.id, helpers.id, QStringLiteral("aides"), std::nullopt,
                                 Permissions{Permission::manageMessages}, std::nullopt, std::nullopt));
  // The rename sends the same permission set again, so the holder's rights are equal before and
  // after.
  EXPECT_FALSE(heard(*holder, "server_permissions_changed", "server_id", server.id, 200));
}

class RolesBlocFlowTest : public ServersTest {
 protected:
  // True also just after an event is added, while the old state is still in place. Waits for a
  // change therefore pair it with something visible, such as a new role count or name.
  static bool settled(const servers::ServerRolesBloc& bloc) {
    return bloc.state().status == servers::ServerRolesStatus::ready && !bloc.state().saving;
  }
  // Lists the names in the order the state holds them, highest role first and everyone last.
  static QStringList names(const servers::ServerRolesBloc& bloc) {
    QStringList out;
    for (const network::Role& role : bloc.state().roles) out << role.name;
    return out;
  }
};

// The bloc acts for a member who may manage roles but isn't the owner, so its own rank limits each
// step. Later steps build on the roles that earlier ones leave behind.
TEST_F(RolesBlocFlowTest, CreatesEditsDeletesAndReordersAgainstTheService) {
  auto owner = member("owner");
  auto keeper = member("keeper");
  const network::ServerSummary server = await(owner->servers->createServer("Club"));
  join(*keeper, server.id);
  const network::Role keepers = makeRole(*owner, server.id, "keepers", Permissions{Permission::manageRoles});
  const network::Role low = makeRole(*owner, server.id, "low", {});
  // Sets the ladder explicitly, keepers above low, because the rank and every list of names below
  // depend on it.
  await(owner->servers->reorderRoles(server.id, {keepers.id, low.id}));
  await(owner->servers->assignRole(server.id, keeper->userId(), keepers.id));
  // The keeper's nudges come from their socket.
  QObject::connect(keeper->ws.get(), &network::WsManager::eventReceived, [&](const network::WsEvent& e) {
    if (e.type == "server_permissions_changed" && e.payload) keeper->permissionsNudge.apply(*e.payload);
  });

  servers::ServerRolesBloc bloc(*keeper->servers, *keeper->tokens, keeper->permissionsNudge, std::nullopt,
                                network::ServerRole::member, server.id);
  bloc.add(servers::ServerRolesLoadRequested{});
  ASSERT_TRUE(waitUntil([&] { return settled(bloc); }));
  EXPECT_EQ(names(bloc), (QStringList{"keepers", "low", "everyone"}));
  // The 2 fits a count that starts with everyone at 0: low is 1 and keepers is 2.
  EXPECT_EQ(bloc.state().rank, (servers::Rank{2, false}));
  EXPECT_TRUE(bloc.state().mayGrant(Permission::manageRoles));

  bloc.add(servers::ServerRoleCreateRequested{servers::RoleDraft{" new ", 0x9B59B6, {}, true, false}});
  ASSERT_TRUE(waitUntil([&] { return settled(bloc) && bloc.state().roles.size() == 4; }));
  // The name is trimmed, and the new role enters at the bottom of the ladder, just above everyone.
  EXPECT_EQ(names(bloc), (QStringList{"keepers", "low", "new", "everyone"}));
  // A copy, so its id can still be used after the state's list is replaced by later steps.
  const network::Role made = bloc.state().roles[2];
  EXPECT_EQ(made.color, 0x9B59B6);

  bloc.add(servers::ServerRoleEditRequested{made.id, servers::RoleDraft{"fresh", std::nullopt, {}, false, true}});
  ASSERT_TRUE(waitUntil([&] { return settled(bloc) && names(bloc).contains("fresh"); }));
  // A draft describes the whole role: leaving the color empty removes the one set at creation.
  EXPECT_EQ(bloc.state().roles[2].color, std::nullopt);

  // Below the keeper's own role only: the service refuses what the ladder refuses.
  bloc.add(servers::ServerRolesReorderRequested{{bloc.state().roles[0].id, made.id, low.id}});
  // The role moves from index 2 to index 1. That is allowed because it stays under keepers, the
  // member's own role.
  ASSERT_TRUE(waitUntil([&] { return settled(bloc) && bloc.state().roles[1].id == made.id; }));
  const QStringList before = names(bloc);
  bloc.add(servers::ServerRolesReorderRequested{{made.id, keepers.id, low.id}});
  // A refused move changes no names or order, so the error is the only sign to wait for.
  ASSERT_TRUE(waitUntil([&] { return bool(bloc.state().actionError); }));
  // The state holds the error as a function of the localizations, so the words are chosen when it
  // is shown.
  EXPECT_EQ(bloc.state().actionError(l10n::AppLocalizations::lookup("en")),
            "You can't move a role to or above your own.");
  EXPECT_EQ(names(bloc), before);
  // Only roles strictly below one's own can be changed, so the keeper can't edit the very role
  // that gives them the right.
  bloc.add(servers::ServerRoleEditRequested{keepers.id, servers::RoleDraft{"mine", std::nullopt, {}, false, false}});
  ASSERT_TRUE(waitUntil([&] { return !bloc.state().saving && bool(bloc.state().actionError); }));
  EXPECT_EQ(bloc.state().actionError(l10n::AppLocalizations::lookup("en")), "You can't do that — you rank below them.");

  bloc.add(servers::ServerRoleDeleteRequested{made.id});
  ASSERT_TRUE(waitUntil([&] { return settled(bloc) && bloc.state().roles.size() == 3; }));
  EXPECT_EQ(names(bloc), (QStringList{"keepers", "low", "everyone"}));

  // The owner's change of the keeper's permissions reaches the holder as a re-read.
  await(owner->servers->editRole(server.id, keepers.id, std::nullopt, std::nullopt,
                                 Permissions{Permission::manageRoles, Permission::kickMembers}, std::nullopt,
                                 std::nullopt));
  // No event is added to the bloc here. The owner's edit reaches the keeper's socket, the handler
  // connected above passes it to the nudge, and the bloc then reads the permissions again.
  EXPECT_TRUE(waitUntil([&] { return bloc.state().mayGrant(Permission::kickMembers); }));
}

}  // namespace
}  // namespace ravok::devservice::test
