// The message router over Alice's device, a socket the test drives and a responder standing in
// for the service: the dispatch table with its payload rules, intake retries on the fake clock,
// acknowledgement only after the handler's writes, the reconnect nudges and the mismatch that
// names no send.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QThread>
#include <atomic>

#include "app/core/network/api_test_support.h"
#include "core/network/friend_api.h"
#include "core/network/server_api.h"
#include "core/network/user_api.h"
#include "core/storage/draft_store.h"
#include "core/storage/message_queries.h"
#include "core/sync/message_router.h"
#include "support/fake_sync_faces.h"
#include "support/fake_window_state_source.h"
#include "sync_fixture.h"

namespace ravok::sync::test {
namespace {

using crypto::test::aliceId;
using crypto::test::bobId;
using crypto::test::carolId;
using ravok::test::HttpRequest;
using ravok::test::HttpResponse;
using ravok::test::waitUntil;

// Stands in for the prekey service and counts how often the top-up asks it. Both requests throw,
// so nothing is uploaded and a test can read `asked` as the number of top-up attempts.
class CountingPrekeys final : public crypto::PrekeyApi {
 public:
  QCoro::Task<crypto::PrekeyCounts> prekeyCounts() override {
    ++asked;
    // Nothing in this body is awaited or co_returned, so it is a plain function and the exception
    // leaves the call itself, not a returned task. The count is raised before the throw, so a
    // failed question is counted too.
    throw std::runtime_error("offline");
  }
  QCoro::Task<crypto::PrekeyCounts> uploadBundle(QList<crypto::Prekey>, QList<crypto::Prekey>,
                                                 std::optional<crypto::WeeklyPair>) override {
    throw std::runtime_error("offline");
  }
  std::optional<QString> errorCode(const std::exception_ptr&) const override { return std::nullopt; }
  int asked = 0;
};

class NoMedia final : public MediaStore {
 public:
  QCoro::Task<void> remove(QString, MediaOwner) override { co_return; }
  QCoro::Task<void> pruneMediaOfChannels(QSet<QString>) override { co_return; }
};

class NoAvatars final : public AvatarPictures {
 public:
  QCoro::Task<void> prune(network::FaceKind, QSet<QString>) override { co_return; }
};

// One object takes both the call and the voice signals, so `heard` keeps them in a single order of
// arrival and the dispatch test can compare one list. Call events are noted by their own type; the
// rest get a fixed label.
class Signals final : public CallSignals, public VoiceSignals {
 public:
  void handleInbound(const QJsonObject&, const QString& type) override { heard << type; }
  void handleRelayError(const QJsonObject&) override { heard << "relay error"; }
  void handleInboundKey(const QJsonObject&) override { heard << "voice key"; }
  void handleInboundDisconnected(const QJsonObject&) override { heard << "voice disconnected"; }
  void handleInboundMoved(const QJsonObject&) override { heard << "voice moved"; }
  void handleInboundChannelClosed(const QJsonObject&) override { heard << "voice closed"; }
  QStringList heard;
};

// The responder stands in for the service from the fixture's construction on: the API clients
// below are built over its client.
struct StartedService : ravok::test::LoopbackService {
  // A constructor cannot fail an assertion for the test, so the result of starting is kept in
  // `started` and SetUp checks it.
  explicit StartedService(ravok::test::FakeClock& clock) : started(start(clock)) {}
  bool started;
};

// Member order matters here. The members are built top to bottom, so the service comes before the
// API clients made from it, and the router is declared after what its dependencies point to.
// Destruction runs backwards: the subscription goes first, then the router, then the stores it
// points into.
class MessageRouterTest : public OutboxFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.started);
    // The block list is answered as empty, so nobody starts out blocked by the service. Other
    // requests get a 503, which means no test here can lean on a successful answer from them.
    service.responder.setHandler([](const HttpRequest& r) {
      if (r.method == "GET" && r.path == "/v1/users/me/blocks") return HttpResponse::json(200, R"({"blocks":[]})");
      return HttpResponse::error(503, "UNAVAILABLE");
    });
    MessageRouter::Dependencies deps;
    deps.socket = &socket.ws;
    deps.database = &alice.db;
    deps.processor = &processor;
    deps.senderKeys = &alice.manager;
    deps.chatCrypto = &alice.chat;
    deps.signedIn = &alice.device.signedIn;
    deps.clockAlign = &align;
    deps.voicePresence = &voice;
    deps.permissionsNudge = &nudge;
    deps.window = &window;
    deps.friendPresence = &friends;
    deps.faces = &faces;
    deps.conversations = &conversations;
    deps.resolver = &alice.resolver;
    deps.secretNotices = &notices;
    deps.topUp = &topUp;
    deps.friendsSync = &friendsSync;
    deps.deviceWatch = &watch;
    deps.blocks = &blocks;
    deps.outbox = &outbox;
    deps.calls = &signals_;
    deps.voice = &signals_;
    deps.clock = &clock;
    router = std::make_unique<MessageRouter>(std::move(deps));
    // The subscription concerns server s1 alone and lives in a member, because the callback
    // captures the fixture and has to stay registered for the whole test.
    nudges = nudge.about("s1", [this] { ++nudged; });
  }
  // Handlers use the fixture's members, so the test must not end while one is still running.
  void TearDown() override { EXPECT_TRUE(idle()); }

  // Hands the event straight to the router without passing through the socket, so a test can
  // deliver before start, after stop or while disconnected.
  void deliver(const QString& type, const std::optional<QJsonObject>& payload) {
    router->onWsEvent(network::WsEvent{type, payload});
  }
  bool idle(int timeoutMs = 5000) {
    return waitUntil([&] { return router->handlersRunning() == 0; }, timeoutMs);
  }
  // The ids acknowledged so far (the socket batches them 100 ms).
  QStringList acked() {
    // Moving the fake clock by the batching delay sends whatever acknowledgement is pending. The
    // frames are then read from the beginning, so the result is cumulative over the test and an id
    // acknowledged twice would show twice.
    clock.advance(network::WsManager::kAckDelay);
    QStringList ids;
    for (const QJsonObject& f : socket.framesOfType("message_ack")) {
      for (const QJsonValue& id : f["payload"].toObject()["message_ids"].toArray()) ids << id.toString();
    }
    return ids;
  }
  // Carries a value of the right type for each field; the dispatch test removes or retypes one of
  // them to get a malformed message.
  static QJsonObject newMessage(const QString& conversationId, const QString& id) {
    return {{"conversation_id", conversationId},
            {"from_user", bobId},
            {"ciphertext", "AAAA"},
            {"msg_type", 1},
            {"message_id", id},
            {"server_ts", 1'700'000'000'000.0}};
  }

  StartedService service{clock};
  network::BlockApi blockApi{*service.api};
  network::FriendApi friendApi{*service.api};
  network::UserApi users{*service.api};
  network::ConversationApi conversations{*service.api};
  network::ServerApi servers{*service.api};
  NoMedia media;
  NoPickupBox pickup;
  InboundMessageProcessor processor{alice.db, alice.chat, alice.senderKeys, alice.resolver, media, pickup, clock};
  ravok::test::RecordingFaceDirectory faces;
  storage::DraftStore drafts;
  SecretNotices notices{alice.db, alice.manager, media, servers, alice.device.signedIn, faces, drafts, clock};
  BlockList blocks{alice.db, blockApi, clock};
  NoAvatars avatars;
  FriendsSyncManager friendsSync{alice.db, friendApi, users, socket.ws, faces, avatars, blocks};
  NewDeviceWatch watch{alice.db, alice.resolver, alice.device.signedIn, clock};
  CountingPrekeys prekeys;
  crypto::PreKeyTopUp topUp{prekeys, alice.device.keys};
  VoicePresenceStore voice;
  ServerPermissionsNudge nudge;
  FriendPresenceStore friends;
  ravok::test::FakeWindowStateSource window;
  // The trailing underscore matters: plain `signals` is a keyword macro in Qt's headers unless Qt
  // keywords are switched off.
  Signals signals_;
  std::unique_ptr<MessageRouter> router;
  Subscription nudges;
  int nudged = 0;
};

