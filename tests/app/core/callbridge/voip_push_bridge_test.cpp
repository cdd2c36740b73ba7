// The call bridge over a channel of its own: the native side's calls driven from its end of the
// channel, the app's calls answered there (or by nobody, as on this desktop), on the fake clock.
#include <gtest/gtest.h>

#include <QJsonObject>

#include "core/base/completer.h"
#include "core/callbridge/voip_push_bridge.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/log_capture.h"
#include "support/task_helpers.h"

namespace ravok::callbridge {
namespace {

using test::await;

// Keeps what the bridge hands to signaling, in order of arrival. Inbound entries hold the type
// first and the payload second, the reverse of the parameters.
class RecordingSignaling final : public CallSignalingPort {
 public:
  void notifyNativeAccept(const QString& callId) override { accepted << callId; }
  void notifyNativeDecline(const QString& callId) override { declined << callId; }
  void handleInbound(const QJsonObject& payload, const QString& type) override { inbound << qMakePair(type, payload); }
  QStringList accepted, declined;
  QList<QPair<QString, QJsonObject>> inbound;
};

// Builds the bridge on the app's end of a channel while the test holds the native end. The service
// calls are lambdas that note their arguments in the fixture and read the fail flags at each call,
// so a test can switch a failure on or off after the bridge is built.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VoipPushBridge::Parts parts;
    parts.session = &tokens;
    parts.signaling = &signaling;
    parts.putToken = [this](QString token) -> QCoro::Task<void> {
      // Thrown before the token is noted, so `puts` holds successes only. deleteToken and decline
      // note the call first and throw afterwards, so their records also count failed attempts.
      if (putFails) throw std::runtime_error("refused");
      puts << token;
      co_return;
    };
    parts.deleteToken = [this]() -> QCoro::Task<void> {
      ++deletes;
      if (deleteFails) throw std::runtime_error("offline");
      co_return;
    };
    parts.decline = [this](QString call, QString caller, QString conversation) -> QCoro::Task<void> {
      declines << (call + "/" + caller + "/" + conversation);
      if (declineFails) throw std::runtime_error("offline");
      co_return;
    };
    parts.clock = &clock;
    parts.channel = MethodChannel(kVoipPushChannel, ChannelSide::App, &messenger);
    bridge = std::make_unique<VoipPushBridge>(std::move(parts));
  }
  // User u1 on device 7; both come back in the stored registration, as in "u1:7:t1".
  void signIn() { await(tokens.saveTokens("a", "r", QString("u1"), 7)); }
  // The native side's end: it records the app's calls and answers with `reply`.
  void serveNative(std::function<QCoro::Task<QVariant>(const MethodCall&)> reply = nullptr) {
    native.setMethodCallHandler([this, reply](const MethodCall& call) -> QCoro::Task<QVariant> {
      // Noted before the answer, so a call is on record even when its reply never comes. Without
      // `reply` the answer is a null value, which is not the same as having no handler.
      calls << call;
      if (reply) co_return co_await reply(call);
      co_return QVariant();
    });
  }
  // A call from the native side; its error reply's code, or "" for a value.
  QString fromNative(const QString& method, QVariant arguments) {
    try {
      await(native.invokeMethod(method, std::move(arguments)));
      return {};
    } catch (const PlatformException& e) {
      return e.code();
    } catch (const MissingPluginException&) {
      // Not a code sent by the other end: it marks that nothing on the app's side took the call.
      return QStringLiteral("missing");
    }
  }
  QStringList methods() const {
    QStringList out;
    for (const MethodCall& call : calls) out << call.method;
    return out;
  }

  test::FakeClock clock;
  test::FakeSecureStore store;
  storage::TokenStorage tokens{store, "http://127.0.0.1:8080"};
  RecordingSignaling signaling;
  ChannelMessenger messenger;
  MethodChannel native{kVoipPushChannel, ChannelSide::Native, &messenger};
  QList<MethodCall> calls;
  QStringList puts, declines;
  int deletes = 0;
  bool putFails = false, declineFails = false, deleteFails = false;
  // Last of the members, so it is destroyed first, while the store, signaling, clock and messenger
  // it was given still exist.
  std::unique_ptr<VoipPushBridge> bridge;
};

