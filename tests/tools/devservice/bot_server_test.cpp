// Bots in servers on the loopback service, read by the app's own readers through real sync cores:
// a bot's add screen (each server's state from the service's tables, what the caller may grant
// there), adding it (a role of its own at the bottom, who may add it, every refusal with its
// details), the member record's bot fields, read-all, unbanning, removal taking the bot's role, a
// revoked maker's bot, and a maker's bot picture.

#include <QJsonArray>

#include "core/crypto/bot_secret_key.h"
#include "core/network/api_exception.h"
#include "core/network/bot_api.h"
#include "features/bots/bot_add.h"
#include "features/bots/your_bots_cubit.h"
#include "servers_fixture.h"

namespace ravok::devservice::test {
namespace {

using network::Permission;
using network::Permissions;
using ravok::test::await;

class BotServerTest : public ServersTest {
 protected:
  bots::BotAddScreen screenOf(SyncCore& core, const QString& name) {
    return bots::BotAddScreen::fromJson(await(core.servers->botAddScreen(name)));
  }
  // The screen's entry of a server (a default one when it is not listed).
  static bots::BotAddServer entryOf(const bots::BotAddScreen& screen, const QString& serverId) {
    for (const bots::BotAddServer& s : screen.servers) {
      if (s.id == serverId) return s;
    }
    return {};
  }
  bots::BotAddState stateIn(SyncCore& core, const QString& serverId) {
    return entryOf(screenOf(core, "dicebot"), serverId).state;
  }
  // The refusal code of a request, or "ok".
  template <typename Task>
  static QString codeOf(Task task) {
    try {
      await(std::move(task));
    } catch (const network::ApiException& e) {
      return e.code().value_or(QStringLiteral("none"));
    }
    return QStringLiteral("ok");
  }
  static std::optional<network::ServerMember> memberIn(SyncCore& core, const QString& serverId, const QString& id) {
    for (const network::ServerMember& m : await(core.servers->listMembers(serverId))) {
      if (m.userId == id) return m;
    }
    return std::nullopt;
  }
};

TEST_F(BotServerTest, AddScreenAddRefusalsAndTheBotsRecord) {
  auto maker = member("maker");
  auto owner = member("owner");
  auto guest = member("guest");
  ASSERT_TRUE(service->control("maker maker@example.com 3").startsWith("control: done"));
  network::BotApi botApi(*maker->api);
  const network::MakerBot dice =
      await(botApi.create("Dice", crypto::BotSecretKey::generate().verifierBase64(), "dicebot"));
  network::BotUpdate ask;
  ask.askPermissions = Permissions{Permission::sendMessages, Permission::kickMembers};
  await(botApi.update(dice.userId, ask));
  network::BotUpdate readAll;
  readAll.askReadAll = true;
  await(botApi.update(dice.userId, readAll));

  const network::ServerSummary club = await(owner->servers->createServer("Club"));
  const network::ServerSummary hall = await(owner->servers->createServer("Hall"));
  join(*guest, club.id);

  // The owner sees both servers with every permission to grant; a plain member sees none.
  const bots::BotAddScreen first = screenOf(*owner, "dicebot");
  EXPECT_EQ(first.bot.userId, dice.userId);
  EXPECT_EQ(first.bot.name(), "Dice");
  EXPECT_TRUE(first.addable && first.canAdd);
  EXPECT_TRUE(first.ask.readAll);
  ASSERT_EQ(first.servers.size(), 2);
  const bots::BotAddServer inClub = entryOf(first, club.id);
  EXPECT_EQ(inClub.name, "Club");
  EXPECT_EQ(inClub.state, bots::BotAddState::ok);
  EXPECT_TRUE(inClub.grantable.has(Permission::administrator));
  EXPECT_TRUE(inClub.canUnban);
  EXPECT_TRUE(screenOf(*guest, "DiceBot").servers.isEmpty());  // by its name in any case
  EXPECT_EQ(codeOf(guest->servers->addBot(club.id, dice.userId, {}, std::nullopt)), "FORBIDDEN");
  EXPECT_EQ(codeOf(owner->servers->botAddScreen("dice/../x")), "BOT_NOT_FOUND");  // one segment
  EXPECT_EQ(codeOf(owner->servers->addBot(club.id, "nobody", {}, std::nullopt)), "BOT_NOT_FOUND");

  // Added with one permission and read-all: its own role at the bottom, the record's bot fields.
  ASSERT_EQ(codeOf(owner->servers->addBot(club.id, dice.userId, Permissions{Permission::sendMessages}, true)), "ok");
  const std::optional<network::ServerMember> seated = memberIn(*guest, club.id, dice.userId);
  ASSERT_TRUE(seated);
  EXPECT_TRUE(seated->isBot);
  EXPECT_TRUE(seated->readAll && seated->asksReadAll);
  EXPECT_EQ(seated->addedBy, owner->userId());
  EXPECT_EQ(seated->addedByUsername, "owner");
  EXPECT_EQ(seated->readAllByUsername, "owner");
  EXPECT_TRUE(seated->readAllSince);
  ASSERT_TRUE(seated->botRoleId);
  const QList<network::Role> roles = await(owner->servers->listRoles(club.id));
  const auto role =
      std::find_if(roles.begin(), roles.end(), [&](const network::Role& r) { return r.id == *seated->botRoleId; });
  ASSERT_NE(role, roles.end());
  EXPECT_EQ(role->position, 1);
  EXPECT_EQ(role->permissions, Permissions{Permission::sendMessages});
  EXPECT_EQ(stateIn(*owner, club.id), bots::BotAddState::alreadyAdded);
  EXPECT_EQ(codeOf(owner->servers->addBot(club.id, dice.userId, {}, std::nullopt)), "BOT_ALREADY_ADDED");

  // Banned in the hall: its state there, the refusal, then unbanned.
  ASSERT_EQ(codeOf(owner->servers->addBot(hall.id, dice.userId, {}, false)), "ok");
  EXPECT_FALSE(memberIn(*owner, hall.id, dice.userId)->readAll);
  await(owner->servers->banMember(hall.id, dice.userId));
  EXPECT_EQ(stateIn(*owner, hall.id), bots::BotAddState::banned);
  EXPECT_EQ(codeOf(owner->servers->addBot(hall.id, dice.userId, {}, std::nullopt)), "BOT_BANNED");
  await(owner->servers->unbanMember(hall.id, dice.userId));
  EXPECT_EQ(stateIn(*owner, hall.id), bots::BotAddState::ok);

  // Removal takes its role with it.
  await(owner->servers->kickMember(club.id, dice.userId));
  EXPECT_FALSE(memberIn(*owner, club.id, dice.userId));
  const QList<network::Role> after = await(owner->servers->listRoles(club.id));
  EXPECT_TRUE(
      std::none_of(after.begin(), after.end(), [&](const network::Role& r) { return r.id == *seated->botRoleId; }));
  EXPECT_EQ(stateIn(*owner, club.id), bots::BotAddState::ok);

  // Only its maker adds it once it says so; a revoked maker's bot cannot be added.
  network::BotUpdate onlyMe;
  onlyMe.whoCanAdd = QStringLiteral("only_me");
  await(botApi.update(dice.userId, onlyMe));
  EXPECT_FALSE(screenOf(*owner, "dicebot").canAdd);
  EXPECT_EQ(codeOf(owner->servers->addBot(club.id, dice.userId, {}, std::nullopt)), "BOT_ONLY_MAKER");
  ASSERT_TRUE(service->control("maker-revoke maker@example.com").startsWith("control: done"));
  EXPECT_FALSE(screenOf(*owner, "dicebot").addable);
  EXPECT_EQ(codeOf(owner->servers->addBot(club.id, dice.userId, {}, std::nullopt)), "BOT_NOT_ADDABLE");
}

TEST_F(BotServerTest, AFullServerAndWhatACallerMayGrant) {
  auto owner = member("owner");
  auto manager = member("manager");
  const network::ServerSummary club = await(owner->servers->createServer("Club"));
  join(*manager, club.id);
  const network::Role managers = makeRole(*owner, club.id, "Managers", Permissions{Permission::manageServer});
  await(owner->servers->assignRole(club.id, manager->userId(), managers.id));
  const QString helper = service->seatTestBot(club.id, "helper", QJsonArray{}, true);
  await(owner->servers->kickMember(club.id, helper));

  // A manager grants only what they hold.
  const bots::BotAddScreen screen = screenOf(*manager, "helper");
  ASSERT_EQ(screen.servers.size(), 1);
  EXPECT_TRUE(screen.servers[0].grantable.has(Permission::manageServer));
  EXPECT_FALSE(screen.servers[0].grantable.has(Permission::kickMembers));
  EXPECT_FALSE(screen.servers[0].canUnban);
  EXPECT_EQ(codeOf(manager->servers->addBot(club.id, helper, Permissions{Permission::kickMembers}, std::nullopt)),
            "FORBIDDEN");

  // Ten bots fill a server: its state, and the refusal with its limit.
  for (int i = 0; i < 10; ++i) service->seatTestBot(club.id, QStringLiteral("filler%1").arg(i), QJsonArray{}, true);
  EXPECT_EQ(screenOf(*manager, "helper").servers[0].state, bots::BotAddState::botsFull);
  try {
    await(manager->servers->addBot(club.id, helper, {}, std::nullopt));
    ADD_FAILURE() << "a full server took a bot";
  } catch (const network::ApiException& e) {
    EXPECT_EQ(e.code(), "BOTS_PER_SERVER_REACHED");
    EXPECT_EQ(e.details().value("limit").toInt(), 10);
  }
}

TEST_F(BotServerTest, AMakersBotPictureIsJudgedByItsBytes) {
  auto maker = member("maker");
  ASSERT_TRUE(service->control("maker maker@example.com 1").startsWith("control: done"));
  network::BotApi botApi(*maker->api);
  const network::MakerBot bot =
      await(botApi.create("Dice", crypto::BotSecretKey::generate().verifierBase64(), "dicebot"));
  EXPECT_FALSE(bot.avatar);
  await(botApi.setPicture(bot.userId, QByteArray("\xFF\xD8\xFF\xE0 a tiny jpeg", 16)));
  EXPECT_TRUE(await(botApi.mine()).bots[0].avatar);
  EXPECT_EQ(codeOf(botApi.setPicture(bot.userId, "GIF89a")), "AVATAR_BAD_FORMAT");
  EXPECT_EQ(codeOf(botApi.setPicture("someone-else", QByteArray("\xFF\xD8\xFF", 3))), "BOT_NOT_FOUND");
}

}  // namespace
}  // namespace ravok::devservice::test
