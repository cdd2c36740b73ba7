/*
 * Drives WsManager through connecting, refusal, back-off, pausing and sending. Most tests talk to
 * a real loopback server, while time comes from a fake clock that moves only when a test moves it.
 * Network traffic therefore needs the event loop (waitUntil, settle), and timers need
 * clock.advance or fireNext; a test usually alternates the two. The fixture records states, events
 * and signals from before the first start. Many checks count upgrades and pending timers, since an
 * extra socket or a stray timer would not show in the state alone. The last test swaps the network
 * for a scripted channel.
 */
#include <gtest/gtest.h>
#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>

#include "core/base/log.h"
#include "core/network/ws_manager.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/loopback_responder.h"
#include "support/task_helpers.h"

using namespace ravok;
using namespace ravok::network;
using namespace ravok::test;
using State = WsConnectionState;

namespace {

// The parameter is taken by value so that it lives in the coroutine frame. The task has its result
// without waiting for anything, which lets a test look at the state straight after a timer fired.
QCoro::Task<std::optional<QString>> storedToken(std::optional<QString> token) { co_return token; }

class FakeConnectivity final : public ConnectivityMonitor {
 public:
  QList<ConnectivityKind> current() const override { return kinds; }
  // The list is stored before the signal goes out, so a receiver that asks current() from its slot
  // sees the same networks as the signal carries.
  void report(QList<ConnectivityKind> next) {
    kinds = std::move(next);
    emit changed(kinds);
  }
  QList<ConnectivityKind> kinds{ConnectivityKind::Wifi};
};

// Lets the event loop run a little, for checks that something does NOT happen.
void settle(int ms = 150) {
  // The condition never holds, so waitUntil runs for the full ms. The fake clock stands still
  // meanwhile: only sockets and queued calls make progress, not the manager's timers.
  waitUntil([] { return false; }, ms);
}

// Holds one manager wired to the fakes, plus a record of what it emitted. Tests that need other
// dependencies build a second manager and leave this one unstarted.
class WsManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(responder.listen());
    WsManager::Dependencies deps;
    deps.clock = &clock;
    // The base address carries a path on purpose. The upgrade must still arrive at /v1/ws, as the
    // first connection test checks.
    deps.baseAddress = responder.httpUrl("/api/").toString();
    // The token is read when the lambda runs, not when it is made, so a test can change or remove
    // it between two attempts. The random draw below works the same way.
    deps.accessToken = [this] { return storedToken(token); };
    deps.connectivity = &connectivity;
    deps.random = [this] { return random; };
    ws = std::make_unique<WsManager>(std::move(deps));
    // Connected before any start, so that the first Connecting is recorded too.
    QObject::connect(ws.get(), &WsManager::stateChanged, [this](State s) { states.append(s); });
    QObject::connect(ws.get(), &WsManager::eventReceived, [this](const WsEvent& e) { events.append(e); });
    QObject::connect(ws.get(), &WsManager::refusedAsTooOld, [this] { ++tooOld; });
    QObject::connect(ws.get(), &WsManager::closedAsSuspended, [this] { ++suspended; });
  }

  // Destroys the manager while the lists and counters its signals write to still exist. Those
  // members are declared after ws and would otherwise be destroyed before it. The short settle
  // then lets the closing traffic reach the responder.
  void TearDown() override {
    ws.reset();
    settle(20);
  }

  void refuseUpgrades(int status) {
    responder.setUpgradeHandler(
        [status](const HttpRequest&) -> std::optional<HttpResponse> { return HttpResponse::error(status, "REFUSED"); });
  }
  // An empty handler turns refusals off again, and upgrades complete as usual.
  void acceptUpgrades() { responder.setUpgradeHandler({}); }

  // Counts upgrade requests, refused ones included, so it measures attempts and not connections.
  qsizetype upgrades() const { return responder.upgradeRequests().size(); }
  // The state alone would not do: Reconnecting also holds from the attempt before. Together with
  // the count it means that attempt number "attempts" has failed.
  bool waitForState(State s, qsizetype attempts) {
    return waitUntil([&] { return ws->state() == s && upgrades() == attempts; });
  }
  bool connectAndWait() {
    // Taken before start, so that the final comparison catches a manager that needed two upgrades
    // to get connected.
    const qsizetype before = upgrades();
    await(ws->start());
    return waitUntil([&] { return ws->state() == State::Connected && responder.sockets().size() == 1; }) &&
           upgrades() == before + 1;
  }
  // Measures up to the earliest pending timer, so it is the back-off only while no other timer is
  // due sooner.
  qint64 nextWait() const { return clock.nextDueMs() - clock.nowMs(); }
  // Moves virtual time while a socket is open, letting the peer answer each protocol ping.
  void advanceLive(Millis total) {
    // Goes in steps of 5 seconds with the event loop running in between, because one large jump
    // would give the peer no chance to answer a ping. For 59000 that is eleven steps of 5000 and a
    // last one of 4000, cut short by std::min.
    for (Millis step(5000); total > Millis(0); total -= step) {
      clock.advance(std::min(step, total));
      settle(40);
    }
  }

  // The manager keeps plain pointers to the clock and the connectivity fake, so both have to
  // outlive it.
  FakeClock clock;
  LoopbackResponder responder;
  FakeConnectivity connectivity;
  // Contains + and /, which must be escaped in a query; a token of plain letters would not show an
  // encoding mistake.
  std::optional<QString> token = QStringLiteral("s3cr3t+tok/en");
  // A draw of 0 means no jitter, so by default waits are the full 1000, 2000 and so on.
  double random = 0.0;
  std::unique_ptr<WsManager> ws;
  QList<State> states;
  QList<WsEvent> events;
  // Counters, not flags, so that a signal sent twice for one refusal is noticed.
  int tooOld = 0;
  int suspended = 0;
};

}  // namespace

