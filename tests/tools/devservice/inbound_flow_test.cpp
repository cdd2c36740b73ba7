// Real cores through the loopback service, with the test handing the socket's events to the
// services a router would: a secret message whose key comes later is parked and then opened; a
// reader removed on the service makes the owner renew the channel's key, so the next message is
// not for them; a device added by a contact gives one notice in the direct conversation; friends,
// requests, blocks and the own profile refresh from the service.

#include "core/network/server_api.h"
#include "core/storage/people_queries.h"
#include "service_fixture.h"
#include "support/task_helpers.h"
#include "sync_core.h"

namespace ravok::devservice::test {
namespace {

using ravok::test::await;

class InboundFlowTest : public ServiceTest {
 protected:
  std::unique_ptr<SyncCore> signUp(const QString& name) {
    const QString email = name + "@example.com";
    auto core = std::make_unique<SyncCore>(service->baseUrl());
    await(core->auth->registerAccount(email, "password1", name));
    core->verify(email, service->mailedCode(email));
    EXPECT_TRUE(core->start());
    return core;
  }
  // A server of `owner` that the others join, with a secret channel read by `readers`, stored by everyone.
  QString secretChannel(SyncCore& owner, const QList<SyncCore*>& others, const QStringList& readers) {
    const network::ServerSummary server = await(owner.servers->createServer("Club"));
    const network::ServerInviteCode code = await(owner.invites->regenerate(server.id));
    for (SyncCore* core : others) await(core->invites->redeem(code.code));
    const std::optional<network::ChannelSummary> channel =
        await(owner.servers->createChannel(server.id, ChannelKind::secret, "plans", readers));
    EXPECT_TRUE(channel && channel->readers);
    serverId = server.id;
    for (SyncCore* core : others) core->rememberSecretChannel(server.id, channel->id, channel->readers->readers);
    owner.rememberSecretChannel(server.id, channel->id, channel->readers->readers);
    return channel->id;
  }
  // The next event of `type` whose payload has `value` under `key`; the others of that type are dropped.
  static std::optional<network::WsEvent> nextWith(SyncCore& core, const QString& type, const QString& key,
                                                  const QString& value) {
    for (int i = 0; i < 8; ++i) {
      std::optional<network::WsEvent> event = core.next(type);
      if (!event) return std::nullopt;
      if (event->payload && event->payload->value(key).toString() == value) return event;
    }
    return std::nullopt;
  }
  QString serverId;
};

TEST_F(InboundFlowTest, ASecretMessageWhoseKeyComesLaterIsParkedThenOpened) {
  auto alice = signUp("alice");
  auto bob = signUp("bob");
  const QString channel = secretChannel(*alice, {bob.get()}, {bob->userId()});
  alice->sendText(channel, "first");
  alice->sendText(channel, "second");
  const auto first = bob->next("secret_message");
  const auto second = bob->next("secret_message");
  ASSERT_TRUE(first && second);

  const sync::SecretInboundPlan parked = bob->takeSecret(*second);
  EXPECT_EQ(parked.outcome, sync::SecretIntakeOutcome::parked);
  EXPECT_FALSE(parked.acknowledge);
  const sync::SecretInboundPlan stored = bob->takeSecret(*first);
  ASSERT_EQ(stored.outcome, sync::SecretIntakeOutcome::stored);
  EXPECT_EQ(stored.stored->body, "first");
  EXPECT_EQ(bob->scalar("SELECT COUNT(*) FROM messages WHERE conversation_id = '" + channel +
                        "' AND content IN ('first', 'second')"),
            2);
  EXPECT_EQ(bob->scalar("SELECT COUNT(*) FROM parked_messages"), 0);
  // The parked copy, sent again once Bob's socket comes back, is a repeat then and acknowledged.
  EXPECT_EQ(bob->takeSecret(*second).outcome, sync::SecretIntakeOutcome::skipped);
}

TEST_F(InboundFlowTest, AReaderRemovedOnTheServiceCannotReadTheNextMessage) {
  auto alice = signUp("alice");
  auto bob = signUp("bob");
  auto carol = signUp("carol");
  const QString channel = secretChannel(*alice, {bob.get(), carol.get()}, {bob->userId(), carol->userId()});
  alice->sendText(channel, "one");
  for (SyncCore* core : {bob.get(), carol.get()}) {
    const auto event = core->next("secret_message");
    ASSERT_TRUE(event);
    EXPECT_EQ(core->open(*event), "one");
  }
  const QString ownKey =
      "SELECT hex(key_id) FROM sender_keys WHERE scope_id = '" + channel + "' AND signing_private_key IS NOT NULL";
  auto query = [ownKey](storage::Connection& c) {
    return c.selectFirst(ownKey, [](const storage::Row& r) { return r.value<QString>(0); }).value_or(QString());
  };
  const QString keyBefore = await(alice->db->run(query));

  await(alice->servers->removeChannelReader(channel, carol->userId()));
  // Every reader, old and new, hears of the change; the removed one also that the channel is gone.
  for (SyncCore* core : {alice.get(), bob.get(), carol.get()}) {
    const auto notice = core->next("secret_readers");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->payload->value("by_user_id").toString(), alice->userId());
    await(core->secretNotices->apply(*notice->payload));
  }
  const auto gone = carol->next("secret_readers");
  ASSERT_TRUE(gone);
  EXPECT_TRUE(gone->payload->value("gone").toBool());
  await(carol->secretNotices->apply(*gone->payload));
  EXPECT_EQ(carol->scalar("SELECT COUNT(*) FROM messages WHERE conversation_id = '" + channel + "'"), 0);
  EXPECT_EQ(carol->scalar("SELECT COUNT(*) FROM server_channels WHERE id = '" + channel + "'"), 0);
  EXPECT_EQ(bob->scalar("SELECT COUNT(*) FROM messages WHERE msg_type = 101 AND content LIKE '%removed_by%'"), 1);

