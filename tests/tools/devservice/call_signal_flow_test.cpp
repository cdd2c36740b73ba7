// Call and voice signalling through real sync cores and the loopback service: seeds sealed over
// the pairwise sessions and opened at the other device, controls that name their sender, the
// relay's refusals, a refused ring, voice keys, a moderator's move and a voice channel's deletion.
// The service runs on a fake clock years behind the devices' own: a ring is judged on the
// service's time line as each device learnt it from the messages it received.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>

#include "app/chat_crypto_seal.h"
#include "core/roommedia/call_signaling_service.h"
#include "core/roommedia/voice_channel_signaling_service.h"
#include "servers_fixture.h"

namespace ravok::devservice::test {
namespace {

using ravok::test::await;
using ravok::test::waitUntil;
using roommedia::CallControlEvent;
using roommedia::CallControlType;
using roommedia::CallSignalEvent;

// One device's call and voice signalling, fed the socket's frames as the router hands them over.
struct Side {
  explicit Side(SyncCore& core)
      : core(core),
        seal(*core.chat),
        crypto(seal),
        calls({core.ws.get(), &crypto, core.tokens.get(), &missed,
               [&core](QString user) -> QCoro::Task<QList<qint64>> {
                 const QList<network::DeviceEntry> listed = co_await core.devices->listDevices(std::move(user));
                 QList<qint64> ids;
                 for (const auto& d : listed) ids.append(d.deviceId);
                 co_return ids;
               },
               &core.clockAlign, &Clock::system()}),
        voice(*core.ws, crypto, *core.tokens, presence) {
    QObject::connect(core.ws.get(), &network::WsManager::eventReceived, &context, [this](const network::WsEvent& e) {
      if (!e.payload) return;
      if (e.type.startsWith(QLatin1String("call_"))) calls.handleInbound(*e.payload, e.type);
      if (e.type == QLatin1String("error")) calls.handleRelayError(*e.payload);
      if (e.type == QLatin1String("voice_presence")) presence.apply(*e.payload);
      if (e.type == QLatin1String("voice_key")) voice.handleInboundKey(*e.payload);
      if (e.type == QLatin1String("voice_moved")) voice.handleInboundMoved(*e.payload);
      if (e.type == QLatin1String("voice_channel_closed")) voice.handleInboundChannelClosed(*e.payload);
    });
    heard = calls.listenEvents([this](const CallSignalEvent& e) { events.append(e); });
    controlsHeard = calls.listenControls([this](const CallControlEvent& e) { controls.append(e); });
    refusalsHeard = calls.listenRingRefusals([this](const QString& id) { refusals.append(id); });
    blocksHeard = calls.listenRingBlocks([this](const QString& id) { blocks.append(id); });
    keysHeard = voice.listenKeys([this](const roommedia::VoiceKeyEvent& e) { keys.append(e); });
    ordersHeard = voice.listenModerationOrders([this](const roommedia::VoiceModerationOrder& o) { orders.append(o); });
    closedHeard = voice.listenChannelClosed([this](const QString& id) { closed.append(id); });
  }
  qint64 deviceId() { return *await(core.tokens->getDeviceId()); }