TEST(WsAddress, IsV1WsOnTheServiceHostWithTheTokenAsTheOnlyQuery) {
  struct Case {
    const char* base;
    const char* token;
    const char* expected;
  };
  // The cases cover the scheme change (http to ws, https to wss), a port that is kept, and a path,
  // query and fragment that are dropped. The last token holds characters that would split the
  // query if they were not escaped.
  const Case cases[] = {
      {"http://127.0.0.1:8080", "abc", "ws://127.0.0.1:8080/v1/ws?token=abc"},
      {"https://api.example.com/some/path?x=1#f", "abc", "wss://api.example.com/v1/ws?token=abc"},
      {"https://api.example.com:8443/", "a+b&c=d/e", "wss://api.example.com:8443/v1/ws?token=a%2Bb%26c%3Dd%2Fe"},
  };
  for (const auto& c : cases) {
    const QUrl url = buildWsUri(c.base, c.token);
    EXPECT_EQ(url.toString(QUrl::FullyEncoded).toStdString(), c.expected) << c.base;
    // Decoding the query must give back the exact token, so the escaping loses nothing.
    EXPECT_EQ(QUrlQuery(url).queryItemValue("token", QUrl::FullyDecoded), c.token);
  }
}

TEST(WsEventParsing, KeepsObjectsWithAStringTypeAndDropsTheRest) {
  auto e = tryParseWsEvent(R"({"type":"new_message","payload":{"conversation_id":"c"}})");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->type, "new_message");
  ASSERT_TRUE(e->payload);
  EXPECT_EQ(e->payload->value("conversation_id").toString(), "c");

  // A payload that is missing, null or an array leaves the event without a payload but does not
  // reject it. Whether that is acceptable is decided later by the reader of the type.
  for (const char* absent :
       {R"({"type":"prekeys_low"})", R"({"type":"x","payload":[1]})", R"({"type":"x","payload":null})"}) {
    e = tryParseWsEvent(absent);
    ASSERT_TRUE(e) << absent;
    EXPECT_FALSE(e->payload) << absent;
  }
  // Refused are a type that is absent or not a string, a top level that is not an object, and text
  // that is not JSON, the empty string included.
  for (const char* bad : {R"({"type":1})", R"([{"type":"x"}])", "not json", R"({"payload":{}})", R"("x")", ""}) {
    EXPECT_FALSE(tryParseWsEvent(bad)) << bad;
  }
}

TEST_F(WsManagerTest, ConnectsWithTheTokenInTheQueryAndTheAppHeaders) {
  ASSERT_TRUE(connectAndWait());
  EXPECT_EQ(states, (QList<State>{State::Connecting, State::Connected}));
  const HttpRequest& upgrade = responder.upgradeRequests().first();
  EXPECT_EQ(upgrade.path, "/v1/ws");
  EXPECT_EQ(upgrade.query.queryItemValue("token", QUrl::FullyDecoded), *token);
  // With a single query item, nothing but the token can have been added to the address.
  EXPECT_EQ(upgrade.query.queryItems().size(), 1);
  // A literal that has to follow the app's version: changing the header value means changing it
  // here too.
  EXPECT_EQ(upgrade.header("x-ravok-app-version"), "1.0.11");
  EXPECT_EQ(upgrade.header("x-ravok-platform"), "windows");
  EXPECT_FALSE(upgrade.hasHeader("authorization"));
  // Only the protocol ping timer runs while connected.
  EXPECT_EQ(clock.pendingTimers(), 1);
}