  alice->sendText(channel, "two");
  const auto forBob = bob->next("secret_message");
  ASSERT_TRUE(forBob);
  EXPECT_EQ(bob->open(*forBob), "two");
  EXPECT_NE(await(alice->db->run(query)), keyBefore) << "the key was renewed before the send";
  EXPECT_FALSE(carol->next("secret_message", 200));
  // Even with Bob's copy and the channel known again, Carol holds no key that opens it.
  carol->rememberSecretChannel(serverId, channel, {alice->userId(), bob->userId(), carol->userId()});
  const sync::SecretInboundPlan plan = carol->takeSecret(*forBob);
  EXPECT_NE(plan.outcome, sync::SecretIntakeOutcome::stored);
  EXPECT_EQ(carol->scalar("SELECT COUNT(*) FROM messages WHERE content = 'two'"), 0);
}

TEST_F(InboundFlowTest, ADeviceAddedByAContactGivesOneNotice) {
  auto alice = signUp("alice");
  auto bob = signUp("bob");
  const QString direct = await(alice->creation->ensureDirectConversation(bob->userId()));
  alice->sendText(direct, "hi");  // Alice fetches Bob's devices: the first list only seeds
  EXPECT_EQ(alice->scalar("SELECT COUNT(*) FROM messages WHERE msg_type = 100"), 0);

  auto laptop = std::make_unique<SyncCore>(service->baseUrl());
  laptop->login("bob@example.com");
  const auto changed = nextWith(*alice, "device_changed", "user_id", bob->userId());
  ASSERT_TRUE(changed);
  QList<qint64> devices;
  for (const QJsonValue& id : changed->payload->value("active_devices").toArray()) devices << id.toInteger();
  await(alice->deviceWatch->sawDeviceList(changed->payload->value("user_id").toString(), devices, true));
  EXPECT_EQ(alice->scalar("SELECT COUNT(*) FROM messages WHERE msg_type = 100 AND conversation_id = '" + direct +
                          "' AND content LIKE '%device_added%'"),
            1);
}

TEST_F(InboundFlowTest, FriendsRequestsBlocksAndTheOwnProfileRefreshFromTheService) {
  auto alice = signUp("alice");
  auto bob = signUp("bob");
  auto carol = signUp("carol");
  auto dave = signUp("dave");
  EXPECT_EQ(await(carol->friendApi->sendRequest("alice")), "pending");
  const auto incoming = alice->next("friendship_changed");
  ASSERT_TRUE(incoming);
  EXPECT_EQ(incoming->payload->value("state").toString(), "pending_incoming");
  await(alice->friendApi->accept(carol->userId()));
  EXPECT_EQ(await(alice->friendApi->sendRequest("bob")), "pending");
  await(alice->blocks->block(dave->userId(), QStringLiteral("dave")));

  await(alice->friendsSync->start());
  await(alice->friendsSync->settled());
  EXPECT_EQ(alice->scalar("SELECT COUNT(*) FROM friends WHERE user_id = '" + carol->userId() + "'"), 1);
  EXPECT_EQ(alice->scalar("SELECT COUNT(*) FROM friend_requests WHERE user_id = '" + bob->userId() +
                          "' AND direction = 'out'"),
            1);
  EXPECT_TRUE(ravok::test::waitUntil(
      [&] { return alice->scalar("SELECT COUNT(*) FROM blocked_users WHERE user_id = '" + dave->userId() + "'") == 1; },
      5000));
  // The block reached Alice's own devices as an event, which the block list applies.
  const auto blockChanged = alice->next("block_changed");
  ASSERT_TRUE(blockChanged);
  EXPECT_TRUE(blockChanged->payload->value("blocked").toBool());
  await(alice->blocks->apply({blockChanged->payload->value("user_id").toString(), std::nullopt, true}));
  EXPECT_TRUE(alice->blocks->isBlocked(dave->userId()));

  // A changed profile comes back as an event; the re-read stores the new names.
  await(alice->users->updateProfile(std::optional<std::optional<QString>>(QStringLiteral("Alice A")), std::nullopt));
  ASSERT_TRUE(alice->next("own_profile_changed"));
  await(alice->friendsSync->rereadOwnProfile());
  EXPECT_TRUE(alice->faces.calls.contains("own:" + alice->userId() + ":Alice A:alice"))
      << alice->faces.calls.join(' ').toStdString();

  // Unfriending tells both sides.
  await(carol->friendApi->unfriend(alice->userId()));
  const auto ended = nextWith(*alice, "friendship_changed", "state", "none");
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->payload->value("user_id").toString(), carol->userId());
  await(alice->friendsSync->refresh());
  EXPECT_EQ(alice->scalar("SELECT COUNT(*) FROM friends"), 0);
}

}  // namespace
}  // namespace ravok::devservice::test
