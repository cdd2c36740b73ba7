// Effective permissions on the loopback service, as real cores read and meet them: the owner and
// administrators hold all fifteen; members hold @everyone's and their roles'; in a channel
// @everyone's exception, then the roles', then the member's own decide; a channel without
// view_channel does not exist for the member (not listed, its history refused, its frames never
// arrive); a secret channel keeps its readers, and only a reader holding manage_channels changes
// them.

#include "core/network/api_exception.h"
#include "servers_fixture.h"

namespace ravok::devservice::test {
namespace {

using network::ChannelOverride;
using network::OverrideTarget;
using network::Permission;
using network::Permissions;
using ravok::test::await;

TEST_F(ServersTest, ThePermissionTable) {
  auto owner = member("owner");
  auto admin = member("admin");
  auto plain = member("plain");
  auto speaker = member("speaker");
  auto muted = member("muted");
  const network::ServerSummary server = await(owner->servers->createServer("Club"));
  for (SyncCore* core : {admin.get(), plain.get(), speaker.get(), muted.get()}) join(*core, server.id);
  const QString general = await(owner->servers->createChannel(server.id, ChannelKind::text, "general", {}))->id;
  const QString hidden = await(owner->servers->createChannel(server.id, ChannelKind::text, "hidden", {}))->id;

  const network::Role admins = makeRole(*owner, server.id, "admins", Permissions{Permission::administrator});
  const network::Role speakers = makeRole(*owner, server.id, "speakers", Permissions{Permission::sendMessages});
  await(owner->servers->assignRole(server.id, admin->userId(), admins.id));
  await(owner->servers->assignRole(server.id, speaker->userId(), speakers.id));
  await(owner->servers->assignRole(server.id, muted->userId(), speakers.id));
  // @everyone may not write in general; the speakers may after all; one speaker may not again.
  const QString everyone = everyoneOf(*owner, server.id).id;
  await(owner->servers->setChannelOverride(
      general, ChannelOverride{OverrideTarget::role, everyone, {}, Permissions{Permission::sendMessages}}));
  await(owner->servers->setChannelOverride(
      general, ChannelOverride{OverrideTarget::role, speakers.id, Permissions{Permission::sendMessages}, {}}));
  await(owner->servers->setChannelOverride(
      general, ChannelOverride{OverrideTarget::member, muted->userId(), {}, Permissions{Permission::sendMessages}}));
  await(owner->servers->setChannelOverride(
      hidden, ChannelOverride{OverrideTarget::role, everyone, {}, Permissions{Permission::viewChannel}}));

  const Permissions everyoneHolds{Permission::viewChannel, Permission::sendMessages, Permission::attachFiles,
                                  Permission::addReactions, Permission::connect};
  struct Row {
    const char* who;
    SyncCore* core;
    Permissions server;
    const char* postsInGeneral;
    bool seesHidden;
  };
  const Row rows[] = {
      {"owner", owner.get(), all(), "ack", true},
      {"administrator by a role", admin.get(), all(), "ack", true},
      {"member", plain.get(), everyoneHolds, "FORBIDDEN", false},
      {"a role's allow after @everyone's deny", speaker.get(), everyoneHolds, "ack", false},
      {"the member's deny over the role's allow", muted.get(), everyoneHolds, "FORBIDDEN", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(serverPermissions(*row.core, server.id), row.server) << row.who;
    const std::optional<network::ChannelSummary> listedGeneral = listed(*row.core, server.id, general);
    ASSERT_TRUE(listedGeneral) << row.who;
    EXPECT_EQ(network::permits(listedGeneral->permissions, Permission::sendMessages),
              QString(row.postsInGeneral) == "ack")
        << row.who;
    EXPECT_EQ(post(*row.core, general), row.postsInGeneral) << row.who;
    EXPECT_EQ(listed(*row.core, server.id, hidden).has_value(), row.seesHidden) << row.who;
  }

  // Without view_channel: no history, no writing, and no frames of the channel.
  network::ChannelApi history(*plain->api);
  try {
    await(history.history(hidden, 50));
    ADD_FAILURE() << "a hidden channel's history was handed out";
  } catch (const network::ApiException& e) {
    EXPECT_EQ(e.code(), "CHANNEL_NOT_FOUND");
  }
  EXPECT_EQ(post(*plain, hidden), "CHANNEL_NOT_FOUND");
  plain->events.clear();
  ASSERT_EQ(post(*owner, hidden, "secret plans"), "ack");
  EXPECT_TRUE(heard(*admin, "channel_message", "channel_id", hidden));
  ASSERT_EQ(post(*owner, general, "for all"), "ack");
  EXPECT_TRUE(heard(*plain, "channel_message", "channel_id", general)) << "later frames of general arrive";
  EXPECT_FALSE(heard(*plain, "channel_message", "channel_id", hidden, 100));

  // Administrator held by @everyone: every member holds everything, exceptions or not.
  plain->events.clear();
  await(owner->servers->editRole(server.id, everyone, std::nullopt, std::nullopt,
                                 everyoneHolds.with(Permission::administrator), std::nullopt, std::nullopt));
  EXPECT_TRUE(heard(*plain, "server_permissions_changed", "server_id", server.id));
  EXPECT_EQ(serverPermissions(*plain, server.id), all());
  EXPECT_EQ(post(*plain, general), "ack");
  EXPECT_TRUE(listed(*plain, server.id, hidden));
}

TEST_F(ServersTest, ASecretChannelForAReaderAManagerAndAMember) {
  auto owner = member("owner");
  auto reader = member("reader");
  auto manager = member("manager");
  auto plain = member("plain");
  const network::ServerSummary server = await(owner->servers->createServer("Club"));
  for (SyncCore* core : {reader.get(), manager.get(), plain.get()}) join(*core, server.id);
  const network::Role managers =
      makeRole(*owner, server.id, "managers", Permissions{Permission::manageChannels, Permission::manageMessages});
  await(owner->servers->assignRole(server.id, manager->userId(), managers.id));
  const QString vault =
      await(owner->servers->createChannel(server.id, ChannelKind::secret, "vault", {reader->userId()}))->id;

  struct Row {
    const char* who;
    SyncCore* core;
    bool isReader;
  };
  for (const Row& row :
       {Row{"reader", reader.get(), true}, Row{"manager", manager.get(), false}, Row{"member", plain.get(), false}}) {
    const std::optional<network::ChannelSummary> channel = listed(*row.core, server.id, vault);
    ASSERT_TRUE(channel && channel->readers) << row.who;
    EXPECT_EQ(channel->readers->isReader, row.isReader) << row.who;
    EXPECT_EQ(channel->readers->readers, (QStringList{owner->userId(), reader->userId()})) << row.who;
    EXPECT_EQ(channel->readers->manageMessages, QStringList{owner->userId()}) << row.who;
  }
  // Only a manager changes the readers, and from outside only by letting themselves in.
  EXPECT_EQ(refusalOf(plain->servers->addChannelReaders(vault, {plain->userId()})), "FORBIDDEN");
  EXPECT_EQ(refusalOf(manager->servers->addChannelReaders(vault, {plain->userId()})), "SECRET_CHANNEL_SELF_ADD_ONLY");
  EXPECT_EQ(refusalOf(manager->servers->removeChannelReader(vault, reader->userId())), "SECRET_CHANNEL_OUTSIDE");
  const network::ReaderList joined = await(manager->servers->addChannelReaders(vault, {manager->userId()}));
  EXPECT_TRUE(joined.isReader);
  EXPECT_EQ(joined.manageMessages, (QStringList{owner->userId(), manager->userId()}))
      << "the readers who hold manage_messages";
  EXPECT_EQ(refusalOf(manager->servers->removeChannelReader(vault, owner->userId())), "SECRET_CHANNEL_OWNER_STAYS");
  EXPECT_EQ(refusalOf(owner->servers->removeChannelReader(vault, QStringLiteral("me"))), "SECRET_CHANNEL_OWNER_STAYS");
  service->setServerLimits(ServerLimits{200, 100, 2, 50});  // the reader and the manager besides the owner
  EXPECT_EQ(refusalOf(manager->servers->addChannelReaders(vault, {plain->userId()})), "SECRET_CHANNEL_FULL");

  // A removed reader is told so, and that what they read changed.
  reader->events.clear();
  await(manager->servers->removeChannelReader(vault, reader->userId()));
  EXPECT_TRUE(heard(*reader, "server_permissions_changed", "server_id", server.id));
  EXPECT_FALSE(listed(*reader, server.id, vault)->readers->isReader);
}

}  // namespace
}  // namespace ravok::devservice::test