// The expected wait is base * (1 - 0.4 * draw), so jitter only shortens it, to no less than 60
// percent. The base doubles from 1000 and stops at 30000, where the next doubling would have given
// 32000.
TEST_F(WsManagerTest, BacksOffFromOneSecondDoublingToThirtyWithJitterAndResetsOnlyOnAHandshake) {
  refuseUpgrades(503);
  // Includes both ends of the random range, and repeats them once the base is large. Each draw
  // belongs to the base in the same place below.
  const double draws[] = {0.0, 0.999999, 0.5, 0.25, 0.0, 0.999999, 0.5};
  const qint64 bases[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000};
  random = draws[0];
  await(ws->start());
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(waitForState(State::Reconnecting, i + 1)) << i;
    EXPECT_EQ(clock.pendingTimers(), 1) << i;
    // For i = 2 this is 4000 * (1 - 0.4 * 0.5) = 3200, and for i = 3 it is 8000 * 0.9 = 7200.
    const qint64 expected = std::llround(bases[i] * (1.0 - 0.4 * draws[i]));
    EXPECT_EQ(nextWait(), expected) << i;
    EXPECT_GE(nextWait(), bases[i] * 6 / 10);
    EXPECT_LE(nextWait(), bases[i]);
    // The next draw is set before the timer fires, because the wait is drawn when the coming
    // attempt fails. After the last round it stays at 0.5, which the check behind the loop uses.
    if (i + 1 < 7) random = draws[i + 1];
    clock.fireNext();
  }
  ASSERT_TRUE(waitForState(State::Reconnecting, 8));
  EXPECT_EQ(nextWait(), 24000);  // base 30000, draw 0.5
  // stop and start keep the base.
  await(ws->stop());
  EXPECT_EQ(states.last(), State::Disconnected);
  EXPECT_EQ(clock.pendingTimers(), 0);
  random = 0.0;
  await(ws->start());
  ASSERT_TRUE(waitForState(State::Reconnecting, 9));
  // With a draw of 0 the wait shows the bare base, and it is still 30000. Had stop or start reset
  // it, this would be 1000.
  EXPECT_EQ(nextWait(), 30000);

  // A completed handshake brings the next wait back to one second.
  acceptUpgrades();
  clock.fireNext();
  ASSERT_TRUE(waitUntil([&] { return ws->state() == State::Connected; }));
  responder.closeSockets(QWebSocketProtocol::CloseCodeGoingAway, "restart");
  ASSERT_TRUE(waitUntil([&] { return ws->state() == State::Reconnecting; }));
  // The draw is still 0, so the full first base of 1000 shows that the handshake reset it.
  EXPECT_EQ(nextWait(), 1000);
  EXPECT_EQ(suspended, 0);
}

TEST_F(WsManagerTest, TooManyConnectsMeansNoAttemptForSixtySecondsThenExactlyOne) {
  // Refuses one upgrade and accepts those after it, so a second attempt made too early would
  // connect and be seen.
  int refusals = 1;
  responder.setUpgradeHandler([&](const HttpRequest&) -> std::optional<HttpResponse> {
    if (refusals-- > 0) return HttpResponse::error(429, "RATE_LIMITED");
    return std::nullopt;
  });
  await(ws->start());
  ASSERT_TRUE(waitForState(State::Reconnecting, 1));
  const qint64 refusedAt = clock.nowMs();
  // The reconnect timer fires inside the window and is spent without a connect.
  clock.advance(Millis(59999));
  settle();
  EXPECT_EQ(upgrades(), 1);
  EXPECT_EQ(clock.pendingTimers(), 1);  // only the window
  EXPECT_EQ(clock.nextDueMs(), refusedAt + 60000);
  clock.advance(Millis(1));
  ASSERT_TRUE(waitUntil([&] { return ws->state() == State::Connected; }));
  settle();
  // The window's end made one attempt, and the back-off did not add another.
  EXPECT_EQ(upgrades(), 2);
  EXPECT_EQ(tooOld, 0);
}

TEST_F(WsManagerTest, RefusalAsTooOldIsSignalledAndTheSocketBacksOff) {
  refuseUpgrades(426);
  await(ws->start());
  ASSERT_TRUE(waitForState(State::Reconnecting, 1));
  EXPECT_EQ(tooOld, 1);
  // A refused attempt passes through Disconnected before Reconnecting; listeners see both.
  EXPECT_EQ(states, (QList<State>{State::Connecting, State::Disconnected, State::Reconnecting}));
  clock.fireNext();
  ASSERT_TRUE(waitForState(State::Reconnecting, 2));
  // Signalled again for the second refusal, so receivers have to cope with repeats while the
  // service keeps refusing.
  EXPECT_EQ(tooOld, 2);
}

TEST_F(WsManagerTest, CloseWithReasonSuspendedIsSignalledOnce) {
  ASSERT_TRUE(connectAndWait());
  responder.closeSockets(QWebSocketProtocol::CloseCodePolicyViolated, "suspended");
  ASSERT_TRUE(waitUntil([&] { return ws->state() == State::Reconnecting; }));
  settle();
  EXPECT_EQ(suspended, 1);
  // Skips the Connecting and Connected of the first connection and looks at what the close itself
  // published.
  EXPECT_EQ(states.mid(2), (QList<State>{State::Disconnected, State::Reconnecting}));
  // What is left is the back-off timer; the ping timer of the closed socket must be gone.
  EXPECT_EQ(clock.pendingTimers(), 1);
}