  SyncCore& core;
  app::ChatCryptoSeal seal;
  calls::CallCrypto crypto;
  roommedia::NoMissedCallNotice missed;
  sync::VoicePresenceStore presence;
  roommedia::CallSignalingService calls;
  roommedia::VoiceChannelSignalingService voice;
  QObject context;
  QList<CallSignalEvent> events;
  QList<CallControlEvent> controls;
  QStringList refusals, blocks, closed;
  QList<roommedia::VoiceKeyEvent> keys;
  QList<roommedia::VoiceModerationOrder> orders;
  Subscription heard, controlsHeard, refusalsHeard, blocksHeard, keysHeard, ordersHeard, closedHeard;
};

class CallSignalFlowTest : public ServersTest {
 protected:
  void SetUp() override {
    ServersTest::SetUp();
    a = routed("ana");
    b = routed("ben");
    c = routed("cem");
    direct = await(a->creation->ensureDirectConversation(b->userId()));
    sideA = std::make_unique<Side>(*a);
    sideB = std::make_unique<Side>(*b);
    sideC = std::make_unique<Side>(*c);
  }
  void TearDown() override {
    sideA.reset();
    sideB.reset();
    sideC.reset();
    ServersTest::TearDown();
  }
  // A signed-in core whose router takes every event (the router listens before the socket opens).
  std::unique_ptr<SyncCore> routed(const QString& name) {
    auto core = signedUpCore(*service, name + QStringLiteral("@example.com"), name);
    core->route();
    EXPECT_TRUE(core->start());
    return core;
  }
  // A message from `from` that `to`'s router takes, so `to` learns the service's time.
  void message(SyncCore& from, SyncCore& to, const QString& conversation) {
    from.sendText(conversation, QStringLiteral("hi"));
    ASSERT_TRUE(waitUntil([&] { return to.clockAlign.offsetMs().has_value(); }));
  }

