// Call and voice signalling on the fake clock and a fake socket: what received frames become, what
// is dropped, and the frames the sends write.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <limits>

#include "core/calls/call_crypto.h"
#include "core/crypto/crypto_errors.h"
#include "core/roommedia/call_signaling_service.h"
#include "core/roommedia/voice_channel_signaling_service.h"
#include "support/fake_call_signaling.h"
#include "support/fake_clock.h"
#include "support/fake_socket.h"
#include "support/task_helpers.h"

namespace ravok::roommedia {
namespace {

using ravok::test::await;

// Seals as "sealed-<user>-<device>" (type 11); opens the bytes as the seed unless they name a
// failure: "bad" (undecryptable), "repeat" and "pin" (the pairwise layer's refusals); a message
// type other than 10 or 11 is refused unless the delivery is a bot's.
class FakeSeal final : public calls::PairwiseSeal {
 public:
  // The kind is recorded before the scripted failure, so it is known even for a device that gets
  // no seal. The sealed bytes name the user and device, which lets a test check that each
  // recipient got its own.
  QCoro::Task<Sealed> seal(QString userId, qint64 deviceId, crypto::PayloadKind kind, QByteArray) override {
    kinds.append(kind);
    if (unsealable.contains(deviceId)) throw std::runtime_error("no session can be made");
    co_return Sealed{QStringLiteral("sealed-%1-%2").arg(userId).arg(deviceId).toLatin1(), 11};
  }
  // Each delivery is recorded before any check, so the list counts attempts to open, failed ones
  // included. Tests use its size to prove that a frame was dropped before it got here.
  QCoro::Task<QByteArray> open(calls::SeedDelivery delivery, QByteArray bytes) override {
    deliveries.append(delivery);
    if (bytes == "bad") throw std::runtime_error("MAC check failed");
    // The exception's type is what matters. Plain runtime errors stand for bytes that cannot be
    // decrypted, and StrictCheckRefused for a deliberate refusal; only the former may lead to a
    // missed call notice.
    if (bytes == "repeat") throw crypto::StrictCheckRefused(QStringLiteral("repeat"));
    if (bytes == "pin") throw crypto::StrictCheckRefused(QStringLiteral("pin"));
    if (!delivery.fromBot && delivery.messageType != 10 && delivery.messageType != 11) {
      throw crypto::StrictCheckRefused(QStringLiteral("message-type"));
    }
    co_return bytes;
  }
  QSet<qint64> unsealable;
  QList<crypto::PayloadKind> kinds;
  QList<calls::SeedDelivery> deliveries;
};

// Builds a complete sealed frame whose ciphertext is the seed text in base64. An empty call id
// leaves the field out altogether, and there is no sent_at, so by itself the frame has no age.
QJsonObject sealedFrame(const QString& callId, const QString& seed = QStringLiteral("seed"),
                        const QString& from = QStringLiteral("u2")) {
  QJsonObject f{{"from_user", from},       {"from_device", 7},
                {"conversation_id", "c1"}, {"ciphertext", QString::fromLatin1(seed.toLatin1().toBase64())},
                {"msg_type", 11},          {"message_id", "m-" + callId}};
  if (!callId.isEmpty()) f.insert("call_id", callId);
  return f;
}

class CallSignalingTest : public ::testing::Test {
 protected:
  // The service gets pointers to the fixture's own members, so these must outlive it; they are
  // declared before it for that reason. A user without an entry in devices yields an empty list,
  // which is how a peer without devices is staged.
  CallSignalingTest() {
    socket.connect();
    service = std::make_unique<CallSignalingService>(CallSignalingService::Dependencies{
        &socket.ws, &crypto, &me, &missed,
        [this](QString user) -> QCoro::Task<QList<qint64>> { co_return devices.value(user); }, &align, &clock});
    listening = service->listenEvents([this](const CallSignalEvent& e) { events.append(e); });
  }
  // Waits until the frame is fully handled, so a test can look at the events straight after the
  // call.
  void receive(const QJsonObject& payload, const QString& type = QStringLiteral("call_invite")) {
    await(service->receive(payload, type));
  }
  QStringList delivered() const {
    QStringList out;
    for (const CallSignalEvent& e : events) out.append(nameOf(e.type) + QLatin1Char(':') + e.callId);
    return out;
  }