// Uses a bare TCP server and a manager of its own, since the responder would answer the upgrade.
// The manager gets no connectivity monitor and no random source here.
TEST_F(WsManagerTest, HandshakeThatTakesLongerThanTenSecondsCountsAsFailed) {
  QTcpServer silent;  // accepts and never answers
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  QList<QTcpSocket*> accepted;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] { accepted.append(silent.nextPendingConnection()); });
  WsManager::Dependencies deps;
  deps.clock = &clock;
  deps.baseAddress = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
  deps.accessToken = [this] { return storedToken(token); };
  WsManager slow(std::move(deps));
  await(slow.start());
  // Waiting for bytes makes sure that the request has reached the server, so the timeout is tested
  // on a handshake under way and not on an unopened connection.
  ASSERT_TRUE(waitUntil([&] { return accepted.size() == 1 && accepted[0]->bytesAvailable() > 0; }));
  clock.advance(Millis(9999));
  EXPECT_EQ(slow.state(), State::Connecting);
  clock.advance(Millis(1));
  // Read straight after the clock moved, with no event loop in between: the timeout takes effect
  // while the timer fires.
  EXPECT_EQ(slow.state(), State::Reconnecting);
  // Changing the state is not enough. The abandoned TCP connection has to be closed as well, or
  // each slow attempt would leave one behind.
  ASSERT_TRUE(waitUntil([&] { return accepted[0]->state() == QAbstractSocket::UnconnectedState; }));
}

TEST_F(WsManagerTest, MissingTokenRetriesWithBackOffUntilOneIsStored) {
  token.reset();
  await(ws->start());
  // Connecting does not appear, because without a token no socket is opened.
  EXPECT_EQ(states, (QList<State>{State::Disconnected, State::Reconnecting}));
  EXPECT_EQ(nextWait(), 1000);
  // An empty token counts as missing, so this second failure doubles the wait to 2000.
  token = QStringLiteral("");
  clock.fireNext();
  EXPECT_EQ(nextWait(), 2000);
  token = QStringLiteral("fresh");
  clock.fireNext();
  ASSERT_TRUE(waitUntil([&] { return ws->state() == State::Connected; }));
  // The first upgrade the service saw carries "fresh": the two attempts without a token never
  // reached it.
  EXPECT_EQ(responder.upgradeRequests().first().query.queryItemValue("token"), "fresh");
}

// The service takes only "fresh" tokens: an upgrade with any other is refused as expired.
TEST_F(WsManagerTest, AnUpgradeRefusedForItsTokenAsksForARenewalAndConnectsAtOnceWithTheNewToken) {
  // Captured by reference in the handler, so changing it later turns the same refusal from 503
  // into 401.
  int refusal = 503;
  responder.setUpgradeHandler([&](const HttpRequest& request) -> std::optional<HttpResponse> {
    if (request.query.queryItemValue("token") == QLatin1String("fresh")) return std::nullopt;
    return HttpResponse::error(refusal, "REFUSED");
  });
  QList<std::pair<QString, int>> asked;
  bool renews = false;
  WsManager::Dependencies deps;
  deps.clock = &clock;
  deps.baseAddress = responder.httpUrl("/").toString();
  deps.accessToken = [this] { return storedToken(token); };
  deps.generation = [] { return 7; };
  deps.random = [] { return 0.0; };
  // A coroutine lambda keeps its captures in the closure object, not in the coroutine frame, so
  // the closure must live as long as the task runs. The refused token and the generation are
  // by-value parameters and belong to the frame.
  deps.renewToken = [&](QString refused, int generation) -> QCoro::Task<bool> {
    asked.append({refused, generation});
    if (renews) token = QStringLiteral("fresh");
    co_return renews;
  };
  // Declared after the variables its callbacks refer to, so it is destroyed before them.
  WsManager socket(std::move(deps));
  const auto waitFor = [&](State s, qsizetype attempts) {
    return waitUntil([&] { return socket.state() == s && upgrades() == attempts; });
  };

  // Any other refusal renews nothing.
  await(socket.start());
  ASSERT_TRUE(waitFor(State::Reconnecting, 1));
  settle();
  EXPECT_TRUE(asked.isEmpty());

  // A renewal that gives no newer token leaves the back-off as it was; the next 401 asks again.
  refusal = 401;
  clock.fireNext();
  ASSERT_TRUE(waitFor(State::Reconnecting, 2));
  ASSERT_TRUE(waitUntil([&] { return asked.size() == 1; }));
  // The renewal is told which token was refused and under which generation, here the fixed 7.
  EXPECT_EQ(asked.first(), std::make_pair(*token, 7));
  settle();
  EXPECT_EQ(upgrades(), 2);
  // Second failure in a row with a draw of 0, hence 2000; asking for a renewal neither reset nor
  // lengthened the wait.
  EXPECT_EQ(nextWait(), 2000);
  clock.fireNext();
  ASSERT_TRUE(waitUntil([&] { return asked.size() == 2; }));

  // A renewed token connects at once, without waiting out the back-off.
  renews = true;
  clock.fireNext();
  ASSERT_TRUE(waitUntil([&] { return socket.state() == State::Connected; }));
  EXPECT_EQ(asked.size(), 3);
  // The five are one 503, two 401s without a renewal, one 401 that led to a renewal, and the
  // connect that followed at once.
  EXPECT_EQ(upgrades(), 5);
  EXPECT_EQ(responder.upgradeRequests().last().query.queryItemValue("token"), "fresh");
  EXPECT_EQ(clock.pendingTimers(), 1) << "only the protocol ping";

  // A service that refuses even renewed tokens gets one at once after a drop, then the back-off.
  responder.setUpgradeHandler(
      [](const HttpRequest&) -> std::optional<HttpResponse> { return HttpResponse::error(401, "REFUSED"); });
  responder.closeSockets(QWebSocketProtocol::CloseCodeGoingAway, "restart");
  ASSERT_TRUE(waitUntil([&] { return socket.state() == State::Reconnecting; }));
  clock.fireNext();
  // The retry after the drop is upgrade 6. Its 401 brings a renewal and with it upgrade 7 at once.
  // That one is refused too and asks a fifth time, but although the renewal again reports success,
  // no eighth upgrade follows. Without this limit the two sides would loop with no pause.
  ASSERT_TRUE(waitUntil([&] { return asked.size() == 5 && upgrades() == 7; }));
  settle();
  EXPECT_EQ(socket.state(), State::Reconnecting);
  EXPECT_EQ(upgrades(), 7);
  EXPECT_EQ(clock.pendingTimers(), 1) << "the back-off";
  await(socket.stop());
}

