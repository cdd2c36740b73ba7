// Real cores through the loopback service: direct, group and secret-channel texts reach and open
// on every member device, the sender's other device included; a removed member gets nothing more.

#include "core/storage/message_queries.h"
#include "service_fixture.h"
#include "support/task_helpers.h"
#include "sync_core.h"

namespace ravok::devservice::test {
namespace {

using ravok::test::await;

class SyncFlowTest : public ServiceTest {
 protected:
  std::unique_ptr<SyncCore> signUp(const QString& email, const QString& username) {
    auto core = std::make_unique<SyncCore>(service->baseUrl());
    await(core->auth->registerAccount(email, "password1", username));
    core->verify(email, service->mailedCode(email));
    return core;
  }
  std::unique_ptr<SyncCore> secondDevice(const QString& email) {
    auto core = std::make_unique<SyncCore>(service->baseUrl());
    core->login(email);
    return core;
  }
  static QString ownKeyOf(SyncCore& core, const QString& sql) {
    auto query = [sql](storage::Connection& c) {
      return c.selectFirst(sql, [](const storage::Row& r) { return r.value<QString>(0); }).value_or(QString());
    };
    return await(core.db->run(std::move(query)));
  }
  // The text of the next message of `type` on `core`.
  static QString received(SyncCore& core, const QString& type = QStringLiteral("new_message")) {
    const std::optional<network::WsEvent> event = core.next(type);
    return event ? core.open(*event) : QStringLiteral("nothing arrived");
  }
};

TEST_F(SyncFlowTest, DirectGroupAndSecretTextsOpenOnEveryMemberDevice) {
  auto alice = signUp("alice@example.com", "alice");
  auto aliceLaptop = secondDevice("alice@example.com");
  auto bob = signUp("bob@example.com", "bob");
  auto bobLaptop = secondDevice("bob@example.com");
  auto carol = signUp("carol@example.com", "carol");
  SyncCore* everyone[] = {alice.get(), aliceLaptop.get(), bob.get(), bobLaptop.get(), carol.get()};
  for (SyncCore* core : everyone) ASSERT_TRUE(core->start());

  const QString direct = await(alice->creation->ensureDirectConversation(bob->userId()));
  const QString hello = alice->sendText(direct, "hello bob");
  for (SyncCore* core : {bob.get(), bobLaptop.get(), aliceLaptop.get()}) EXPECT_EQ(received(*core), "hello bob");
  ASSERT_TRUE(alice->outboxDrained());
  EXPECT_EQ(alice->scalar("SELECT status FROM messages WHERE id = '" + hello + "'"), storage::kStatusSent);

  const QString group = await(alice->creation->createGroupConversation({bob->userId(), carol->userId()}, "Trio"));
  const QStringList members{alice->userId(), bob->userId(), carol->userId()};
  for (SyncCore* core : {aliceLaptop.get(), bob.get(), bobLaptop.get(), carol.get()})
    core->rememberGroup(group, members);
  alice->sendText(group, "hello all");
  for (SyncCore* core : {bob.get(), bobLaptop.get(), carol.get(), aliceLaptop.get()}) {
    EXPECT_EQ(received(*core), "hello all");
  }
  bob->sendText(group, "hi from bob");  // the others' keys travel the other way too
  for (SyncCore* core : {alice.get(), aliceLaptop.get(), bobLaptop.get(), carol.get()}) {
    EXPECT_EQ(received(*core), "hi from bob");
  }

  const network::ServerSummary server = await(alice->servers->createServer("Club"));
  const network::ServerInviteCode code = await(alice->invites->regenerate(server.id));
  EXPECT_TRUE(await(bob->invites->redeem(code.code)).joined);
  await(carol->invites->redeem(code.code));
  const std::optional<network::ChannelSummary> channel =
      await(alice->servers->createChannel(server.id, ChannelKind::secret, "plans", {bob->userId()}));
  ASSERT_TRUE(channel && channel->readers);
  EXPECT_EQ(channel->readers->readers, (QStringList{alice->userId(), bob->userId()}));
  for (SyncCore* core : everyone) core->rememberSecretChannel(server.id, channel->id, channel->readers->readers);
  const QString secret = alice->sendText(channel->id, "just us");
  for (SyncCore* core : {bob.get(), bobLaptop.get(), aliceLaptop.get()}) {
    EXPECT_EQ(received(*core, "secret_message"), "just us");
  }
  EXPECT_FALSE(carol->next("secret_message", 200));
  ASSERT_TRUE(alice->outboxDrained());
  EXPECT_EQ(alice->scalar("SELECT status FROM messages WHERE id = '" + secret + "'"), storage::kStatusSent);
}

TEST_F(SyncFlowTest, AMemberRemovedOnTheServiceGetsNothingMore) {
  auto alice = signUp("alice@example.com", "alice");
  auto bob = signUp("bob@example.com", "bob");
  auto carol = signUp("carol@example.com", "carol");
  for (SyncCore* core : {alice.get(), bob.get(), carol.get()}) ASSERT_TRUE(core->start());
  const QString group = await(alice->creation->createGroupConversation({bob->userId(), carol->userId()}, "Trio"));
  for (SyncCore* core : {bob.get(), carol.get()})
    core->rememberGroup(group, {alice->userId(), bob->userId(), carol->userId()});
  alice->sendText(group, "before");
  EXPECT_EQ(received(*carol), "before");
  EXPECT_EQ(received(*bob), "before");
  const QString ownKey =
      "SELECT hex(key_id) FROM sender_keys WHERE scope_id = '" + group + "' AND signing_private_key IS NOT NULL";
  const QString keyBefore = ownKeyOf(*alice, ownKey);

  EXPECT_EQ(await(alice->creation->removeGroupMember(group, carol->userId())),
            (QStringList{alice->userId(), bob->userId()}));
  const QString after = alice->sendText(group, "after");
  EXPECT_EQ(received(*bob), "after");
  ASSERT_TRUE(alice->outboxDrained());
  EXPECT_FALSE(carol->next("new_message", 200));
  EXPECT_FALSE(service->keptMessageIdsFor(carol->deviceId).contains(after));
  // The group's own key was renewed before the first send without Carol.
  EXPECT_NE(ownKeyOf(*alice, ownKey), keyBefore);
}

}  // namespace
}  // namespace ravok::devservice::test
