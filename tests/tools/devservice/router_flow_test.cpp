// The message router between real cores through the loopback service: messages and receipts
// across offline spells, conversations that appear through their events alone, a block that
// reaches the user's other device, friends' presence and voice rosters.

#include <QJsonArray>

#include "service_fixture.h"
#include "support/task_helpers.h"
#include "sync_core.h"

namespace ravok::devservice::test {
namespace {

using ravok::test::await;
using ravok::test::waitUntil;

class RouterFlowTest : public ServiceTest {
 protected:
  std::unique_ptr<SyncCore> signUp(const QString& email, const QString& username) {
    auto core = std::make_unique<SyncCore>(service->baseUrl());
    await(core->auth->registerAccount(email, "password1", username));
    core->verify(email, service->mailedCode(email));
    core->route();
    return core;
  }
  std::unique_ptr<SyncCore> secondDevice(const QString& email) {
    auto core = std::make_unique<SyncCore>(service->baseUrl());
    core->login(email);
    core->route();
    return core;
  }
  static QString text(SyncCore& core, const QString& id) {
    auto query = [id](storage::Connection& c) {
      return c.selectFirst(
          "SELECT content FROM messages WHERE id = ?", [](const storage::Row& r) { return r.value<QString>(0); }, id);
    };
    return await(core.db->run(std::move(query))).value_or(QString());
  }
  static qint64 count(SyncCore& core, const QString& sql) { return core.scalar(sql); }
  void befriend(SyncCore& a, SyncCore& b) {
    await(a.friendApi->sendRequestById(b.userId()));
    await(b.friendApi->accept(a.userId()));
  }
};

TEST_F(RouterFlowTest, AMessageAndItsReceiptsCrossOfflineSpellsOnBothEnds) {
  auto alice = signUp("alice@example.com", "alice");
  auto bob = signUp("bob@example.com", "bob");
  const QString conversation = await(alice->creation->ensureDirectConversation(bob->userId()));
  ASSERT_TRUE(alice->start());
  const QString id = alice->sendText(conversation, "while you were out");
  ASSERT_TRUE(alice->outboxDrained());
  alice->stop();

  // Bob learns of the conversation and the message from the events alone, stores and acknowledges.
  ASSERT_TRUE(bob->start());
  ASSERT_TRUE(waitUntil([&] { return text(*bob, id) == "while you were out"; }, 10000));
  ASSERT_TRUE(waitUntil([&] { return service->keptMessageIdsFor(bob->deviceId).isEmpty(); }, 5000));
  EXPECT_EQ(count(*bob, "SELECT COUNT(*) FROM conversations WHERE conv_type = 'direct'"), 1);
  const qint64 sentAt = count(*bob, QStringLiteral("SELECT created_at FROM messages WHERE id = '%1'").arg(id));
  bob->ws->sendRead(conversation, sentAt);
  ASSERT_TRUE(await(bob->ws->confirmSent()));

  // Alice comes back: first "delivered", then "read".
  ASSERT_TRUE(alice->start());
  const auto delivered = alice->next("receipt");
  const auto read = alice->next("receipt");
  ASSERT_TRUE(delivered && read);
  EXPECT_EQ(delivered->payload->value("status").toString(), "delivered");
  EXPECT_EQ(read->payload->value("status").toString(), "read");
  EXPECT_TRUE(waitUntil([&] { return alice->statusOf(id) == 3; }, 5000));
  EXPECT_TRUE(alice->routerIdle());
}

TEST_F(RouterFlowTest, ConversationsAppearThroughTheirEventsAlone) {
  auto alice = signUp("alice@example.com", "alice");
  auto bob = signUp("bob@example.com", "bob");
  auto carol = signUp("carol@example.com", "carol");
  auto dave = signUp("dave@example.com", "dave");
  ASSERT_TRUE(bob->start());
  ASSERT_TRUE(dave->start());
  const QString direct = await(alice->creation->ensureDirectConversation(bob->userId()));
  const QString group = await(alice->creation->createGroupConversation({bob->userId(), carol->userId()}, "Trio"));
  const auto row = [&](SyncCore& core, const QString& column, const QString& id) {
    auto query = [column, id](storage::Connection& c) {
      return c.selectFirst(
          QStringLiteral("SELECT COALESCE(%1, '') FROM conversations WHERE id = ?").arg(column),
          [](const storage::Row& r) { return r.value<QString>(0); }, id);
    };
    return await(core.db->run(std::move(query))).value_or(QString());
  };
  ASSERT_TRUE(waitUntil([&] { return row(*bob, "group_name", group) == "Trio"; }, 10000));
  EXPECT_EQ(row(*bob, "participant_id", direct), alice->userId());
  EXPECT_EQ(row(*bob, "participant_name", direct), "alice");
  QStringList members = sync::groupMemberIdsFromJson(row(*bob, "member_ids_json", group));
  QStringList expected{alice->userId(), bob->userId(), carol->userId()};
  members.sort();
  expected.sort();
  EXPECT_EQ(members, expected);
  EXPECT_EQ(row(*bob, "group_admin_id", group), alice->userId());

  // Dave is added: he joins the group the event names; Bob's list grows. A new name reaches both.
  await(alice->conversations->addMember(group, dave->userId()));
  ASSERT_TRUE(waitUntil([&] { return row(*dave, "conv_type", group) == "group"; }, 10000));
  ASSERT_TRUE(waitUntil([&] { return row(*bob, "member_ids_json", group).contains(dave->userId()); }, 5000));
  EXPECT_TRUE(waitUntil([&] { return row(*dave, "group_name", group) == "Trio"; }, 5000));
  await(alice->conversations->updateGroupName(group, "Four"));
  EXPECT_TRUE(waitUntil([&] { return row(*dave, "group_name", group) == "Four"; }, 5000));
  EXPECT_TRUE(waitUntil([&] { return row(*bob, "group_name", group) == "Four"; }, 5000));

  // A message of the group opens on Dave's device, whose membership came through the events.
  alice->route();
  ASSERT_TRUE(alice->start());
  const QString id = alice->sendText(group, "welcome, dave");
  EXPECT_TRUE(waitUntil([&] { return text(*dave, id) == "welcome, dave"; }, 10000));
  EXPECT_TRUE(waitUntil([&] { return service->keptMessageIdsFor(dave->deviceId).isEmpty(); }, 5000));

  // Bob leaves: the group stays on his device without him.
  await(bob->conversations->removeMember(group, bob->userId()));
  EXPECT_TRUE(waitUntil([&] { return !row(*bob, "member_ids_json", group).contains(bob->userId()); }, 5000));
  EXPECT_EQ(row(*bob, "conv_type", group), "group");
  EXPECT_TRUE(bob->routerIdle() && dave->routerIdle());
}

TEST_F(RouterFlowTest, ABlockReachesTheUsersOtherDevice) {
  auto alice = signUp("alice@example.com", "alice");
  auto bob = signUp("bob@example.com", "bob");
  auto laptop = secondDevice("alice@example.com");
  ASSERT_TRUE(laptop->start());
  await(alice->blocks->block(bob->userId(), QStringLiteral("bob")));
  EXPECT_TRUE(waitUntil([&] { return laptop->blocks->isBlocked(bob->userId()); }, 10000));
  await(alice->blocks->unblock(bob->userId()));
  EXPECT_TRUE(waitUntil([&] { return !laptop->blocks->isBlocked(bob->userId()); }, 10000));
  EXPECT_TRUE(laptop->routerIdle());
}

TEST_F(RouterFlowTest, AFriendsDotFollowsTheirWindow) {
  auto alice = signUp("alice@example.com", "alice");
  auto bob = signUp("bob@example.com", "bob");
  befriend(*alice, *bob);
  using F = sync::FriendPresenceState;
  ASSERT_TRUE(alice->start());
  bob->window.set(AppWindowState::hidden);
  ASSERT_TRUE(bob->start());
  EXPECT_FALSE(waitUntil([&] { return alice->friendPresence.stateOf(bob->userId()) != F::offline; }, 300));
  bob->window.set(AppWindowState::focused);
  EXPECT_TRUE(waitUntil([&] { return alice->friendPresence.stateOf(bob->userId()) == F::online; }, 5000));
  bob->window.set(AppWindowState::hidden);
  EXPECT_TRUE(waitUntil([&] { return alice->friendPresence.stateOf(bob->userId()) == F::away; }, 5000));
  bob->window.set(AppWindowState::visibleUnfocused);
  EXPECT_TRUE(waitUntil([&] { return alice->friendPresence.stateOf(bob->userId()) == F::online; }, 5000));
  bob->stop();
  EXPECT_TRUE(waitUntil([&] { return alice->friendPresence.stateOf(bob->userId()) == F::offline; }, 5000));
  // Alice reconnects while Bob is online: she is told his state at once.
  ASSERT_TRUE(bob->start());
  alice->stop();
  ASSERT_TRUE(alice->start());
  EXPECT_TRUE(waitUntil([&] { return alice->friendPresence.stateOf(bob->userId()) == F::online; }, 5000));
}

}  // namespace
}  // namespace ravok::devservice::test