TEST_F(WsManagerTest, AcknowledgementsGoOutInBatchesOfAHundred) {
  ASSERT_TRUE(connectAndWait());
  QStringList ids;
  for (int i = 0; i < 250; ++i) ids << QStringLiteral("m%1").arg(i);
  // Of 250 ids two full batches leave at once; the remaining 50 wait for more ids or for the flush
  // after 100 ms.
  ws->sendAck(ids);
  ASSERT_TRUE(waitUntil([&] { return responder.receivedTexts().size() == 2; }));
  auto idsOf = [&](int i) {
    return QJsonDocument::fromJson(responder.receivedTexts()[i].toUtf8())["payload"]["message_ids"].toArray();
  };
  EXPECT_EQ(QJsonDocument::fromJson(responder.receivedTexts()[0].toUtf8())["type"].toString(), "message_ack");
  EXPECT_EQ(idsOf(0).size(), 100);
  EXPECT_EQ(idsOf(0).first().toString(), "m0");
  EXPECT_EQ(idsOf(1).size(), 100);
  EXPECT_EQ(idsOf(1).first().toString(), "m100");
  // One millisecond before the flush is due nothing may go out, so the last batch is tied to the
  // timer and not to network activity.
  clock.advance(Millis(99));
  settle();
  EXPECT_EQ(responder.receivedTexts().size(), 2);
  clock.advance(Millis(1));
  ASSERT_TRUE(waitUntil([&] { return responder.receivedTexts().size() == 3; }));
  EXPECT_EQ(idsOf(2).size(), 50);
  EXPECT_EQ(idsOf(2).first().toString(), "m200");
  EXPECT_EQ(idsOf(2).last().toString(), "m249");

  // Ids still pending when the connection is gone are discarded at the flush.
  ws->sendAck({"late"});
  await(ws->stop());
  // Passes the moment at which the flush would have been due, while there is no connection.
  clock.advance(Millis(100));
  await(ws->start());
  ASSERT_TRUE(waitUntil([&] { return ws->state() == State::Connected; }));
  // Serves as a marker: it should be the fourth text. If "late" had survived the reconnect, the
  // count or the last text would differ.
  ws->sendPresence(true);
  ASSERT_TRUE(waitUntil([&] { return responder.receivedTexts().size() == 4; }));
  // QJsonObject keeps its keys sorted, so payload comes before type and the text can be compared
  // as a whole.
  EXPECT_EQ(responder.receivedTexts().last(), R"({"payload":{"state":"active"},"type":"presence"})");
}

TEST_F(WsManagerTest, SendingWhileNotConnectedFailsAndQueuesNothing) {
  // One closure per sending method, so the same list can be run in more than one state. A new
  // sending method that must fail without a connection belongs here.
  const QList<std::function<void()>> sends = {
      [&] { ws->sendMessage("c", "m", {}); },
      [&] { ws->sendSenderKeyFrame(SenderKeyFrame{}); },
      [&] { ws->sendAck({"m"}); },
      [&] { ws->sendRead("c", 1); },
      [&] { ws->sendChannelMessage("ch", "cm", "hi"); },
      [&] { ws->sendChannelReact("ch", "x", 1, true); },
      [&] { ws->sendChannelEdit("ch", 1, "t"); },
      [&] { ws->sendChannelDelete("ch", 1); },
      [&] { ws->sendChannelForward("", "cm", "d", "s", "k"); },
      [&] { ws->sendCommandUse({}, "b", "ch", "cc", "cmd"); },
      [&] { ws->sendVoicePresence("v", "voice_join"); },
      [&] { ws->sendVoiceKey("v", 1, QJsonArray{QJsonObject{}}); },
      [&] { ws->sendCallSignal("k", "c", {}, "call_invite"); },
      [&] { ws->sendCallControl("k", "c", "p", "call_hangup"); },
  };
  // The caller names the phase, and together with the index that tells which call did not throw
  // and when.
  auto expectRefused = [&](const char* when) {
    for (qsizetype i = 0; i < sends.size(); ++i) {
      try {
        sends[i]();
        ADD_FAILURE() << when << ": send " << i << " did not fail";
      } catch (const WsStateError& e) {
        EXPECT_STREQ(e.what(), "WebSocket not connected");
      }
    }
    // Presence is the exception: without a connection the call returns quietly.
    EXPECT_NO_THROW(ws->sendPresence(true));
  };
  expectRefused("never started");
  await(ws->start());
  EXPECT_EQ(ws->state(), State::Connecting);
  // Having started is not enough; until the handshake is done sends fail just as before the start.
  expectRefused("connecting");
  ASSERT_TRUE(waitUntil([&] { return ws->state() == State::Connected; }));
  // A valid send gives the responder one known text, so anything queued by the refused calls would
  // push the count above 1.
  ws->sendRead("c", 5);
  ASSERT_TRUE(waitUntil([&] { return responder.receivedTexts().size() == 1; }));
  settle();
  EXPECT_EQ(responder.receivedTexts().size(), 1);  // nothing queued earlier went out
  EXPECT_EQ(clock.pendingTimers(), 1);             // no ack timer either
}