TEST_F(MessageRouterTest, EventsGoToTheirHandlersByType) {
  socket.connect();
  // Delivered before start, so it must leave no trace. Had it been taken, Bob would be blocked and
  // "before" acknowledged, and both are checked further down.
  deliver("block_changed", QJsonObject{{"user_id", bobId}, {"blocked", true}, {"message_id", "before"}});
  await(router->start());
  struct Row {
    const char* type;
    std::optional<QJsonObject> payload;
  };
  const QJsonObject occupant{{"user_id", carolId}, {"username", "carol"}};
  // The rows mix usable payloads with missing or malformed ones, and a bad row must not keep the
  // later ones from being handled. An event can be acknowledged without having any effect: b1 has
  // a text where a boolean belongs and u1 names no user, yet both ids are expected back.
  const Row rows[] = {
      {"block_changed", QJsonObject{{"user_id", bobId}, {"blocked", "true"}, {"message_id", "b1"}}},
      {"block_changed", std::nullopt},
      {"user_deleted", QJsonObject{{"message_id", "u1"}}},
      {"user_deleted", QJsonObject{{"user_id", "gone"}, {"message_id", "u2"}}},
      {"friend_presence", QJsonObject{{"user_id", bobId}, {"state", "away"}}},
      {"voice_presence", QJsonObject{{"channel_id", "v1"}, {"occupants", QJsonArray{occupant}}}},
      {"voice_presence", std::nullopt},
      {"server_permissions_changed", QJsonObject{{"server_id", "s1"}}},
      {"prekeys_low", std::nullopt},
      {"receipt", std::nullopt},
      {"call_invite", QJsonObject{}},
      {"call_hangup", QJsonObject{}},
      {"error", QJsonObject{{"code", "X"}}},
      {"voice_key", QJsonObject{}},
      {"voice_moved", QJsonObject{}},
      {"voice_moved", std::nullopt},
      {"new_message",
       [] {
         QJsonObject p = newMessage("c1", "n1");
         p.remove("server_ts");  // a required field absent: dropped
         return p;
       }()},
      {"new_message",
       [] {
         QJsonObject p = newMessage("c1", "n2");
         p["msg_type"] = "one";  // the wrong type: the handler ends, nothing acknowledged
         return p;
       }()},
      {"something_new", QJsonObject{{"message_id", "x1"}}},
  };
  // The events go in back to back, without waiting for a handler to finish, and the effects are
  // read together once none is running.
  for (const Row& r : rows) deliver(r.type, r.payload);
  ASSERT_TRUE(idle());
  // The exact list also shows what is left out: n1 and n2 as malformed messages, and x1 because
  // its event type has no handler.
  EXPECT_EQ(acked(), (QStringList{"b1", "u1", "u2"}));
  EXPECT_FALSE(blocks.isBlocked(bobId));  // "true" as a text is no boolean
  EXPECT_TRUE(faces.calls.contains("deleted:gone"));
  // The occupant's user name from the voice presence payload is passed on to the face directory as
  // well as being counted in the channel.
  EXPECT_TRUE(faces.calls.contains(QStringLiteral("names:%1:-:carol").arg(carolId)));
  EXPECT_EQ(friends.stateOf(bobId), FriendPresenceState::away);
  EXPECT_EQ(voice.occupantCountOf("v1"), 1);
  EXPECT_EQ(nudged, 1);
  EXPECT_GE(prekeys.asked, 1);
  // "voice moved" stands here once although two such events were delivered: the one without a
  // payload never reaches the handler.
  EXPECT_EQ(signals_.heard, (QStringList{"call_invite", "call_hangup", "relay error", "voice key", "voice moved"}));

  // Stopped: nothing is taken.
  await(router->stop());
  deliver("block_changed", QJsonObject{{"user_id", bobId}, {"blocked", true}, {"message_id", "after"}});
  EXPECT_TRUE(idle());
  // Reading the acknowledgements moves the clock past the batching delay again, so an id taken
  // after the stop would have been sent by now.
  EXPECT_FALSE(acked().contains("after"));
  EXPECT_FALSE(acked().contains("before"));
}