TEST_F(BridgeTest, TheNativeSidesCallsFollowTheirTable) {
  serveNative();
  // Puts the app's handler on the channel; before this the native side's calls below would find
  // nobody.
  await(bridge->registerSession());
  QStringList ended, taps;
  QList<calls::SessionAction> actions;
  QList<bool> locks, focus;
  QList<AudioRouteState> routes;
  Subscription a = bridge->nativeEndCallStream().listen([&](const QString& id) { ended << id; });
  Subscription b = bridge->missedCallTaps().listen([&](const QString& id) { taps << id; });
  Subscription c = bridge->sessionActions().listen([&](calls::SessionAction s) { actions << s; });
  Subscription d = bridge->screenLockChanges().listen([&](bool v) { locks << v; });
  Subscription e = bridge->audioFocusChanges().listen([&](bool v) { focus << v; });
  Subscription f = bridge->audioRouteStream().listen([&](const AudioRouteState& s) { routes << s; });

  struct Call {
    const char* method;
    QVariantMap arguments;
  };
  // Rows with a missing or empty id, an unknown action or an unknown method must be answered like
  // the others and yet reach no listener. They stand beside valid rows of the same method, so each
  // list below ends with the valid entry alone.
  for (const Call& call : {
           Call{"onCallAnswered", {{"call_id", "k1"}}},
           Call{"onCallAnswered", {}},
           Call{"onInCallEndRequested", {{"call_id", "k2"}}},
           Call{"onSessionAction", {{"action", "leave"}}},
           Call{"onSessionAction", {{"action", "jump"}}},
           Call{"onMissedCallTap", {{"conversation_id", ""}}},
           Call{"onMissedCallTap", {{"conversation_id", "conv"}}},
           Call{"onScreenLock", {{"locked", true}}},
           Call{"onAudioFocus", {{"lost", false}}},
           Call{"onAudioRouteChanged", {}},
           Call{"onAudioRouteChanged", {{"current", "bluetooth"}, {"available", QStringList{"speaker", "wired"}}}},
           Call{"onRingEnded", {{"ended_by", "missed"}, {"call_id", "k3"}}},
           Call{"onRingEnded", {{"ended_by", "call_cancel"}, {"call_id", "k3"}, {"from_device", "3"}}},
           Call{"onRingEnded", {{"ended_by", "call_hangup"}, {"call_id", "k4"}, {"from_device", "x"}}},
           Call{"onSomethingNew", {{"x", 1}}},
       }) {
    // An empty string means that a value came back, so even the ignored rows count as handled.
    EXPECT_EQ(fromNative(call.method, call.arguments), "") << call.method;
  }
  EXPECT_EQ(signaling.accepted, QStringList{"k1"});
  EXPECT_EQ(ended, QStringList{"k2"});
  EXPECT_EQ(actions, QList<calls::SessionAction>{calls::SessionAction::leave});
  EXPECT_EQ(taps, QStringList{"conv"});
  EXPECT_EQ(locks, QList<bool>{true});
  EXPECT_EQ(focus, QList<bool>{false});
  ASSERT_EQ(routes.size(), 2);
  // From the empty map: with neither key given, the earpiece is both the current route and the
  // only one available.
  EXPECT_EQ(routes[0], (AudioRouteState{CallAudioRoute::earpiece, {CallAudioRoute::earpiece}}));
  // "wired" reads as the earpiece here, so the two available names become speaker and earpiece, in
  // the order they were sent.
  EXPECT_EQ(routes[1],
            (AudioRouteState{CallAudioRoute::bluetooth, {CallAudioRoute::speaker, CallAudioRoute::earpiece}}));
  // Of the three onRingEnded rows, the one ended by "missed" is not passed on; for the other two,
  // ended_by becomes the message type.
  ASSERT_EQ(signaling.inbound.size(), 2);
  EXPECT_EQ(signaling.inbound[0].first, "call_cancel");
  // Sent as the text "3", passed on as a number.
  EXPECT_EQ(signaling.inbound[0].second.value("from_device").toInteger(), 3);
  EXPECT_EQ(signaling.inbound[0].second.value("call_id").toString(), "k3");
  // "x" is no number, so the key is there with a null. A missing key would read as undefined, for
  // which isNull() is false.
  EXPECT_TRUE(signaling.inbound[1].second.value("from_device").isNull());

  // Arguments that are no map, or a value of another kind, fail the call.
  EXPECT_EQ(fromNative("onCallAnswered", QStringList{"k1"}), "error");
  EXPECT_EQ(fromNative("onScreenLock", QVariantMap{{"locked", "yes"}}), "error");
  EXPECT_EQ(fromNative("onCallAnswered", QVariantMap{{"call_id", 5}}), "error");
  // Still the one entry from the table: the failed calls stopped before they got to signaling.
  EXPECT_EQ(signaling.accepted, QStringList{"k1"});
}