TEST_F(WsManagerTest, ConfirmsFramesOnlyWhenTheServiceAnsweredAPingWrittenAfterThem) {
  EXPECT_FALSE(await(ws->confirmSent()));  // never connected
  ASSERT_TRUE(connectAndWait());
  ws->sendRead("c", 5);
  EXPECT_TRUE(await(ws->confirmSent()));  // the responder's socket answers pings itself
  // The ping that confirms delivery is a control frame and does not show up among the texts.
  EXPECT_EQ(responder.receivedTexts().size(), 1);
  await(ws->stop());
  EXPECT_FALSE(await(ws->confirmSent()));
}

// Goes through the overlaps of start and stop one after the other on the same manager, so each
// stage also depends on the one before having cleaned up.
TEST_F(WsManagerTest, StopStartAndRestartNeverLeaveTwoSocketsOrAStrayTimer) {
  // stop while connecting
  await(ws->start());
  EXPECT_EQ(ws->state(), State::Connecting);
  await(ws->stop());
  EXPECT_EQ(ws->state(), State::Disconnected);
  EXPECT_EQ(clock.pendingTimers(), 0);
  settle();
  // Either none or one is right here: the service may have completed the handshake before it
  // notices that the client has left.
  EXPECT_TRUE(responder.sockets().size() <= 1);
  ASSERT_TRUE(waitUntil([&] { return responder.sockets().isEmpty(); }));

  // start while connected replaces the socket: the old one is closed first and its close is not
  // reported
  ASSERT_TRUE(connectAndWait());
  states.clear();
  await(ws->start());
  ASSERT_TRUE(waitUntil([&] { return ws->state() == State::Connected; }));
  // No Disconnected in between, so listeners do not take a replacement for a lost connection.
  EXPECT_EQ(states, (QList<State>{State::Connecting, State::Connected}));
  settle();
  EXPECT_EQ(responder.sockets().size(), 1);
  // One ping timer; a second would mean that the replaced socket still has its own.
  EXPECT_EQ(clock.pendingTimers(), 1);

  // stop and an immediate start while the old socket is still closing
  auto stopping = ws->stop();
  await(ws->start());
  // The older stop is awaited last. Its completion must not take down the socket that the start in
  // between has opened.
  await(std::move(stopping));
  ASSERT_TRUE(waitUntil([&] { return ws->state() == State::Connected; }));
  settle();
  EXPECT_EQ(responder.sockets().size(), 1);
  EXPECT_EQ(clock.pendingTimers(), 1);

  // stop while connected; stop again publishes disconnected again
  states.clear();
  await(ws->stop());
  await(ws->stop());
  EXPECT_EQ(states, (QList<State>{State::Disconnected, State::Disconnected}));
  ASSERT_TRUE(waitUntil([&] { return responder.sockets().isEmpty(); }));
  EXPECT_EQ(clock.pendingTimers(), 0);

  // stop while a reconnect is pending
  refuseUpgrades(500);
  await(ws->start());
  ASSERT_TRUE(waitUntil([&] { return ws->state() == State::Reconnecting; }));
  await(ws->stop());
  // stop has to cancel the pending back-off, or the manager would connect again by itself after
  // being stopped.
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(WsManagerTest, ConnectivityLossClosesWithoutRetryAndItsReturnConnectsAtOnce) {
  ASSERT_TRUE(connectAndWait());
  connectivity.report({ConnectivityKind::None});
  ASSERT_TRUE(waitUntil([&] { return responder.sockets().isEmpty(); }));
  EXPECT_EQ(ws->state(), State::Disconnected);
  // No back-off is armed while offline; the report of a network is what starts the next attempt.
  EXPECT_EQ(clock.pendingTimers(), 0);
  // None next to a real network still counts as online, so the presence of None alone must not be
  // read as offline.
  connectivity.report({ConnectivityKind::None, ConnectivityKind::Ethernet});
  ASSERT_TRUE(waitUntil([&] { return ws->state() == State::Connected; }));
  // The clock was not moved, so this connect did not come from a timer.
  EXPECT_EQ(upgrades(), 2);
  // While connected a report of a network changes nothing.
  connectivity.report({ConnectivityKind::Wifi});
  settle();
  EXPECT_EQ(upgrades(), 2);
}

TEST_F(WsManagerTest, PauseKeepsTheSocketThroughTheGraceAndResumeReconnects) {
  ASSERT_TRUE(connectAndWait());
  ws->onAppPaused();
  // One second less than the 60 that the next part uses, so resuming here still finds the socket
  // open.
  advanceLive(Millis(59000));
  ws->onAppResumed();
  settle();
  EXPECT_EQ(ws->state(), State::Connected);
  EXPECT_EQ(upgrades(), 1);
  // Resuming cancelled the grace timer and leaves the ping timer. Otherwise the grace would run
  // out later and close a socket in use.
  EXPECT_EQ(clock.pendingTimers(), 1);

  ws->onAppPaused();
  advanceLive(Millis(60000));
  ASSERT_TRUE(waitUntil([&] { return responder.sockets().isEmpty(); }));
  EXPECT_EQ(ws->state(), State::Disconnected);
  // Once the grace has closed the socket, no retry is armed; resuming is what brings it back.
  EXPECT_EQ(clock.pendingTimers(), 0);
  // Connectivity changes are ignored while paused.
  connectivity.report({ConnectivityKind::Wifi});
  settle();
  EXPECT_EQ(upgrades(), 1);
  ws->onAppResumed();
  ASSERT_TRUE(waitUntil([&] { return ws->state() == State::Connected; }));
  EXPECT_EQ(upgrades(), 2);

  // A zero grace closes at once.
  ws->onAppPaused(Millis(0));
  ASSERT_TRUE(waitUntil([&] { return responder.sockets().isEmpty(); }));
  EXPECT_EQ(ws->state(), State::Disconnected);
}

TEST_F(WsManagerTest, PublishesEventsAndDropsMalformedFramesWithoutEndingTheConnection) {
  QStringList lines;
  // The sink is global and the new one refers to a local list, so the previous sink has to be put
  // back before the test ends.
  auto previous = log::setSink([&](const QString& l) { lines << l; });
  ASSERT_TRUE(connectAndWait());
  responder.sendText(R"({"type":"prekeys_low"})");
  responder.sendText(R"({"type":1,"payload":{}})");
  responder.sendText(R"([{"type":"x"}])");
  responder.sendText("{broken");
  responder.sendText(R"({"type":"some_future_type","payload":{"a":1}})");
  for (auto* s : responder.sockets()) s->sendBinaryMessage("\x01\x02");
  // A valid frame behind the bad ones proves that reading goes on and marks the point at which the
  // others have been handled.
  responder.sendText(R"({"type":"friend_presence","payload":{"user_id":"u","state":"online"}})");
  // The three are prekeys_low, the unknown type and this last presence frame. An unknown type is
  // passed on, as it is well formed.
  ASSERT_TRUE(waitUntil([&] { return events.size() == 3; }));
  log::setSink(previous);
  EXPECT_EQ(events[0], (WsEvent{"prekeys_low", std::nullopt}));
  EXPECT_EQ(events[1].type, "some_future_type");
  EXPECT_EQ(events[2].payload->value("state").toString(), "online");
  EXPECT_EQ(ws->state(), State::Connected);
  // The numeric type, the array, the broken text and the binary frame leave one line each.
  EXPECT_EQ(lines.filter("WebSocket frame dropped").size(), 4);
}

TEST_F(WsManagerTest, TheAccessTokenNeverReachesTheLog) {
  QStringList lines;
  auto previous = log::setSink([&](const QString& l) { lines << l; });
  // A refusal makes the manager handle an address with the token in it on its failure path, where
  // a log line is likely.
  refuseUpgrades(401);
  await(ws->start());
  ASSERT_TRUE(waitForState(State::Reconnecting, 1));
  clock.advance(Millis(10000));
  ASSERT_TRUE(waitForState(State::Reconnecting, 2));
  log::setSink(previous);
  // Without this check the loop below would also pass if nothing had been logged.
  EXPECT_FALSE(lines.isEmpty());
  for (const QString& line : lines) {
    // Looks for the first part of the token alone, because it reads the same with and without
    // percent-encoding, unlike the + and / behind it.
    EXPECT_FALSE(line.contains("s3cr3t")) << line.toStdString();
  }
}

// Uses the real TokenStorage over a fake store, so that the token comes by the stored route
// instead of the fixture's lambda.
TEST_F(WsManagerTest, ReadsTheSessionsTokenAtEveryAttemptAndSurvivesAnUnreadableStore) {
  FakeSecureStore store;
  storage::TokenStorage tokens(store, responder.httpUrl().toString());
  await(tokens.saveTokens("first", "refresh", QString("u1"), 1));
  WsManager::Dependencies deps;
  deps.clock = &clock;
  deps.baseAddress = responder.httpUrl().toString();
  // The accessor works on tokens, which in turn uses store; both are declared before the session
  // and so outlive it.
  deps.accessToken = WsManager::storedAccessToken(tokens);
  WsManager session(std::move(deps));
  auto tokenOf = [&](qsizetype i) { return responder.upgradeRequests()[i].query.queryItemValue("token"); };
  auto dropAndWait = [&] {
    responder.closeSockets(QWebSocketProtocol::CloseCodeGoingAway, "bye");
    return waitUntil([&] { return session.state() == State::Reconnecting; });
  };

  await(session.start());
  ASSERT_TRUE(waitUntil([&] { return session.state() == State::Connected; }));
  EXPECT_EQ(tokenOf(0), "first");

  // A token refreshed by the HTTP client is used at the next attempt.
  ASSERT_TRUE(await(tokens.saveRefreshedTokens("second", "refresh2", tokens.sessionGeneration())));
  // Dropping the socket is what forces a new attempt, as a token saved while connected has no
  // effect on the open socket.
  ASSERT_TRUE(dropAndWait());
  clock.fireNext();
  ASSERT_TRUE(waitUntil([&] { return session.state() == State::Connected; }));
  EXPECT_EQ(tokenOf(1), "second");

  // A store that cannot be read is retried like a missing token.
  store.failAll();
  ASSERT_TRUE(dropAndWait());
  clock.fireNext();
  // The failed read is treated as a failed attempt: it neither throws out of the timer nor leaves
  // the manager idle.
  EXPECT_EQ(session.state(), State::Reconnecting);
  EXPECT_EQ(clock.pendingTimers(), 1);
  store.failNothing();
  clock.fireNext();
  ASSERT_TRUE(waitUntil([&] { return session.state() == State::Connected; }));
  // Three, not four: the attempt with the unreadable store ended before any upgrade was sent.
  EXPECT_EQ(upgrades(), 3);

  // stop while an attempt waits for the store: the attempt ends without opening a socket.
  store.hold();
  ASSERT_TRUE(dropAndWait());
  clock.fireNext();
  // The attempt is now suspended inside the token read, the point at which a stop is easy to miss.
  EXPECT_EQ(store.pendingCalls(), 1);
  await(session.stop());
  // Released only after stop, so the attempt resumes in a stopped manager. It has to check for
  // that, or it would open a socket nobody asked for.
  store.release();
  settle();
  EXPECT_EQ(session.state(), State::Disconnected);
  EXPECT_EQ(upgrades(), 3);
  EXPECT_EQ(clock.pendingTimers(), 0);
}

namespace {
// A channel the test drives by hand.
class ScriptedChannel final : public WsChannel {
 public:
  void sendText(const QByteArray&) override {}
  // Finishes at once, with no closing exchange, so stop has nothing to wait for.
  void close() override { abort(); }
  void abort() override { markFinished(); }
  // Lets the test choose the moment of the handshake, even after the manager has let go of the
  // channel.
  void completeHandshake() { markOpen(); }

 protected:
  void writePing(const QByteArray&) override {}
};
}  // namespace

// Needs an order of events that a real socket gives only by chance, so the channels are scripted
// and no network is used.
TEST(WsManagerReplacedSocket, AHandshakeThatCompletesAfterTheSocketWasReplacedPublishesNothing) {
  FakeClock clock;
  // QPointer turns null when its channel is deleted, so the test can hold on to channels the
  // manager owns and tell whether they still exist.
  QList<QPointer<ScriptedChannel>> opened;
  WsManager::Dependencies deps;
  deps.clock = &clock;
  deps.baseAddress = "http://127.0.0.1:1";
  deps.accessToken = [] { return storedToken(QString("t")); };
  deps.openChannel = [&](Clock&, const QUrl&, const HeaderList&, Millis) {
    auto channel = std::make_unique<ScriptedChannel>();
    // Recorded before the unique_ptr is moved from, since get() gives null afterwards.
    opened.append(channel.get());
    // Converted to the base type here, so that the lambda's deduced return type is the pointer to
    // WsChannel.
    return std::unique_ptr<WsChannel>(std::move(channel));
  };
  WsManager ws(std::move(deps));
  QList<State> states;
  QObject::connect(&ws, &WsManager::stateChanged, [&](State s) { states.append(s); });

  await(ws.start());
  await(ws.stop());
  await(ws.start());
  // One channel per start. The first belongs to the attempt that stop ended, the second to the
  // current one.
  ASSERT_EQ(opened.size(), 2);
  states.clear();
  // The first channel is torn down but not yet deleted: its late handshake must not count.
  ASSERT_TRUE(opened[0]);
  opened[0]->completeHandshake();
  EXPECT_TRUE(states.isEmpty());
  // The late handshake must not turn the current attempt into Connected either, as its own channel
  // is still not open.
  EXPECT_EQ(ws.state(), State::Connecting);
  opened[1]->completeHandshake();
  EXPECT_EQ(states, QList<State>{State::Connected});
  EXPECT_EQ(clock.pendingTimers(), 0);  // the scripted channel pings nothing; no handshake timer left
}