// A message whose conversation is not stored is tried again rather than dropped at once. Six
// attempts have five waits between them, so it is given up after 5 x 200 = 1000 ms on the fake
// clock.
TEST_F(MessageRouterTest, AnUnknownConversationIsTakenInSixTimes200msApart) {
  await(router->start());
  // The waits between attempts, each read off the fake clock before it fires; `onWait` runs
  // before the n-th wait fires.
  const auto waits = [&](const std::function<void(int)>& onWait) {
    QList<qint64> spacings;
    // Between two timers the handler works on the database in real time, so the loop waits until
    // either a timer is scheduled or the handler has ended. The second condition tells those two
    // apart and ends the loop; a negative due time means nothing is scheduled.
    while (waitUntil([&] { return clock.nextDueMs() >= 0 || router->handlersRunning() == 0; }) &&
           router->handlersRunning() > 0) {
      // Taken before the timer fires, while its due time can still be compared with the current
      // time.
      spacings << clock.nextDueMs() - clock.nowMs();
      // The handler is still waiting at this point, so whatever the callback stores is there for
      // the next attempt.
      onWait(int(spacings.size()));
      clock.fireNext();
    }
    return spacings;
  };
  deliver("new_message", newMessage("never", "m1"));
  EXPECT_EQ(waits([](int) {}), QList<qint64>(5, 200));
  EXPECT_EQ(acked(), QStringList());

  // The conversation is stored after the third attempt: the fourth is the last of its kind.
  deliver("new_message", newMessage("c2", "m2"));
  // At n = 3 three attempts have failed and the third wait has not fired yet. The row goes in now,
  // the fourth attempt finds it, and no further wait follows: three spacings instead of five.
  const QList<qint64> spacings = waits([&](int n) {
    if (n == 3)
      alice.sql(QStringLiteral("INSERT INTO conversations (id, participant_id) VALUES ('c2', '%1');").arg(bobId));
  });
  EXPECT_EQ(spacings, QList<qint64>(3, 200));
}