TEST_F(BridgeTest, ARejectedRingIsDeclinedAtTheServiceAndAFailureIsOneLine) {
  serveNative();
  await(bridge->registerSession());
  // Lacks caller_id: the native side still gets a normal answer, but nothing is declined.
  EXPECT_EQ(fromNative("onCallRejected", QVariantMap{{"call_id", "k1"}, {"conversation_id", "c1"}}), "");
  EXPECT_TRUE(declines.isEmpty()) << "every value is required";
  EXPECT_EQ(fromNative("onCallRejected", QVariantMap{{"call_id", "k1"}, {"conversation_id", "c1"}, {"caller_id", "p"}}),
            "");
  // One entry after two calls for k1, so the incomplete call did not reach signaling either.
  EXPECT_EQ(signaling.declined, QStringList{"k1"});
  EXPECT_EQ(declines, QStringList{"k1/p/c1"});
  declineFails = true;
  test::LogCapture log;
  // The failing service is not the native side's concern: its call is answered as usual and the
  // failure shows only in the log.
  EXPECT_EQ(fromNative("onCallRejected", QVariantMap{{"call_id", "k2"}, {"conversation_id", "c1"}, {"caller_id", "p"}}),
            "");
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.lines[0].contains("decline from the ring failed: ")) << log.lines[0].toStdString();
}

TEST_F(BridgeTest, ATokenIsPutOncePerUserAndDeviceAndNeverLogged) {
  serveNative();
  // Before the handler is installed nothing answers the native side.
  EXPECT_NE(fromNative("onToken", QVariantMap{{"token", "t1"}, {"platform", "ios"}}), "");
  await(bridge->registerSession());
  // Signed out: remembered, nothing sent.
  EXPECT_EQ(fromNative("onToken", QVariantMap{{"token", "t1"}, {"platform", "ios"}}), "");
  EXPECT_TRUE(puts.isEmpty());
  // Neither this empty token nor the next one, which has no platform, replaces the remembered t1.
  EXPECT_EQ(fromNative("onToken", QVariantMap{{"token", ""}, {"platform", "ios"}}), "");
  EXPECT_EQ(fromNative("onToken", QVariantMap{{"token", "t2"}}), "");
  signIn();
  // Now that a user is known, registering again sends the token that was remembered while signed
  // out.
  await(bridge->registerSession());
  EXPECT_EQ(puts, QStringList{"t1"}) << "the remembered token, not an empty one or one without a platform";
  // The stored mark joins user, device and token; a token is sent again only when one of them
  // differs.
  EXPECT_EQ(await(tokens.getVoipPushToken()), QString("u1:7:t1"));
  EXPECT_EQ(fromNative("onToken", QVariantMap{{"token", "t1"}, {"platform", "ios"}}), "");
  EXPECT_EQ(puts, QStringList{"t1"}) << "the same user, device and token";
  // Another device of the same user registers the same token again.
  await(tokens.saveTokens("a", "r", QString("u1"), 8));
  test::LogCapture log;
  // The device is now 8, so t1 has to be put again, and this attempt fails.
  putFails = true;
  EXPECT_EQ(fromNative("onToken", QVariantMap{{"token", "t1"}, {"platform", "ios"}}), "");
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.lines[0].contains("voip push token sync failed: ")) << log.lines[0].toStdString();
  EXPECT_FALSE(log.lines[0].contains("t1"));
  EXPECT_EQ(await(tokens.getVoipPushToken()), QString("u1:7:t1")) << "left as it was";
  putFails = false;
  // The mark still names device 7 after the failure, so registering tries once more; on success
  // the mark moves on to device 8.
  await(bridge->registerSession());
  EXPECT_EQ(puts, (QStringList{"t1", "t1"}));
  EXPECT_EQ(await(tokens.getVoipPushToken()), QString("u1:8:t1"));
}

