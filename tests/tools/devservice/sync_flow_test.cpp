// Real cores through the loopback service: direct, group and secret-channel texts reach and open
// on every member device, the sender's other device included; a removed member gets nothing more.
// The service's answers to sends: a member's new device gets the send re-addressed (a group's with
// the same message bytes), blocked and deleted peers fail it, a rate-limited send goes out after
// the service's wait, and a forward into a plain channel is acknowledged.

#include <QElapsedTimer>

#include "core/storage/message_queries.h"
#include "core/sync/outbox_wire.h"
#include "service_fixture.h"
#include "support/task_helpers.h"
#include "sync_core.h"

namespace ravok::devservice::test {
namespace {

using ravok::test::await;

// Each SyncCore here is one device with a fresh temporary folder of its own, and all of them talk
// to the one service of the fixture. No core is routed, so a delivered event waits until a test
// takes it with `next` or `received`, and groups and secret channels have to be stored by hand
// with the `remember...` calls.
class SyncFlowTest : public ServiceTest {
 protected:
  // Registers the account over HTTP, then admits this core with the code the service mailed. The
  // password has to be the one `login` uses by default, or `secondDevice` could not sign in to the
  // same account. The core comes back signed in but not started.
  std::unique_ptr<SyncCore> signUp(const QString& email, const QString& username) {
    auto core = std::make_unique<SyncCore>(service->baseUrl());
    await(core->auth->registerAccount(email, "password1", username));
    core->verify(email, service->mailedCode(email));
    return core;
  }
  // Works only for an account that `signUp` made. The new device starts with an empty store: it
  // knows none of the account's earlier groups, and a test has to start it itself.
  std::unique_ptr<SyncCore> secondDevice(const QString& email) {
    auto core = std::make_unique<SyncCore>(service->baseUrl());
    core->login(email);
    return core;
  }
  // The first column of the first row as text, so a key id stored as bytes has to be turned into
  // hex by the query. Empty when no row matches.
  static QString ownKeyOf(SyncCore& core, const QString& sql) {
    auto query = [sql](storage::Connection& c) {
      return c.selectFirst(sql, [](const storage::Row& r) { return r.value<QString>(0); }).value_or(QString());
    };
    return await(core.db->run(std::move(query)));
  }
  // The text of the next message of `type` on `core`.
  static QString received(SyncCore& core, const QString& type = QStringLiteral("new_message")) {
    const std::optional<network::WsEvent> event = core.next(type);
    // Opening also acknowledges the message. The fixed text for a timeout keeps it apart from an
    // event that arrived but stored no text, for which `open` returns an empty string.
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

  // Nobody calls a `remember...` for this conversation: `open` fetches an unknown one from the
  // service by itself.
  const QString direct = await(alice->creation->ensureDirectConversation(bob->userId()));
  const QString hello = alice->sendText(direct, "hello bob");
  // Alice's laptop is in the list because a sender's other devices get the message too; the
  // sending device itself is not.
  for (SyncCore* core : {bob.get(), bobLaptop.get(), aliceLaptop.get()}) EXPECT_EQ(received(*core), "hello bob");
  // `sendText` returns once the message is queued, so the status is read only after the outbox has
  // emptied.
  ASSERT_TRUE(alice->outboxDrained());
  EXPECT_EQ(alice->scalar("SELECT status FROM messages WHERE id = '" + hello + "'"), storage::kStatusSent);

  const QString group = await(alice->creation->createGroupConversation({bob->userId(), carol->userId()}, "Trio"));
  const QStringList members{alice->userId(), bob->userId(), carol->userId()};
  // Alice is left out because her own core created the group; the other four have to be told of it
  // before they open anything from it.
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
  // Carol joins the server but is not named as a reader of the channel below, so her silence later
  // shows that membership of the server alone delivers nothing.
  await(carol->invites->redeem(code.code));
  const std::optional<network::ChannelSummary> channel =
      await(alice->servers->createChannel(server.id, ChannelKind::secret, "plans", {bob->userId()}));
  ASSERT_TRUE(channel && channel->readers);
  // Only Bob was passed as a reader; the service adds the creator, and puts her first.
  EXPECT_EQ(channel->readers->readers, (QStringList{alice->userId(), bob->userId()}));
  // Alice's device is included this time: the channel was made through the plain server API, not
  // through the core's `creation` as the group was.
  for (SyncCore* core : everyone) core->rememberSecretChannel(server.id, channel->id, channel->readers->readers);
  const QString secret = alice->sendText(channel->id, "just us");
  for (SyncCore* core : {bob.get(), bobLaptop.get(), aliceLaptop.get()}) {
    EXPECT_EQ(received(*core, "secret_message"), "just us");
  }
  // Asked only after the three readers' devices have their copies, so a short wait of 200 ms is
  // enough to notice a stray one.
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
  // Reading this shows that Carol could open the group's messages while she was a member, and
  // takes the event out, so that the later check on her sees only what came after the removal.
  EXPECT_EQ(received(*carol), "before");
  EXPECT_EQ(received(*bob), "before");
  // Of the sender keys stored for this group, only the core's own has the private signing half;
  // the condition leaves out those received from other members.
  const QString ownKey =
      "SELECT hex(key_id) FROM sender_keys WHERE scope_id = '" + group + "' AND signing_private_key IS NOT NULL";
  const QString keyBefore = ownKeyOf(*alice, ownKey);

  EXPECT_EQ(await(alice->creation->removeGroupMember(group, carol->userId())),
            (QStringList{alice->userId(), bob->userId()}));
  const QString after = alice->sendText(group, "after");
  EXPECT_EQ(received(*bob), "after");
  ASSERT_TRUE(alice->outboxDrained());
  EXPECT_FALSE(carol->next("new_message", 200));
  // The service is asked as well as the socket: a message merely kept back for Carol's device
  // would not show as an event.
  EXPECT_FALSE(service->keptMessageIdsFor(carol->deviceId).contains(after));
  // The group's own key was renewed before the first send without Carol.
  EXPECT_NE(ownKeyOf(*alice, ownKey), keyBefore);
}

TEST_F(SyncFlowTest, AGroupSendIsReAddressedWithTheSameBytesForAMembersNewDevice) {
  auto alice = signUp("alice@example.com", "alice");
  auto bob = signUp("bob@example.com", "bob");
  auto carol = signUp("carol@example.com", "carol");
  for (SyncCore* core : {alice.get(), bob.get(), carol.get()}) ASSERT_TRUE(core->start());
  const QString group = await(alice->creation->createGroupConversation({bob->userId(), carol->userId()}, "Trio"));
  const QStringList members{alice->userId(), bob->userId(), carol->userId()};
  for (SyncCore* core : {bob.get(), carol.get()}) core->rememberGroup(group, members);
  alice->sendText(group, "before");  // Alice now knows Bob's one device
  // Carol's copy is deliberately left unread here; it is taken further down, ahead of "after".
  EXPECT_EQ(received(*bob), "before");

  // Signed in after Alice's first send, so the device list Alice's core holds for Bob lacks this
  // laptop.
  auto bobLaptop = secondDevice("bob@example.com");
  ASSERT_TRUE(bobLaptop->start());
  bobLaptop->rememberGroup(group, members);
  // Queued while Alice is offline, so that the bytes it first went out with can be read.
  alice->stop();
  const QString id = alice->sendText(group, "after");
  auto query = [id](storage::Connection& c) {
    return c.selectFirst(
        "SELECT ciphertext FROM outbox WHERE id = ?", [](const storage::Row& r) { return r.value<QByteArray>(0); }, id);
  };
  const std::optional<QByteArray> queued = await(alice->db->run(std::move(query)));
  ASSERT_TRUE(queued);
  const sync::OutboxWire wire = sync::decodeOutboxWire(*queued);
  // A group message is queued in the sender-key form. Checking the alternative first matters
  // because `std::get` throws on any other.
  ASSERT_TRUE(std::holds_alternative<sync::SenderKeyWire>(wire));
  const QString bytes = std::get<sync::SenderKeyWire>(wire).ciphertext;

  ASSERT_TRUE(alice->start());
  // Starting flushes the queued send, which the service refuses because the laptop is not among
  // its addressees. Alice's core then addresses it again without help from the test.
  EXPECT_TRUE(alice->next("device_set_mismatch"));
  // Taken as a raw event instead of through `received`, since the id and the bytes must be
  // compared before the message is opened.
  const std::optional<network::WsEvent> onLaptop = bobLaptop->next("new_message");
  ASSERT_TRUE(onLaptop);
  EXPECT_EQ(onLaptop->payload->value("message_id").toString(), id);
  EXPECT_EQ(onLaptop->payload->value("ciphertext").toString(), bytes);
  EXPECT_EQ(bobLaptop->open(*onLaptop), "after");
  EXPECT_EQ(received(*bob), "after");
  // Her unread "before" comes out first, then "after": events of a type are taken in the order
  // they arrived.
  EXPECT_EQ(received(*carol), "before");
  EXPECT_EQ(received(*carol), "after");
  ASSERT_TRUE(alice->outboxDrained());
  EXPECT_EQ(alice->statusOf(id), storage::kStatusSent);
  // Two attempts went out under one id, and the service must hold the message just once.
  EXPECT_EQ(service->messageIdsFrom(alice->userId()).count(id), 1);
}

TEST_F(SyncFlowTest, ADirectSendIsSealedAgainForThePeersNewDevice) {
  auto alice = signUp("alice@example.com", "alice");
  auto bob = signUp("bob@example.com", "bob");
  for (SyncCore* core : {alice.get(), bob.get()}) ASSERT_TRUE(core->start());
  const QString direct = await(alice->creation->ensureDirectConversation(bob->userId()));
  // This first send makes Alice's core learn Bob's only device, so the next one is addressed to an
  // outdated set.
  alice->sendText(direct, "hello");
  EXPECT_EQ(received(*bob), "hello");

  auto bobLaptop = secondDevice("bob@example.com");
  ASSERT_TRUE(bobLaptop->start());
  const QString id = alice->sendText(direct, "on every device");
  EXPECT_TRUE(alice->next("device_set_mismatch"));
  const std::optional<network::WsEvent> onLaptop = bobLaptop->next("new_message");
  ASSERT_TRUE(onLaptop);
  // The id survives the second sealing. The bytes are not compared, as a direct message is
  // encrypted anew for the devices.
  EXPECT_EQ(onLaptop->payload->value("message_id").toString(), id);
  EXPECT_EQ(bobLaptop->open(*onLaptop), "on every device");
  EXPECT_EQ(received(*bob), "on every device");
  ASSERT_TRUE(alice->outboxDrained());
  EXPECT_EQ(alice->statusOf(id), storage::kStatusSent);
}

TEST_F(SyncFlowTest, SendsOfTheBlockerOrToADeletedPeerFailAndTheBlockedOneIsNotTold) {
  auto alice = signUp("alice@example.com", "alice");
  auto bob = signUp("bob@example.com", "bob");
  auto carol = signUp("carol@example.com", "carol");
  for (SyncCore* core : {alice.get(), bob.get(), carol.get()}) ASSERT_TRUE(core->start());
  const QString withBob = await(alice->creation->ensureDirectConversation(bob->userId()));
  const QString withCarol = await(alice->creation->ensureDirectConversation(carol->userId()));
  // Both peers get a message first, so that Alice's core already holds their devices when the
  // block and the deletion happen.
  alice->sendText(withBob, "hi bob");
  alice->sendText(withCarol, "hi carol");
  EXPECT_EQ(received(*bob), "hi bob");
  EXPECT_EQ(received(*carol), "hi carol");

  // Bob blocks Alice. Her send goes out as any other and reaches nobody; his to her fails.
  EXPECT_EQ(call("PUT", "/v1/users/me/blocks/" + alice->userId(), {}, bob->accessToken()).status, 200);
  const QString toBob = alice->sendText(withBob, "are you there?");
  // Alice sees an ordinary "sent", so nothing in the status tells her that she is blocked.
  EXPECT_TRUE(ravok::test::waitUntil([&] { return alice->statusOf(toBob) == storage::kStatusSent; }, 5000));
  EXPECT_FALSE(bob->next("new_message", 200));
  const QString toAlice = bob->sendText(withBob, "blocked");
  EXPECT_TRUE(ravok::test::waitUntil([&] { return bob->statusOf(toAlice) == storage::kStatusFailed; }, 5000));

  // Alice still knows Carol's device: the service refuses the send. Once she asks again, the
  // pipeline finds the account deleted before anything is stored.
  service->deleteAccount(carol->userId());
  const QString toCarol = alice->sendText(withCarol, "carol?");
  EXPECT_TRUE(ravok::test::waitUntil([&] { return alice->statusOf(toCarol) == storage::kStatusFailed; }, 5000));
  ASSERT_TRUE(alice->outboxDrained());
  // Drops the cached device list, so the next send has to ask the service about Carol again.
  alice->senderKeyManager->invalidateDeviceCacheForUser(carol->userId());
  // `send` hands back the failure as a result, where `sendText` would throw it.
  EXPECT_EQ(sync::failureReasonOf(alice->send(withCarol, "hello?")), sync::MessageSendFailureReason::accountDeleted);
  // The newest own message is still the earlier failed one, which shows that "hello?" left no row
  // behind.
  EXPECT_EQ(alice->lastSentId(withCarol), toCarol);
}

TEST_F(SyncFlowTest, ARateLimitedSendGoesOutAfterTheServicesWait) {
  auto alice = signUp("alice@example.com", "alice");
  auto bob = signUp("bob@example.com", "bob");
  for (SyncCore* core : {alice.get(), bob.get()}) ASSERT_TRUE(core->start());
  const QString direct = await(alice->creation->ensureDirectConversation(bob->userId()));
  service->refuseNextSends(alice->deviceId, "rate_limited", 1, 1);
  QElapsedTimer waited;
  // Started before the send, so the time covers the refusal, the wait of one second and the
  // delivery; hence the lower bound of 1000 ms.
  waited.start();
  const QString id = alice->sendText(direct, "slowly");
  EXPECT_TRUE(alice->next("error"));
  EXPECT_EQ(received(*bob), "slowly");
  EXPECT_GE(waited.elapsed(), 1000);
  ASSERT_TRUE(alice->outboxDrained());
  EXPECT_TRUE(ravok::test::waitUntil([&] { return alice->statusOf(id) == storage::kStatusSent; }, 5000));
  // Once the retry has gone through, the message must no longer be held back in the outbox.
  EXPECT_FALSE(alice->outbox->isHeld(id));
}

TEST_F(SyncFlowTest, AForwardIntoAPlainChannelGetsItsAck) {
  auto alice = signUp("alice@example.com", "alice");
  auto bob = signUp("bob@example.com", "bob");
  for (SyncCore* core : {alice.get(), bob.get()}) ASSERT_TRUE(core->start());
  const network::ServerSummary server = await(alice->servers->createServer("Club"));
  const std::optional<network::ChannelSummary> general =
      await(alice->servers->createChannel(server.id, ChannelKind::text, "general", {}));
  const std::optional<network::ChannelSummary> news =
      await(alice->servers->createChannel(server.id, ChannelKind::text, "news", {}));
  ASSERT_TRUE(general && news);
  EXPECT_TRUE(sync::succeeded(await(alice->pipeline->forwardTextIntoChannel(general->id, "look at this"))));
  // The first channel id is the destination: the text is found in "news" below, while "general"
  // keeps only its own forward.
  EXPECT_TRUE(sync::succeeded(
      await(alice->pipeline->forwardChannelAttachment("the file", news->id, general->id, "com/original"))));
  EXPECT_EQ(service->channelTexts(general->id), QStringList{"[fwd] look at this"});
  EXPECT_EQ(service->channelTexts(news->id), QStringList{"[fwd] the file"});
  // Bob is not in the server: the service's "error" ends his forward at once.
  EXPECT_EQ(sync::failureReasonOf(await(bob->pipeline->forwardTextIntoChannel(general->id, "me too"))),
            sync::MessageSendFailureReason::unknown);
  // Bob's refused forward added nothing: the one text is still Alice's.
  EXPECT_EQ(service->channelTexts(general->id).size(), 1);
}

}  // namespace
}  // namespace ravok::devservice::test