TEST_F(MessageRouterTest, AnEventIsAcknowledgedOnlyAfterItsWritesCommitted) {
  socket.connect();
  await(router->start());
  // The database worker is held: the handler cannot write.
  auto held = std::make_shared<std::atomic<bool>>(true);
  // Occupies the database worker until the flag drops, so work queued behind it cannot start. The
  // flag is read on one thread and written on another, hence atomic, and the closure shares its
  // ownership.
  auto hold = [held](storage::Connection&) {
    while (held->load()) QThread::msleep(1);
  };
  // Not awaited here: the job ends only once the flag is lowered further down, so waiting now
  // would never return.
  auto holding = alice.db.run(std::move(hold));
  const QJsonObject created{{"conversation_id", "d9"},
                            {"created_by", bobId},
                            {"participant_id", aliceId},
                            {"created_by_username", "bob"},
                            {"message_id", "e9"}};
  deliver("direct_created", created);
  // Lets the handler run as far as it can before the acknowledgements are read. Since acked() also
  // passes the batching delay, an acknowledgement given ahead of the write would show up in the
  // next line.
  QCoreApplication::processEvents();
  EXPECT_EQ(acked(), QStringList());
  held->store(false);
  await(std::move(holding));
  ASSERT_TRUE(idle());
  EXPECT_EQ(acked(), QStringList{"e9"});
  // The payload names Alice as the participant, but the stored row names Bob, who created the
  // conversation: from Alice's side the participant is the other person.
  EXPECT_EQ(alice.scalar("SELECT COUNT(*) FROM conversations WHERE id = 'd9' AND participant_id = '" + bobId + "'"), 1);
}

// Changes of a group's members that come close together each land on the list the other left.
TEST_F(MessageRouterTest, MemberChangesSideBySideKeepEachOther) {
  await(router->start());
  // The group starts as Alice and Bob, in that order: %2 is Alice and %1 is Bob.
  alice.sql(QStringLiteral("INSERT INTO conversations (id, participant_id, conv_type, member_ids_json) VALUES "
                           "('g1', '%1', 'group', '[\"%2\",\"%1\"]')")
                .arg(bobId, aliceId));
  const auto changed = [](const char* action, const QString& userId) {
    return QJsonObject{{"conversation_id", "g1"}, {"action", action}, {"user_id", userId}, {"by_user_id", bobId}};
  };
  // Delivered without a pause, so the handlers could overlap. Starting from Alice and Bob, Carol
  // is added, then user-d, then Bob leaves, which gives Alice, Carol, user-d. If each change
  // worked from the first list, the last write would leave Alice alone.
  deliver("member_changed", changed("added", carolId));
  deliver("member_changed", changed("added", "user-d"));
  deliver("member_changed", changed("left", bobId));
  ASSERT_TRUE(idle());
  auto members = [](storage::Connection& c) {
    return c.selectFirst("SELECT member_ids_json FROM conversations WHERE id = 'g1'",
                         [](const storage::Row& r) { return r.value<QString>(0); });
  };
  // The JSON text is compared as it stands, so the order counts too: added members go to the end.
  EXPECT_EQ(await(alice.db.run(std::move(members))).value_or(QString()).toStdString(),
            QStringLiteral(R"(["%1","%2","user-d"])").arg(aliceId, carolId).toStdString());
}