  ravok::test::FakeClock clock;
  ravok::test::FakeSocket socket{clock};
  FakeSeal seal;
  calls::CallCrypto crypto{seal};
  test::SignedInAsMe me;
  test::MissedCalls missed;
  sync::ServerClockAlign align{clock};
  QHash<QString, QList<qint64>> devices;
  std::unique_ptr<CallSignalingService> service;
  QList<CallSignalEvent> events;
  // Declared last, so it is destroyed first and the subscription ends before the service and the
  // event list it writes to.
  Subscription listening;
};

TEST_F(CallSignalingTest, AnInviteIsOpenedIntoAnEvent) {
  QJsonObject frame = sealedFrame("k1");
  frame.insert("video", true);
  frame.insert("key_version", 3);
  receive(frame);
  ASSERT_EQ(events.size(), 1);
  const CallSignalEvent& e = events[0];
  EXPECT_EQ(e.type, CallSignalEventType::invite);
  EXPECT_EQ(e.fromUser, "u2");
  EXPECT_EQ(e.fromDevice, 7);
  EXPECT_EQ(e.conversationId, "c1");
  EXPECT_EQ(e.callId, "k1");
  // The seed has gone through the whole path: base64 in the frame, decoded by the service, opened
  // by the fake and wrapped as a secret.
  EXPECT_EQ(e.seed->exposeCopy(), "seed");
  EXPECT_EQ(e.keyVersion, 3);
  EXPECT_TRUE(e.video);
  ASSERT_EQ(seal.deliveries.size(), 1);
  // The opener is told which door the frame came through and its message id, so its checks can
  // depend on both.
  EXPECT_EQ(seal.deliveries[0].door, calls::SeedDoor::callInvite);
  EXPECT_EQ(seal.deliveries[0].messageId, "m-k1");
}

TEST_F(CallSignalingTest, ARingIsOverAfter45SecondsOnTheServicesTimeLine) {
  const qint64 now = clock.nowMs();
  const struct {
    const char* name;
    std::optional<qint64> sentAgo;
    std::optional<qint64> deviceAhead;  // this device's clock runs ahead of the service's
    bool delivered;
  } cases[] = {
      {"46 s old", 46'000, std::nullopt, false},
      {"44 s old", 44'000, std::nullopt, true},
      {"no sent_at", std::nullopt, std::nullopt, true},
      // A clock 46 s fast would drop every ring; the service's time as estimated is what counts.
      {"1 s old, device 46 s fast", 1'000, 46'000, true},
      {"46 s old, device 46 s fast", 46'000, 46'000, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case has its own clock estimate and service, since an estimate left by an earlier case
    // would change the age of the next ring.
    sync::ServerClockAlign caseAlign{clock};
    CallSignalingService one({&socket.ws, &crypto, &me, &missed, {}, &caseAlign, &clock});
    QList<CallSignalEvent> got;
    Subscription s = one.listenEvents([&](const CallSignalEvent& e) { got.append(e); });
    clock.setNow(now + c.deviceAhead.value_or(0));
    // Tells the estimate that the service's time is now while the device reads 46 s more. A ring
    // sent 1 s ago then looks 47 s old by the device's clock but 1 s old after correction, and is
    // delivered.
    if (c.deviceAhead) caseAlign.noteServerTime(now);
    QJsonObject frame = sealedFrame(QStringLiteral("age%1").arg(n++));
    if (c.sentAgo) frame.insert("sent_at", double(now - *c.sentAgo));
    await(one.receive(frame, "call_invite"));
    EXPECT_EQ(got.size(), c.delivered ? 1 : 0) << c.name;
    // Keys have no age.
    QJsonObject key = frame;
    // The key keeps the frame's old sent_at and gets a call id of its own, so neither age nor
    // repetition can explain the result. It is delivered in every case, which raises the count by
    // one.
    key.insert("call_id", QStringLiteral("key%1").arg(n));
    await(one.receive(key, "call_key"));
    EXPECT_EQ(got.size(), c.delivered ? 2 : 1) << c.name;
  }
}

TEST_F(CallSignalingTest, RepeatsWithin45SecondsAreDroppedPerCallAndKind) {
  receive(sealedFrame("k1"));
  receive(sealedFrame("k1"));
  receive(sealedFrame("k1"), "call_key");  // ":key" apart from ":invite"
  receive(sealedFrame(""));
  receive(sealedFrame(""));  // an empty call id is never de-duplicated
  // One millisecond past the window, the same call id counts as new. The frames carry no sent_at,
  // so moving the clock does not make the ring itself too old.
  clock.advance(Millis(45'001));
  receive(sealedFrame("k1"));
  EXPECT_EQ(delivered(), QStringList({"invite:k1", "key:k1", "invite:", "invite:", "invite:k1"}));
  // Repeats are caught before opening.
  EXPECT_EQ(seal.deliveries.size(), 5);
}

TEST_F(CallSignalingTest, RepeatsKeepAtMost64EntriesDroppingTheOldest) {
  // The ids r0 to r64 make 65 entries, one more than are kept, so r0 is forgotten. Receiving r0
  // again then pushes out r1 and not r64, which is why r64 is still caught as a repeat.
  for (int i = 0; i < 65; ++i) receive(sealedFrame(QStringLiteral("r%1").arg(i)));
  events.clear();
  receive(sealedFrame("r0"));   // forgotten: the 65th entry pushed it out
  receive(sealedFrame("r64"));  // remembered
  EXPECT_EQ(delivered(), QStringList({"invite:r0"}));
}

TEST_F(CallSignalingTest, InvitesWaitForTheFirstListenerTheLast16InOrder) {
  // The fixture's listener is removed first, because invites are kept back only while nobody
  // listens.
  listening.cancel();
  for (int i = 1; i <= 17; ++i) receive(sealedFrame(QStringLiteral("p%1").arg(i)));
  EXPECT_TRUE(events.isEmpty());
  EXPECT_EQ(service->pendingCount(), 16);
  // The waiting invites are handed over during this call, oldest first. Of 17 received, p1 was
  // dropped to stay at 16, so p2 to p17 arrive.
  Subscription again = service->listenEvents([this](const CallSignalEvent& e) { events.append(e); });
  QStringList expected;
  for (int i = 2; i <= 17; ++i) expected.append(QStringLiteral("invite:p%1").arg(i));
  EXPECT_EQ(delivered(), expected);
  EXPECT_EQ(service->pendingCount(), 0);
  // A second listener drains nothing more and both hear the next one.
  QList<QString> second;
  Subscription other = service->listenEvents([&](const CallSignalEvent& e) { second.append(e.callId); });
  receive(sealedFrame("p18"));
  EXPECT_EQ(second, QList<QString>({"p18"}));
  // The 16 drained invites and p18 make 17. The second listener has p18 alone, since the waiting
  // list was already empty when it joined.
  EXPECT_EQ(events.size(), 17);
}

TEST_F(CallSignalingTest, OnlyAnUndecryptableInviteShowsAMissedCall) {
  const struct {
    const char* seed;
    const char* type;
    bool noticed;
  } cases[] = {
      {"bad", "call_invite", true},  {"bad", "call_key", false},     {"repeat", "call_invite", false},
      {"pin", "call_invite", false}, {"seed", "call_invite", false},
  };
  int n = 0;
  // A notice needs both an invite and a plain decryption failure. A key that cannot be opened
  // stays silent, and so do the "repeat" and "pin" refusals, where a notice would report a call
  // that was refused on purpose.
  for (const auto& c : cases) {
    missed.shown.clear();
    const QString id = QStringLiteral("d%1").arg(n++);
    receive(sealedFrame(id, c.seed), c.type);
    EXPECT_EQ(missed.shown, c.noticed ? QStringList({id + "/c1"}) : QStringList()) << c.seed << c.type;
  }
  EXPECT_EQ(delivered(), QStringList({"invite:d4"}));
}

TEST_F(CallSignalingTest, OwnSealedFramesAreDroppedOwnControlsDeliveredWithTheirSender) {
  QList<CallControlEvent> controls;
  Subscription s = service->listenControls([&](const CallControlEvent& e) { controls.append(e); });
  // The signed-in user is "me", so these sealed frames come from the user's own account. They are
  // dropped for both kinds, whereas the control frame from "me" below is passed on with its sender
  // for the listener to judge.
  receive(sealedFrame("o1", "seed", "me"));
  receive(sealedFrame("o2", "seed", "me"), "call_key");
  EXPECT_TRUE(events.isEmpty());
  service->handleInbound({{"from_user", "me"}, {"conversation_id", "c1"}, {"call_id", "o1"}}, "call_accept");
  // A control frame without a call id is delivered with an empty one. Only a missing sender drops
  // it.
  service->handleInbound({{"from_user", "u2"}, {"conversation_id", "c1"}}, "call_hangup");
  service->handleInbound({{"conversation_id", "c1"}, {"call_id", "x"}}, "call_busy");  // no sender
  EXPECT_EQ(controls, QList<CallControlEvent>(
                          {{CallControlType::accept, "c1", "o1", "me"}, {CallControlType::hangup, "c1", "", "u2"}}));
}

TEST_F(CallSignalingTest, IncompleteSealedFramesAreDropped) {
  // The field's name doubles as the call id, so each frame has a different id and none can be
  // dropped as a repeat of the one before.
  for (const char* missing : {"ciphertext", "from_device", "msg_type", "from_user", "conversation_id"}) {
    QJsonObject frame = sealedFrame(QString::fromLatin1(missing));
    frame.remove(QString::fromLatin1(missing));
    receive(frame);
  }
  EXPECT_TRUE(events.isEmpty());
  // The frames are dropped before the opener is asked, so an incomplete frame does not use up a
  // decryption attempt.
  EXPECT_TRUE(seal.deliveries.isEmpty());
}

// The service's numbers are outside input: one past qint64 is held at its end (a cast would be
// undefined), a message type past int names no type, and no sent time overflows the ring's age.
TEST_F(CallSignalingTest, NumbersPastTheirRangeAreHeldNeverWrapped) {
  constexpr qint64 most = std::numeric_limits<qint64>::max(), least = std::numeric_limits<qint64>::min();
  // 1e19 lies beyond the qint64 limit of about 9.22e18, so device and version are held at the
  // limits. Subtracting the lowest sent time from now would overflow; it must simply count as too
  // old, and the highest as not old. 4294967307 is 2^32 + 11 and would turn into the valid type 11
  // if cut to 32 bits.
  const struct {
    const char* name;
    QJsonObject extra;
    bool delivered;
    qint64 fromDevice;
    qint64 keyVersion;
  } cases[] = {
      {"device and key version past qint64", {{"from_device", 1e19}, {"key_version", -1e19}}, true, most, least},
      {"sent before any time there is", {{"sent_at", -1e19}}, false, 0, 0},
      {"sent past any time there is", {{"sent_at", 1e19}}, true, 7, 0},
      {"a message type 2^32 past 11", {{"msg_type", 4294967307.0}}, false, 0, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    events.clear();
    QJsonObject frame = sealedFrame(QStringLiteral("range%1").arg(n++));
    // Inserting a key that is already there replaces its value, so the extras override the frame's
    // device and message type.
    for (auto it = c.extra.begin(); it != c.extra.end(); ++it) frame.insert(it.key(), it.value());
    receive(frame);
    ASSERT_EQ(events.size(), c.delivered ? 1 : 0) << c.name;
    if (!c.delivered) continue;
    EXPECT_EQ(events[0].fromDevice, c.fromDevice) << c.name;
    EXPECT_EQ(events[0].keyVersion, c.keyVersion) << c.name;
  }
}

TEST_F(CallSignalingTest, TheSeedIsSealedOncePerPeerDeviceInListOrder) {
  // The ids are deliberately unsorted, so the order check below would notice any sorting.
  devices.insert("u2", {9, 4, 6});
  EXPECT_TRUE(await(service->sendInvite("k1", "c1", "u2", QByteArray(32, 's'), true)));
  // A peer without devices gives false and no frame, as the single call_invite below confirms. A
  // lost connection is reported differently, by an exception.
  EXPECT_FALSE(await(service->sendInvite("k2", "c1", "nobody", QByteArray(32, 's'), false)));
  // The key is for device 5 of u3 alone. u3 has no entry in devices, so the target comes from the
  // arguments and not from the device lookup.
  await(service->sendOwnKey("k1", "c1", 5, "u3", QByteArray(32, 't')));
  service->sendCallControl("", "c1", "u2", CallControlType::decline);

  const QList<QJsonObject> invites = socket.framesOfType("call_invite");
  ASSERT_EQ(invites.size(), 1);
  const QJsonObject invite = invites[0]["payload"].toObject();
  EXPECT_EQ(invite["call_id"], "k1");
  EXPECT_EQ(invite["video"], true);
  QList<qint64> order;
  for (const QJsonValue& r : invite["recipients"].toArray()) {
    order.append(r["device_id"].toInteger());
    EXPECT_EQ(r["user_id"], "u2");
    EXPECT_EQ(r["msg_type"], 11);
    EXPECT_EQ(QByteArray::fromBase64(r["ciphertext"].toString().toLatin1()),
              QStringLiteral("sealed-u2-%1").arg(r["device_id"].toInteger()).toLatin1());
  }
  EXPECT_EQ(order, QList<qint64>({9, 4, 6}));
  const QList<QJsonObject> keys = socket.framesOfType("call_key");
  ASSERT_EQ(keys.size(), 1);
  EXPECT_EQ(keys[0]["payload"]["recipients"].toArray().size(), 1);
  EXPECT_EQ(keys[0]["payload"]["recipients"][0]["device_id"], 5);
  const QList<QJsonObject> declines = socket.framesOfType("call_decline");
  ASSERT_EQ(declines.size(), 1);
  // The empty call id is left out of the payload entirely and not sent as an empty string.
  EXPECT_EQ(declines[0]["payload"].toObject(), QJsonObject({{"conversation_id", "c1"}, {"to_user", "u2"}}));
  for (const crypto::PayloadKind kind : seal.kinds) EXPECT_EQ(kind, crypto::PayloadKind::callSeed);

  // Once the socket is down, sending throws. A false from sendInvite therefore means that there
  // was nobody to seal for, not that the connection was missing.
  socket.disconnect();
  EXPECT_THROW(await(service->sendInvite("k3", "c1", "u2", QByteArray(32, 's'), false)), network::WsStateError);
  EXPECT_THROW(service->sendCallControl("k3", "c1", "u2", CallControlType::hangup), network::WsStateError);
}

TEST_F(CallSignalingTest, TryAgainOrABlockWithACallIdRefusesTheRing) {
  // Four separate streams are watched at once, so a notice that lands on the wrong one shows up as
  // an extra entry.
  QStringList refused, blocked, accepts, declines;
  Subscription a = service->listenRingRefusals([&](const QString& id) { refused.append(id); });
  Subscription d = service->listenRingBlocks([&](const QString& id) { blocked.append(id); });
  Subscription b = service->listenNativeAccepts([&](const QString& id) { accepts.append(id); });
  Subscription c = service->listenNativeDeclines([&](const QString& id) { declines.append(id); });
  // Of these errors only try_again and PEER_BLOCKED with a call id count, each on its own stream.
  // An absent or empty id names no ring to end, and rate_limited is ignored even with an id.
  service->handleRelayError({{"code", "try_again"}, {"call_id", "k1"}});
  service->handleRelayError({{"code", "try_again"}, {"call_id", ""}});
  service->handleRelayError({{"code", "try_again"}});
  service->handleRelayError({{"code", "rate_limited"}, {"call_id", "k2"}});
  service->handleRelayError({{"code", "PEER_BLOCKED"}, {"call_id", "k3"}});
  service->handleRelayError({{"code", "PEER_BLOCKED"}});
  // An empty id is dropped on this path too, so listeners are never given a call they cannot look
  // up.
  service->notifyNativeAccept("");
  service->notifyNativeAccept("k4");
  service->notifyNativeDecline("k5");
  EXPECT_EQ(refused, QStringList({"k1"}));
  EXPECT_EQ(blocked, QStringList({"k3"}));
  EXPECT_EQ(accepts, QStringList({"k4"}));
  EXPECT_EQ(declines, QStringList({"k5"}));
}

// --- voice channels ---

class VoiceSignalingTest : public ::testing::Test {
 protected:
  VoiceSignalingTest() {
    socket.connect();
    keysHeard = service.listenKeys([this](const VoiceKeyEvent& e) { keys.append(e); });
    ordersHeard = service.listenModerationOrders([this](const VoiceModerationOrder& o) { orders.append(o); });
    closedHeard = service.listenChannelClosed([this](const QString& id) { closed.append(id); });
  }
  // The frame opens to "seed" like the call frames do. Its type 11 is one that the fake accepts
  // from an ordinary user.
  QJsonObject keyFrame(const QString& from = QStringLiteral("u2")) const {
    return {{"channel_id", "v1"}, {"from_user", from},        {"from_device", 4},
            {"key_version", 2},   {"ciphertext", "c2VlZA=="}, {"msg_type", 11}};
  }

  ravok::test::FakeClock clock;
  ravok::test::FakeSocket socket{clock};
  FakeSeal seal;
  calls::CallCrypto crypto{seal};
  test::SignedInAsMe me;
  sync::VoicePresenceStore presence;
  // The presence store is how the service learns whether a key's sender is a bot, so it must be
  // filled before a bot's key is received.
  VoiceChannelSignalingService service{socket.ws, crypto, me, presence};
  QList<VoiceKeyEvent> keys;
  QList<VoiceModerationOrder> orders;
  QStringList closed;
  Subscription keysHeard, ordersHeard, closedHeard;
};

TEST_F(VoiceSignalingTest, KeysAreOpenedAtTheVoiceDoorAndPublished) {
  await(service.receiveKey(keyFrame()));
  ASSERT_EQ(keys.size(), 1);
  // The identity joins the user and device from the frame, u2 and 4, in the form used for room
  // participants.
  EXPECT_EQ(keys[0].identity(), "u2:4");
  EXPECT_EQ(keys[0].keyVersion, 2);
  EXPECT_EQ(keys[0].seed->exposeCopy(), "seed");
  ASSERT_EQ(seal.deliveries.size(), 1);
  EXPECT_EQ(seal.deliveries[0].door, calls::SeedDoor::voiceKey);
  EXPECT_EQ(seal.deliveries[0].channelId, "v1");
  EXPECT_FALSE(seal.deliveries[0].fromBot);

  // Without "msg_type" the pairwise layer is asked with type 3 and refuses it.
  QJsonObject untyped = keyFrame();
  untyped.remove("msg_type");
  await(service.receiveKey(untyped));
  EXPECT_EQ(seal.deliveries.last().messageType, 3);
  // Another own device's key is dropped before it is opened.
  await(service.receiveKey(keyFrame("me")));
  // Two deliveries are the first key and the untyped one. The key from "me" was not added, so it
  // was dropped before opening.
  EXPECT_EQ(seal.deliveries.size(), 2);
  EXPECT_EQ(keys.size(), 1);

  // A bot occupant's seal is admitted at its door.
  presence.apply({{"channel_id", "v1"}, {"occupants", QJsonArray{QJsonObject{{"user_id", "b1"}, {"is_bot", true}}}}});
  QJsonObject fromBot = keyFrame("b1");
  // Type 20 would be refused from an ordinary sender. It passes here because the service found b1
  // listed as a bot in v1 and marked the delivery so.
  fromBot.insert("msg_type", 20);
  await(service.receiveKey(fromBot));
  EXPECT_TRUE(seal.deliveries.last().fromBot);
  EXPECT_EQ(keys.size(), 2);
}

TEST_F(VoiceSignalingTest, NumbersPastTheirRangeAreHeldNeverWrapped) {
  QJsonObject far = keyFrame();
  far.insert("from_device", 1e19);
  await(service.receiveKey(far));
  ASSERT_EQ(keys.size(), 1);
  // The device number is held at the upper limit and the key is still published, so an
  // out-of-range device alone does not drop it.
  EXPECT_EQ(keys[0].fromDevice, std::numeric_limits<qint64>::max());
  // A key version past qint64 is refused by the opener as out of range, like any past 2^32 - 1.
  QJsonObject version = keyFrame();
  version.insert("key_version", -1e19);
  await(service.receiveKey(version));
  EXPECT_EQ(keys.size(), 1);
  // A type 2^32 past 11 is no ratchet message: it is asked as the type nothing opens.
  QJsonObject typed = keyFrame();
  typed.insert("msg_type", 4294967307.0);
  await(service.receiveKey(typed));
  EXPECT_EQ(seal.deliveries.last().messageType, 3);
  EXPECT_EQ(keys.size(), 1);
}

TEST_F(VoiceSignalingTest, ModerationOrdersNeedAModeratorAndTheirChannels) {
  // An order needs a moderator, and a move needs a target channel as well. This one and the next
  // fail on an empty moderator and an empty target.
  service.handleInboundMoved({{"by_user_id", ""}, {"from_channel_id", "v1"}, {"to_channel_id", "v2"}});
  service.handleInboundMoved({{"by_user_id", "m1"}, {"from_channel_id", "v1"}, {"to_channel_id", ""}});
  service.handleInboundMoved({{"by_user_id", "m1"},
                              {"by_username", "  mod  "},
                              {"by_display_name", "   "},
                              {"from_channel_id", "v1"},
                              {"to_channel_id", "v2"}});
  service.handleInboundDisconnected({{"by_user_id", "m1"}, {"by_username", ""}, {"channel_id", "v1"}});
  service.handleInboundDisconnected({{"by_user_id", "m1"}});
  service.handleInboundChannelClosed({{"channel_id", "v1"}});
  service.handleInboundChannelClosed({{"channel_id", 5}});
  ASSERT_EQ(orders.size(), 2);
  // The username is trimmed to "mod", and a display name of spaces only counts as missing, so the
  // name falls back to the username.
  const auto& move = std::get<VoiceMoveOrder>(orders[0]);
  EXPECT_EQ(move.moderator.name(), "mod");
  EXPECT_EQ(move.fromChannelId, "v1");
  EXPECT_EQ(move.toChannelId, "v2");
  // The empty username has become an absent one, which is why this moderator has no name at all.
  // The order is still valid, as only the id is required.
  EXPECT_EQ(orders[1], VoiceModerationOrder(VoiceDisconnectOrder{{"m1", std::nullopt, std::nullopt}, "v1"}));
  EXPECT_EQ(std::get<VoiceDisconnectOrder>(orders[1]).moderator.name(), std::nullopt);
  // The channel id 5 is a number and not a string, so that notice was dropped.
  EXPECT_EQ(closed, QStringList({"v1"}));
  service.close();
  // After close the handler may still be called but publishes nothing, so the count stays at 1.
  service.handleInboundChannelClosed({{"channel_id", "v2"}});
  EXPECT_EQ(closed.size(), 1);
}

TEST_F(VoiceSignalingTest, AKeyGoesToTheRecipientsWhoseSealWorkedOrToNobody) {
  seal.unsealable = {8};
  // The only recipient cannot be sealed for, so no frame is written at all; one with an empty
  // recipient list would be useless. The call does not throw either.
  await(service.sendKey("v1", 3, {{8, "u2"}}, QByteArray(32, 's')));
  EXPECT_TRUE(socket.framesOfType("voice_key").isEmpty());
  // A failed seal costs only its own recipient. Devices 7 and 9 still go out in a single frame, in
  // the order given, and 8 is left out.
  await(service.sendKey("v1", 3, {{7, "u2"}, {8, "u2"}, {9, "u3"}}, QByteArray(32, 's')));
  const QList<QJsonObject> sent = socket.framesOfType("voice_key");
  ASSERT_EQ(sent.size(), 1);
  const QJsonObject payload = sent[0]["payload"].toObject();
  EXPECT_EQ(payload["channel_id"], "v1");
  EXPECT_EQ(payload["key_version"], 3);
  QList<qint64> to;
  for (const QJsonValue& r : payload["recipients"].toArray()) to.append(r["device_id"].toInteger());
  EXPECT_EQ(to, QList<qint64>({7, 9}));
  for (const crypto::PayloadKind kind : seal.kinds) EXPECT_EQ(kind, crypto::PayloadKind::voiceSeed);

  service.sendJoin("v1");
  service.sendLeave("v1");
  EXPECT_EQ(socket.framesOfType("voice_join").size(), 1);
  EXPECT_EQ(socket.framesOfType("voice_leave")[0]["payload"].toObject(), QJsonObject({{"channel_id", "v1"}}));
}

TEST(VoiceChannelDirectoryTest, ListsOnlyVoiceChannelsInTheServersOrder) {
  ServerVoiceChannelDirectory directory([](QString server) -> QCoro::Task<QList<network::ChannelSummary>> {
    EXPECT_EQ(server, "s1");
    QList<network::ChannelSummary> all;
    for (const auto& [kind, id] : {std::pair{ChannelKind::voice, "b"},
                                   {ChannelKind::text, "t"},
                                   {ChannelKind::voice, "a"},
                                   {ChannelKind::secret, "s"}}) {
      network::ChannelSummary c;
      c.kind = kind;
      c.id = QString::fromLatin1(id);
      c.name = c.id.toUpper();
      all.append(c);
    }
    co_return all;
  });
  // The text and secret channels are gone and b still stands before a, so the directory filters by
  // kind but does not sort by id or name.
  EXPECT_EQ(await(directory.voiceChannelsOf("s1")), QList<VoiceChannelEntry>({{"b", "B"}, {"a", "A"}}));
}

}  // namespace
}  // namespace ravok::roommedia