TEST_F(BridgeTest, RegisteringTwiceSaysRegisterOnceAndTellsTheDeviceBothTimes) {
  serveNative();
  signIn();
  await(bridge->registerSession());
  await(bridge->registerSession());
  await(bridge->endSession());
  // One "register" for two registrations. The first two setSignedInDevice calls come from them,
  // the third from endSession.
  EXPECT_EQ(methods(), (QStringList{"register", "setSignedInDevice", "setSignedInDevice", "setSignedInDevice"}));
  EXPECT_EQ(calls[1].arguments.toMap(), (QVariantMap{{"user_id", "u1"}, {"device_id", qint64(7)}}));
  const QVariantMap ended = calls[3].arguments.toMap();
  // A missing key would also read as null, so contains() is needed to show that the keys are
  // really sent.
  EXPECT_TRUE(ended.contains("user_id") && ended.value("user_id").isNull());
  EXPECT_TRUE(ended.contains("device_id") && ended.value("device_id").isNull());
}

TEST_F(BridgeTest, TheAppsCallsCarryTheirArgumentsAndAnEmptyCallIdSendsNothing) {
  serveNative([](const MethodCall& call) -> QCoro::Task<QVariant> {
    if (call.method == "setAudioRoute") co_return QString("bluetooth");
    if (call.method == "startShareService") co_return true;
    co_return QVariant();
  });
  // These four have an empty call id and must return without a call over the channel.
  await(bridge->answerIncomingCall(""));
  await(bridge->rejectIncomingCall(""));
  await(bridge->endIncomingCall("", CallEndCause::missed));
  await(bridge->missedIncomingCall("", "c", true));
  EXPECT_TRUE(calls.isEmpty());
  await(bridge->answerIncomingCall("k"));
  await(bridge->endIncomingCall("k", CallEndCause::canceled));
  await(bridge->missedIncomingCall("k", "c", true));
  // No peer name is known; it arrives as a null value, checked below.
  await(bridge->startInCallService("k", std::nullopt));
  EXPECT_TRUE(await(bridge->startShareService()));
  EXPECT_FALSE(await(bridge->startChannelService({{"title", "t"}, {"line", "l"}, {"actions", QStringList{"leave"}}})))
      << "a null answer reads as false";
  // The result is the route the native side reports, not the one asked for: speaker goes out,
  // bluetooth comes back.
  EXPECT_EQ(await(bridge->setAudioRoute(CallAudioRoute::speaker)), CallAudioRoute::bluetooth);
  // The checks below index into this order: calls[1] is endCall, calls[3] startInCallService and
  // calls[6] setAudioRoute.
  EXPECT_EQ(methods(), (QStringList{"answerCall", "endCall", "missedCall", "startInCallService", "startShareService",
                                    "startChannelService", "setAudioRoute"}));
  EXPECT_EQ(calls[1].arguments.toMap(), (QVariantMap{{"call_id", "k"}, {"reason", "canceled"}}));
  EXPECT_EQ(calls[2].arguments.toMap(), (QVariantMap{{"call_id", "k"}, {"conversation_id", "c"}, {"video", true}}));
  EXPECT_TRUE(calls[3].arguments.toMap().value("peer_name").isNull());
  EXPECT_EQ(calls[6].arguments.toMap(), (QVariantMap{{"route", "speaker"}}));
}