TEST_F(MessageRouterTest, ReconnectsNudgeAfterTheFirstConnection) {
  struct Row {
    const char* name;
    bool connectedAtStart;
    int cycles;  // disconnect and connect again
    int nudges;
    int topUps;
  };
  // A nudge belongs to a connection after the first, while a top-up belongs to each connection
  // made while the router runs. In the second row there are two connections, hence one nudge and
  // two top-ups. In the third the socket was up before start, which counts as the first connection
  // but brings no top-up of its own.
  const Row rows[] = {
      {"disconnected at start, then connected", false, 0, 0, 1},
      {"then lost and connected again", false, 1, 1, 2},
      {"connected at start, then a reconnect", true, 1, 1, 1},
      {"two reconnects", true, 2, 2, 2},
  };
  // The same router serves all rows, so stopping has to forget that a connection was seen.
  // Otherwise the first connection of the second row would already nudge and the count would be 2.
  for (const Row& r : rows) {
    nudged = 0;
    prekeys.asked = 0;
    if (r.connectedAtStart) socket.connect();
    await(router->start());
    if (!r.connectedAtStart) socket.connect();
    for (int i = 0; i < r.cycles; ++i) {
      socket.disconnect();
      socket.connect();
    }
    ASSERT_TRUE(idle());
    EXPECT_EQ(nudged, r.nudges) << r.name;
    EXPECT_EQ(prekeys.asked, r.topUps) << r.name;
    // The router stops before the socket is taken down, so the next row begins with a disconnected
    // socket and a router that has not seen this change.
    await(router->stop());
    socket.disconnect();
  }
  // Started twice: one subscription each.
  await(router->start());
  await(router->start());
  socket.connect();
  socket.disconnect();
  socket.connect();
  EXPECT_TRUE(idle());
  // The last row left the count at 2, and the single reconnect adds one. A second subscription
  // would add more.
  EXPECT_EQ(nudged, 2 + 1);
}

TEST_F(MessageRouterTest, AMismatchNamingNoSendReAddressesOnlyTheSendsToTheNamedUsers) {
  SyncDevice bob{bobId, 7, clock, bundles, lists};
  lists.devices[bobId] = {7};
  // Both sends are queued before the socket connects, and connecting does not send them in this
  // test. What goes out later is therefore the doing of the mismatch event.
  queue("to-bob", directWire(bobId));
  queue("to-carol", directWire(carolId));
  socket.connect();
  await(router->start());
  const QJsonArray users{QJsonObject{{"user_id", bobId}, {"active_device_ids", QJsonArray{7}}}};
  // An empty list of users must be read as nobody, not as everybody; otherwise the message to
  // Carol would go out as well.
  deliver("device_set_mismatch", QJsonObject{{"users", QJsonArray{}}});
  deliver("device_set_mismatch", QJsonObject{{"users", users}});
  ASSERT_TRUE(idle());
  // idle() covers just the router's handlers. The send itself may finish later, so it gets a wait
  // of its own.
  ASSERT_TRUE(waitUntil([&] { return sentIds().contains("to-bob"); }));
  EXPECT_FALSE(sentIds().contains("to-carol"));
  EXPECT_TRUE(queued("to-carol"));
  EXPECT_EQ(status("to-carol"), 0);
  EXPECT_NE(status("to-bob"), storage::kStatusFailed);
  EXPECT_GE(lists.fetches, 1);  // Bob's device list was read again
}

}  // namespace
}  // namespace ravok::sync::test