  std::unique_ptr<SyncCore> a, b, c;
  std::unique_ptr<Side> sideA, sideB, sideC;
  QString direct;
};

TEST_F(CallSignalFlowTest, AnInviteReachesThePeerOnTheServicesTimeAndControlsNameTheirSender) {
  const QByteArray seed(32, 'x');
  // Ben's device has not learnt the service's time: by its own clock, years ahead of the
  // service's, the ring is long over.
  EXPECT_TRUE(await(sideA->calls.sendInvite("k0", direct, b->userId(), seed, false)));
  waitUntil([] { return false; }, 300);
  EXPECT_TRUE(sideB->events.isEmpty());

  message(*a, *b, direct);
  message(*b, *a, direct);
  EXPECT_TRUE(await(sideA->calls.sendInvite("k1", direct, b->userId(), seed, true)));
  ASSERT_TRUE(waitUntil([&] { return !sideB->events.isEmpty(); }));
  const CallSignalEvent invite = sideB->events.takeFirst();
  EXPECT_EQ(invite.type, roommedia::CallSignalEventType::invite);
  EXPECT_EQ(invite.fromUser, a->userId());
  EXPECT_EQ(invite.fromDevice, sideA->deviceId());
  EXPECT_EQ(invite.conversationId, direct);
  EXPECT_EQ(invite.callId, "k1");
  EXPECT_TRUE(invite.video);
  EXPECT_EQ(invite.seed->exposeCopy(), seed);

  // Ben answers with his own seed to the device that invited him, then accepts.
  await(sideB->calls.sendOwnKey("k1", direct, invite.fromDevice, invite.fromUser, QByteArray(32, 'y')));
  sideB->calls.sendCallControl("k1", direct, a->userId(), CallControlType::accept);
  ASSERT_TRUE(waitUntil([&] { return !sideA->events.isEmpty() && !sideA->controls.isEmpty(); }));
  EXPECT_EQ(sideA->events[0].type, roommedia::CallSignalEventType::key);
  EXPECT_EQ(sideA->events[0].seed->exposeCopy(), QByteArray(32, 'y'));
  EXPECT_EQ(sideA->controls[0], (CallControlEvent{CallControlType::accept, direct, "k1", b->userId()}));
  EXPECT_TRUE(sideC->events.isEmpty());
  EXPECT_TRUE(sideC->controls.isEmpty());

  // The figure: an invite sent until it is an event at Ben, against a direct message to Ben
  // through the same relay (medians of 7).
  QList<qint64> invites, messages;
  for (int i = 0; i < 7; ++i) {
    QElapsedTimer timer;
    timer.start();
    await(sideA->calls.sendInvite(QStringLiteral("bench%1").arg(i), direct, b->userId(), seed, false));
    ASSERT_TRUE(waitUntil([&] { return !sideB->events.isEmpty(); }));
    invites.append(timer.nsecsElapsed());
    sideB->events.clear();
    const qint64 before = b->scalar(QStringLiteral("SELECT COUNT(*) FROM messages"));
    timer.restart();
    a->sendText(direct, QStringLiteral("ping"));
    ASSERT_TRUE(waitUntil([&] { return b->scalar(QStringLiteral("SELECT COUNT(*) FROM messages")) > before; }, 5000));
    messages.append(timer.nsecsElapsed());
  }
  std::sort(invites.begin(), invites.end());
  std::sort(messages.begin(), messages.end());
  std::printf("invite to event at the peer: median %.2f ms; direct message: median %.2f ms; ratio %.2f\n",
              invites[3] / 1e6, messages[3] / 1e6, double(invites[3]) / double(messages[3]));
}

TEST_F(CallSignalFlowTest, TheRelayRefusesSeedsAndControlsOutsideTheConversation) {
  message(*a, *b, direct);
  const qint64 cDevice = sideC->deviceId();
  // A seed sealed to a device of somebody outside the conversation is refused whole.
  QJsonArray outsider{
      QJsonObject{{"user_id", c->userId()}, {"device_id", cDevice}, {"ciphertext", "c2VlZA=="}, {"msg_type", 11}}};
  a->ws->sendCallSignal("k2", direct, outsider, QStringLiteral("call_invite"));
  EXPECT_TRUE(heard(*a, "error", "code", "FORBIDDEN"));
  // A device named as Ben's that is not his.
  QJsonArray wrongDevice{
      QJsonObject{{"user_id", b->userId()}, {"device_id", cDevice}, {"ciphertext", "c2VlZA=="}, {"msg_type", 11}}};
  a->ws->sendCallSignal("k3", direct, wrongDevice, QStringLiteral("call_key"));
  EXPECT_TRUE(heard(*a, "error", "code", "FORBIDDEN"));
  // Cem is in no conversation with Ana: his control to her is refused; a control to an outsider too.
  c->ws->sendCallControl("k2", direct, a->userId(), QStringLiteral("call_hangup"));
  EXPECT_TRUE(heard(*c, "error", "code", "FORBIDDEN"));
  a->ws->sendCallControl("k2", direct, c->userId(), QStringLiteral("call_hangup"));
  EXPECT_TRUE(heard(*a, "error", "code", "FORBIDDEN"));
  waitUntil([] { return false; }, 200);
  EXPECT_TRUE(sideC->events.isEmpty());
  EXPECT_TRUE(sideC->controls.isEmpty());
  EXPECT_TRUE(sideA->controls.isEmpty());

  // The test refuses Ana's next invite: her ring ends as refused and Ben hears nothing of it.
  EXPECT_TRUE(service->control(QStringLiteral("refuse-invite %1").arg(sideA->deviceId())).startsWith("control: done"));
  EXPECT_TRUE(await(sideA->calls.sendInvite("k4", direct, b->userId(), QByteArray(32, 'x'), false)));
  ASSERT_TRUE(waitUntil([&] { return !sideA->refusals.isEmpty(); }));
  EXPECT_EQ(sideA->refusals, QStringList({"k4"}));
  EXPECT_TRUE(sideB->events.isEmpty());
}

// As with messages, a block stops every call frame both ways, and its lift lets them pass again.
TEST_F(CallSignalFlowTest, NoCallFramePassesWhereOneBlockedTheOther) {
  message(*a, *b, direct);
  message(*b, *a, direct);
  await(b->blockApi->block(a->userId()));
  const auto refused = [&](SyncCore& core, const QString& callId) {
    const std::optional<QJsonObject> error = heard(core, "error", "call_id", callId);
    return error && error->value("code") == QStringLiteral("PEER_BLOCKED");
  };
  EXPECT_TRUE(await(sideA->calls.sendInvite("k5", direct, b->userId(), QByteArray(32, 'x'), false)));
  EXPECT_TRUE(refused(*a, "k5")) << "the blocked one's invite";
  ASSERT_TRUE(waitUntil([&] { return !sideA->blocks.isEmpty(); }));
  EXPECT_EQ(sideA->blocks, QStringList({"k5"})) << "the caller's signalling reads the refusal";
  await(sideB->calls.sendOwnKey("k5", direct, sideA->deviceId(), a->userId(), QByteArray(32, 'y')));
  EXPECT_TRUE(refused(*b, "k5")) << "the blocker's key";
  sideB->calls.sendCallControl("k5", direct, a->userId(), CallControlType::accept);
  EXPECT_TRUE(refused(*b, "k5")) << "the blocker's control";
  sideA->calls.sendCallControl("k5", direct, b->userId(), CallControlType::hangup);
  EXPECT_TRUE(refused(*a, "k5")) << "the blocked one's control";
  waitUntil([] { return false; }, 200);
  EXPECT_TRUE(sideA->events.isEmpty());
  EXPECT_TRUE(sideA->controls.isEmpty());
  EXPECT_TRUE(sideB->events.isEmpty());
  EXPECT_TRUE(sideB->controls.isEmpty());

  await(b->blockApi->unblock(a->userId()));
  EXPECT_TRUE(await(sideA->calls.sendInvite("k6", direct, b->userId(), QByteArray(32, 'x'), false)));
  EXPECT_TRUE(waitUntil([&] { return !sideB->events.isEmpty(); }));
}

TEST_F(CallSignalFlowTest, VoiceKeysModeratorsAndAClosedChannel) {
  const QString server = await(a->servers->createServer(QStringLiteral("Home"))).id;
  join(*b, server);
  const QString talk = service->makeChannel(server, QStringLiteral("voice"), QStringLiteral("Talk"));
  const QString lounge = service->makeChannel(server, QStringLiteral("voice"), QStringLiteral("Lounge"));
  sideA->voice.sendJoin(talk);
  sideB->voice.sendJoin(talk);
  ASSERT_TRUE(waitUntil([&] { return sideA->presence.occupantCountOf(talk) == 2; }));

  await(sideA->voice.sendKey(talk, 3, {{sideB->deviceId(), b->userId()}}, QByteArray(32, 'v')));
  ASSERT_TRUE(waitUntil([&] { return !sideB->keys.isEmpty(); }));
  EXPECT_EQ(sideB->keys[0].identity(), a->userId() + ":" + QString::number(sideA->deviceId()));
  EXPECT_EQ(sideB->keys[0].keyVersion, 3);
  EXPECT_EQ(sideB->keys[0].seed->exposeCopy(), QByteArray(32, 'v'));
  // Cem sees no channel of a server he is not in: a key for him is refused, none arrives.
  QJsonArray toCem{QJsonObject{
      {"user_id", c->userId()}, {"device_id", sideC->deviceId()}, {"ciphertext", "c2VlZA=="}, {"msg_type", 11}}};
  a->ws->sendVoiceKey(talk, 3, toCem);
  EXPECT_TRUE(heard(*a, "error", "code", "FORBIDDEN"));
  EXPECT_TRUE(sideC->keys.isEmpty());

  EXPECT_TRUE(service->control(QStringLiteral("voice-move ben@example.com %1 ana@example.com").arg(lounge))
                  .startsWith("control: done"));
  ASSERT_TRUE(waitUntil([&] { return !sideB->orders.isEmpty(); }));
  const auto& move = std::get<roommedia::VoiceMoveOrder>(sideB->orders[0]);
  EXPECT_EQ(move.moderator.byUserId, a->userId());
  EXPECT_EQ(move.moderator.name(), "ana");
  EXPECT_EQ(move.fromChannelId, talk);
  EXPECT_EQ(move.toChannelId, lounge);

  EXPECT_TRUE(service->control(QStringLiteral("voice-close %1").arg(lounge)).startsWith("control: done"));
  ASSERT_TRUE(waitUntil([&] { return !sideB->closed.isEmpty() && !sideA->closed.isEmpty(); }));
  EXPECT_EQ(sideB->closed, QStringList({lounge}));
  EXPECT_TRUE(sideC->closed.isEmpty());
}

}  // namespace
}  // namespace ravok::devservice::test