TEST_F(BridgeTest, WithoutANativeSideEveryCallEndsQuietlyWithItsDefault) {
  // Nobody serves the native end here. tryInvokeMethod on a bare channel logs a missing handler,
  // but the bridge must write no line for it.
  test::LogCapture log;
  signIn();
  await(bridge->registerSession());
  await(bridge->answerIncomingCall("k"));
  await(bridge->endSession());
  EXPECT_FALSE(await(bridge->startShareService()));
  EXPECT_FALSE(await(bridge->startChannelService({})));
  // With no answer, the route asked for is given back as the default.
  EXPECT_EQ(await(bridge->setAudioRoute(CallAudioRoute::speaker)), CallAudioRoute::speaker);
  await(bridge->stopAudioRouting());
  EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join("\n").toStdString();
  // A refusal of the native side is one line and the default.
  native.setMethodCallHandler([](const MethodCall&) -> QCoro::Task<QVariant> {
    // Unlike a missing handler, a refusal is logged. The unreachable co_return keeps the lambda a
    // coroutine, so the exception travels in its task.
    throw PlatformException("busy", "no route now");
    co_return QVariant();
  });
  EXPECT_EQ(await(bridge->setAudioRoute(CallAudioRoute::earpiece)), CallAudioRoute::earpiece);
  EXPECT_EQ(log.lines, QStringList{"setAudioRoute failed: no route now"});
}

TEST_F(BridgeTest, TheStartMethodsGiveUpAfterFiveSeconds) {
  // Never completed, so the handler's answer stays pending and only the bridge's own time limit
  // can end the call.
  Completer<QVariant> never;
  serveNative([never](const MethodCall&) { return never.wait(); });
  test::LogCapture log;
  for (const bool share : {true, false}) {
    // Held rather than awaited, because time moves only when the test advances the clock.
    auto start = share ? bridge->startShareService() : bridge->startChannelService({});
    // Stops one millisecond short of the limit: 4999 must leave the call pending, and 1 more, 5000
    // in all, must end it.
    clock.advance(Millis(4999));
    EXPECT_FALSE(start.isReady());
    clock.advance(Millis(1));
    ASSERT_TRUE(start.isReady());
    // Running out of time reads as false, the same as a native side that is not there; it does not
    // throw.
    EXPECT_FALSE(test::resultOf(start));
  }
  EXPECT_EQ(log.lines, (QStringList{"startShareService timed out", "startChannelService timed out"}));
}

TEST_F(BridgeTest, SignOutDropsTheStoredRegistrationAndTellsTheServiceOnlyWhenAsked) {
  struct Case {
    bool tell;
    bool fails;
    int deletes;
  };
  // `deletes` is not reset between rounds, so the expected numbers are running totals: 0 when the
  // service is not told, then 1, then 2, as the failing attempt is counted before it throws.
  for (const Case& c : {Case{false, false, 0}, Case{true, false, 1}, Case{true, true, 2}}) {
    deleteFails = c.fails;
    // Stored anew in each round, so every case has a registration to drop, the one with the
    // failing service included.
    await(tokens.saveVoipPushToken("u1:7:t1"));
    await(bridge->clearForLogout(c.tell));  // a refusal of the service is swallowed
    EXPECT_EQ(await(tokens.getVoipPushToken()), std::nullopt);
    EXPECT_EQ(deletes, c.deletes);
  }
}

TEST(AudioRouteStateTest, ReadsWireNamesAndComparesInOrder) {
  EXPECT_EQ(AudioRouteState::fromMap({}), (AudioRouteState{CallAudioRoute::earpiece, {CallAudioRoute::earpiece}}));
  // An empty list that was sent stays empty; the earpiece is filled in only when the key is
  // missing, as in the line above.
  EXPECT_EQ(AudioRouteState::fromMap({{"current", "speaker"}, {"available", QStringList{}}}),
            (AudioRouteState{CallAudioRoute::speaker, {}}));
  const AudioRouteState a{CallAudioRoute::speaker, {CallAudioRoute::speaker, CallAudioRoute::bluetooth}};
  const AudioRouteState b{CallAudioRoute::speaker, {CallAudioRoute::bluetooth, CallAudioRoute::speaker}};
  // The same two routes in another order make a different state.
  EXPECT_NE(a, b);
  // Equal states must hash alike, which is shown on a copy; nothing is asked of the hashes of
  // unequal ones.
  EXPECT_EQ(qHash(a), qHash(AudioRouteState(a)));
  EXPECT_EQ(wireNameOf(CallEndCause::canceled), "canceled");
  EXPECT_EQ(wireNameOf(CallEndCause::rejected), "rejected");
}

}  // namespace
}  // namespace ravok::callbridge
