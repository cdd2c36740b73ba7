// The community unread sync with the real server, channel and read-position clients talking to a
// loopback responder that plays the service, and a socket the test drives: what a pull makes of
// each channel (one table), deletions racing with a pull, single flight, live messages, the full
// pull for a channel of an unknown server, and nothing landing after `dispose`.

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>
#include <QJsonArray>
#include <QRegularExpression>
#include <chrono>

#include "app/core/network/api_test_support.h"
#include "core/sync/community_unread_sync.h"
#include "support/fake_clock.h"
#include "support/fake_socket.h"
#include "support/fake_window_state_source.h"

namespace ravok::sync {
namespace {

using ravok::test::await;
using ravok::test::HttpRequest;
using ravok::test::HttpResponse;
using ravok::test::waitUntil;
using Mentions = QSet<qint64>;
constexpr std::nullopt_t none = std::nullopt;

constexpr qint64 kJoinedMs = 1'700'000'100'000;
constexpr qint64 kBeforeJoin = kJoinedMs - 60'000;
constexpr qint64 kAfterJoin = kJoinedMs + 60'000;

class FakeDevice final : public storage::SignedInDevice {
 public:
  QCoro::Task<std::optional<QString>> getUserId() override {
    if (delayMs > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
    ++answered;
    co_return std::optional<QString>(QStringLiteral("me"));
  }
  QCoro::Task<std::optional<qint64>> getDeviceId() override { co_return std::optional<qint64>(1); }
  int delayMs = 0;
  int answered = 0;
};

class FakeViewed final : public ViewedThreads {
 public:
  bool isViewingChannel(const QString& channelId) const override { return channelId == open; }
  QString open;
};

QJsonObject message(qint64 id, const QString& from, const QString& text, qint64 ts = kAfterJoin,
                    QJsonObject extra = {}) {
  extra.insert("id", id);
  extra.insert("channel_id", "c");
  extra.insert("from_user", from);
  extra.insert("text", text);
  extra.insert("server_ts", ts);
  return extra;
}

QJsonObject replyTo(const QString& author) {
  return QJsonObject{{"reply_to", QJsonObject{{"id", 1}, {"from_user", author}, {"text", "earlier"}}}};
}

QJsonObject position(const QString& channel, std::optional<qint64> lastRead, std::optional<qint64> latest) {
  QJsonObject o{{"channel_id", channel}};
  if (lastRead) o.insert("last_read_message_id", *lastRead);
  if (latest) o.insert("latest_message_id", *latest);
  return o;
}

CommunityChannelUnread entry(std::optional<QString> server, std::optional<qint64> lastRead,
                             std::optional<qint64> latest, Mentions mentions = {}) {
  return CommunityChannelUnread{std::move(server), lastRead, latest, std::move(mentions)};
}

class CommunityUnreadSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.start(clock));
    positionsApi = std::make_unique<network::ReadPositionApi>(*service.api);
    channelApi = std::make_unique<network::ChannelApi>(*service.api);
    serverApi = std::make_unique<network::ServerApi>(*service.api);
    sync = std::make_unique<CommunityUnreadSync>(socket.ws, store, *positionsApi, *channelApi, *serverApi, device,
                                                 viewed, window);
    servers = QJsonArray{server("s")};
    members["s"] =
        QJsonArray{QJsonObject{{"user_id", "me"}, {"joined_at", isoTime(kJoinedMs)}, {"role_ids", QJsonArray{"r1"}}},
                   QJsonObject{{"user_id", "bob"}, {"joined_at", isoTime(kBeforeJoin)}}};
    service.responder.setHandler([this](const HttpRequest& r) { return answer(r); });
  }
  void TearDown() override {
    if (sync) await(sync->dispose());
  }

  static QString isoTime(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs); }
  static QJsonObject server(const QString& id, bool takenDown = false) {
    QJsonObject o{{"id", id}, {"name", id}, {"created_at", isoTime(kBeforeJoin)}, {"role", "member"}};
    if (takenDown) o.insert("taken_down", QJsonObject{{"since", isoTime(kJoinedMs)}, {"reason", "abuse"}});
    return o;
  }

  HttpResponse answer(const HttpRequest& r) {
    ++hits[r.path];
    if (failing.contains(r.path)) return HttpResponse::error(500, "INTERNAL");
    const int delay = delays.value(r.path);
    static const QRegularExpression serverPath("^/v1/servers/([^/]+)/(read-positions|members)$");
    static const QRegularExpression historyPath("^/v1/channels/([^/]+)/messages$");
    if (r.path == "/v1/servers")
      return HttpResponse::json(200, QJsonDocument(QJsonObject{{"servers", servers}}), delay);
    if (const QRegularExpressionMatch m = serverPath.match(r.path); m.hasMatch()) {
      const bool readPositions = m.captured(2) == "read-positions";
      const QJsonArray list = readPositions ? positions.value(m.captured(1)) : members.value(m.captured(1));
      return HttpResponse::json(200, QJsonDocument(QJsonObject{{readPositions ? "positions" : "members", list}}),
                                delay);
    }
    if (const QRegularExpressionMatch m = historyPath.match(r.path); m.hasMatch()) {
      historyQueries[m.captured(1)] << r.query.toString();
      return HttpResponse::json(200, QJsonDocument(QJsonObject{{"messages", history.value(m.captured(1))}}), delay);
    }
    return HttpResponse::error(404, "NOT_FOUND");
  }

  void deliver(const QString& type, const QJsonObject& payload) { socket.channel().deliver(type, payload); }

  ravok::test::FakeClock clock;
  ravok::test::LoopbackService service;
  ravok::test::FakeSocket socket{clock};
  CommunityUnreadStore store;
  FakeDevice device;
  FakeViewed viewed;
  ravok::test::FakeWindowStateSource window;
  std::unique_ptr<network::ReadPositionApi> positionsApi;
  std::unique_ptr<network::ChannelApi> channelApi;
  std::unique_ptr<network::ServerApi> serverApi;
  std::unique_ptr<CommunityUnreadSync> sync;

  // The service's side.
  QJsonArray servers;
  QHash<QString, QJsonArray> positions;
  QHash<QString, QJsonArray> members;
  QHash<QString, QJsonArray> history;
  QSet<QString> failing;
  QHash<QString, int> delays;
  QHash<QString, int> hits;
  QHash<QString, QStringList> historyQueries;
};

struct PullCase {
  const char* name;
  QJsonObject position;
  QJsonArray history;
  bool historyFails = false;
  Mentions arrivedBefore;  // mentions the store learned from the socket before the pull
  CommunityChannelUnread expected;
  QStringList queries;  // the history reads of the channel
};

TEST_F(CommunityUnreadSyncTest, PullTable) {
  QJsonArray hundred;
  for (qint64 id = 2; id <= 101; ++id) hundred.append(message(id, "bob", "plain"));
  const PullCase cases[] = {
      {"read up to the latest: nothing is read", position("c", 5, 5), {}, false, {}, entry("s", 5, 5), {}},
      {"no message yet: nothing is read", position("c", none, none), {}, false, {}, entry("s", none, none), {}},
      {"never read: mentions written before the join do not count",
       position("c", none, 4),
       {message(1, "bob", "<@me> early", kBeforeJoin), message(2, "bob", "<@me> hi"),
        message(3, "bob", "@everyone early", kBeforeJoin), message(4, "bob", "plain")},
       false,
       {},
       entry("s", none, 4, {2}),
       {"limit=100"}},
      {"read before: every mention counts, tokens of the user, everyone and held roles",
       position("c", 1, 5),
       {message(2, "bob", "<@me>", kBeforeJoin), message(3, "bob", "<@&r1> team"), message(4, "bob", "<@&r2> other"),
        message(5, "bob", "@everyone")},
       false,
       {},
       entry("s", 1, 5, {2, 3, 5}),
       {"after=1&limit=100"}},
      {"answers count; the user's own messages neither count nor raise the latest",
       position("c", 1, 4),
       {message(2, "bob", "sure", kAfterJoin, replyTo("me")), message(3, "me", "<@me> note to self"),
        message(4, "bob", "and you", kAfterJoin, replyTo("bob")), message(6, "me", "later")},
       false,
       {},
       entry("s", 1, 4, {2}),
       {"after=1&limit=100"}},
      {"notices and deleted messages neither count nor raise the latest",
       position("c", 1, 2),
       {message(2, "bob", "plain"), message(3, "bob", "<@me>", kAfterJoin, {{"kind", "bot_added"}}),
        message(4, "bob", "<@me>", kAfterJoin, {{"deleted", QJsonObject{}}})},
       false,
       {},
       entry("s", 1, 2),
       {"after=1&limit=100"}},
      {"a failed history read keeps the earlier mentions, adds none and takes the latest id",
       position("c", 1, 7),
       {message(5, "bob", "<@me>")},
       true,
       {3},
       entry("s", 1, 7, {3}),
       {}},
      {"a hundred messages: earlier mentions within them are replaced, later ones stay",
       position("c", 1, 150),
       hundred,
       false,
       {3, 150},
       entry("s", 1, 150, {150}),
       {"after=1&limit=100"}},
  };
  for (const PullCase& c : cases) {
    store.clear();
    historyQueries.clear();
    hits.clear();
    positions["s"] = QJsonArray{c.position};
    history["c"] = c.history;
    if (c.historyFails) {
      failing.insert("/v1/channels/c/messages");
    } else {
      failing.clear();
    }
    for (const qint64 id : c.arrivedBefore) store.arrived("c", id, true);
    await(sync->pull("s"));
    EXPECT_EQ(store.channel("c"), c.expected) << c.name;
    EXPECT_EQ(historyQueries.value("c"), c.queries) << c.name;
    // The roster is read only for channels with something to count.
    EXPECT_EQ(hits.value("/v1/servers/s/members"), c.expected.isUnread() ? 1 : 0) << c.name;
  }
}

TEST_F(CommunityUnreadSyncTest, ChannelsThePullDoesNotListGoAndFailedPositionsChangeNothing) {
  store.reconcileServer("s", {CommunityChannelPull{"old", 1, 2, Mentions{}, 2, 2}});
  positions["s"] = QJsonArray{position("c", 3, 3)};
  failing.insert("/v1/servers/s/read-positions");
  await(sync->pull("s"));
  EXPECT_EQ(store.channels().keys(), QStringList{"old"});
  failing.clear();
  await(sync->pull("s"));
  EXPECT_EQ(store.channels().keys(), QStringList{"c"});
}

TEST_F(CommunityUnreadSyncTest, AMentionDeletedDuringAPullStaysGone) {
  positions["s"] = QJsonArray{position("c", 1, 3)};
  history["c"] = QJsonArray{message(2, "bob", "<@me>"), message(3, "bob", "<@me> again")};
  delays["/v1/channels/c/messages"] = 300;
  socket.connect();
  sync->start();
  ASSERT_TRUE(waitUntil([this] { return hits.value("/v1/channels/c/messages") == 1; }));
  deliver("channel_message_deleted", QJsonObject{{"channel_id", "c"}, {"message_id", 3}});
  ASSERT_TRUE(waitUntil([this] { return store.channel("c").serverId.has_value(); }));
  EXPECT_EQ(store.channel("c"), entry("s", 1, 3, {2}));
  // A late copy of the deleted message does not count either.
  deliver("channel_message", message(3, "bob", "<@me> again"));
  deliver("channel_message_deleted", QJsonObject{{"channel_id", "c"}, {"message_id", 2}});
  EXPECT_TRUE(waitUntil([this] { return store.channel("c") == entry("s", 1, 3); }));
}

TEST_F(CommunityUnreadSyncTest, OnePullAndOneRosterReadPerServerAtATime) {
  positions["s"] = QJsonArray{position("a", 1, 2), position("b", none, 3), position("q", 4, 4)};
  history["a"] = QJsonArray{message(2, "bob", "<@me>")};
  history["b"] = QJsonArray{message(3, "bob", "<@&r1>")};
  delays["/v1/servers/s/read-positions"] = 200;
  auto first = sync->pull("s");
  auto second = sync->pull("s");
  await(std::move(first));
  await(std::move(second));
  EXPECT_EQ(hits.value("/v1/servers/s/read-positions"), 1);
  EXPECT_EQ(hits.value("/v1/servers/s/members"), 1);
  EXPECT_EQ(store.channel("a"), entry("s", 1, 2, {2}));
  EXPECT_EQ(store.channel("b"), entry("s", none, 3, {3}));
  // Once it ended, the next call pulls again.
  await(sync->pull("s"));
  EXPECT_EQ(hits.value("/v1/servers/s/read-positions"), 2);
}

TEST_F(CommunityUnreadSyncTest, EveryConnectionPullsEveryOpenServerAndForgetsTheOthers) {
  servers = QJsonArray{server("s"), server("down", true)};
  positions["s"] = QJsonArray{position("c", 1, 2)};
  store.reconcileServer("gone", {CommunityChannelPull{"g", none, 5, Mentions{5}, 5, 5}});
  store.reconcileServer("down", {CommunityChannelPull{"d", none, 5, Mentions{5}, 5, 5}});
  int reconciled = 0;
  Subscription counting = store.reconciledServers().listen([&](const QString&) { ++reconciled; });
  socket.connect();
  sync->start();
  ASSERT_TRUE(waitUntil([&] { return reconciled == 1; }));
  EXPECT_EQ(store.channels().keys(), QStringList{"c"});
  EXPECT_EQ(store.channel("c"), entry("s", 1, 2));
  EXPECT_EQ(hits.value("/v1/servers/down/read-positions"), 0);
  // A second start pulls again but follows the socket once: a reconnection pulls once.
  sync->start();
  EXPECT_TRUE(waitUntil([&] { return reconciled == 2; }));
  socket.disconnect();
  socket.connect();
  EXPECT_TRUE(waitUntil([&] { return reconciled == 3; }));
  EXPECT_FALSE(waitUntil([this] { return hits.value("/v1/servers") > 3; }, 100));
}

TEST_F(CommunityUnreadSyncTest, LiveMessagesRaiseTheCounts) {
  positions["s"] = QJsonArray{position("c", 1, 1)};
  socket.connect();
  sync->start();
  ASSERT_TRUE(waitUntil([this] { return store.channel("c") == entry("s", 1, 1); }));
  deliver("channel_message", message(2, "bob", "plain"));
  deliver("channel_message", message(3, "bob", "<@&r1> look"));
  deliver("channel_message", message(4, "bob", "hm", kAfterJoin, replyTo("me")));
  deliver("channel_message", message(5, "me", "<@me> mine"));
  deliver("channel_message", message(6, "bob", "<@me> notice", kAfterJoin, {{"kind", "bot_added"}}));
  // Dropped payloads: no id, a channel id that is not text or is empty; nothing else changes.
  deliver("channel_message", QJsonObject{{"channel_id", "c"}, {"from_user", "bob"}, {"text", "<@me>"}});
  deliver("channel_message", QJsonObject{{"id", 7}, {"channel_id", 7}, {"from_user", "bob"}});
  deliver("channel_message", QJsonObject{{"id", 8}, {"channel_id", ""}, {"from_user", "bob"}});
  deliver("channel_message_deleted", QJsonObject{{"channel_id", "c"}, {"message_id", "3"}});
  EXPECT_TRUE(waitUntil([this] { return store.channel("c") == entry("s", 1, 4, {3, 4}); }));
  EXPECT_EQ(store.channels().size(), 1);
  EXPECT_EQ(hits.value("/v1/servers"), 1);
  // The arrivals shared one roster read; later ones use the record it kept.
  EXPECT_EQ(hits.value("/v1/servers/s/members"), 1);
  deliver("channel_message", message(9, "bob", "<@&r1>"));
  EXPECT_TRUE(waitUntil([this] { return store.channel("c") == entry("s", 1, 9, {3, 4, 9}); }));
  EXPECT_EQ(hits.value("/v1/servers/s/members"), 1);
  deliver("channel_message_deleted", QJsonObject{{"channel_id", "c"}, {"message_id", 3}});
  EXPECT_EQ(store.channel("c"), entry("s", 1, 9, {4, 9}));
}

TEST_F(CommunityUnreadSyncTest, AnOpenChannelCountsOnlyWhileTheWindowIsNotFocused) {
  positions["s"] = QJsonArray{position("c", 1, 1)};
  socket.connect();
  sync->start();
  ASSERT_TRUE(waitUntil([this] { return store.channel("c") == entry("s", 1, 1); }));
  viewed.open = "c";
  deliver("channel_message", message(2, "bob", "<@me>"));
  clock.flush();
  EXPECT_TRUE(waitUntil([this] { return window.confirmations == 1; }));
  EXPECT_EQ(store.channel("c"), entry("s", 1, 1));
  window.set(AppWindowState::visibleUnfocused);
  deliver("channel_message", message(3, "bob", "<@me>"));
  EXPECT_TRUE(waitUntil([this] { return store.channel("c") == entry("s", 1, 3, {3}); }));
  viewed.open = "other";
  deliver("channel_message", message(4, "bob", "plain"));
  EXPECT_TRUE(waitUntil([this] { return store.channel("c") == entry("s", 1, 4, {3}); }));
  EXPECT_EQ(window.confirmations, 2);
}

TEST_F(CommunityUnreadSyncTest, AChannelOfAnUnknownServerStartsOneFullPull) {
  positions["s"] = QJsonArray{position("x", none, 9), position("y", none, 9)};
  history["x"] = QJsonArray{message(9, "bob", "<@me>")};
  history["y"] = QJsonArray{message(9, "bob", "plain")};
  socket.connect();
  sync->start();
  ASSERT_TRUE(waitUntil([this] { return store.channels().size() == 2; }));
  hits.clear();
  store.clear();
  delays["/v1/servers"] = 300;
  QJsonObject first = message(10, "bob", "<@me> new");
  first.insert("channel_id", "x");
  QJsonObject second = message(11, "bob", "plain");
  second.insert("channel_id", "y");
  deliver("channel_message", first);
  EXPECT_TRUE(waitUntil([this] { return store.channel("x") == entry(none, none, 10, {10}); }));
  deliver("channel_message", second);
  EXPECT_TRUE(waitUntil([this] { return store.channel("y") == entry(none, none, 11); }));
  // The pull learns both channels' server; the second message started no pull of its own.
  EXPECT_TRUE(waitUntil([this] { return store.channel("x").serverId == QStringLiteral("s"); }));
  EXPECT_EQ(hits.value("/v1/servers"), 1);
  EXPECT_EQ(store.channel("y"), entry("s", none, 11));
  EXPECT_EQ(store.channel("x"), entry("s", none, 10, {9, 10}));
}

TEST_F(CommunityUnreadSyncTest, NothingLandsAfterDispose) {
  positions["s"] = QJsonArray{position("c", 1, 2)};
  history["c"] = QJsonArray{message(2, "bob", "<@me>")};
  socket.connect();
  sync->start();
  ASSERT_TRUE(waitUntil([this] { return store.channel("c") == entry("s", 1, 2, {2}); }));

  // A pull, a roster read behind an arrival and a full pull are all under way when it stops.
  delays["/v1/servers/s/read-positions"] = 300;
  delays["/v1/servers/s/members"] = 300;
  delays["/v1/servers"] = 300;
  auto pulling = sync->pull("s");
  store.reconcileServer("t", {CommunityChannelPull{"t1", 1, 1, Mentions{}, 1, 1}});
  QJsonObject ofT = message(5, "bob", "<@me>");
  ofT.insert("channel_id", "t1");
  deliver("channel_message", ofT);
  QJsonObject unknown = message(6, "bob", "<@me>");
  unknown.insert("channel_id", "u");
  deliver("channel_message", unknown);
  ASSERT_TRUE(waitUntil([this] {
    return hits.value("/v1/servers/t/members") == 1 && hits.value("/v1/servers") == 2 &&
           hits.value("/v1/servers/s/read-positions") == 2;
  }));
  QList<QSet<QString>> published;
  await(sync->dispose());
  EXPECT_TRUE(store.channels().isEmpty());
  Subscription listening = store.changes().listen([&](const QSet<QString>& ids) { published << ids; });
  await(std::move(pulling));
  EXPECT_TRUE(waitUntil([this] { return hits.value("/v1/servers/t/members") == 1; }));
  // Long enough for every delayed answer to have come back.
  EXPECT_FALSE(waitUntil([&] { return !published.isEmpty(); }, 800));
  EXPECT_TRUE(store.channels().isEmpty());
  // Stopped, the socket reaches it no more.
  deliver("channel_message", message(7, "bob", "<@me>"));
  EXPECT_FALSE(waitUntil([this] { return !store.channels().isEmpty(); }, 100));
}

TEST_F(CommunityUnreadSyncTest, AReadThatEndsAfterTheSyncWentTouchesNothingOfIt) {
  // The app goes while an arrival waits on the stored user id: the read ends into no sync.
  device.delayMs = 150;
  socket.connect();
  sync->start();
  deliver("channel_message", message(5, "bob", "<@me>"));
  sync.reset();
  ASSERT_TRUE(waitUntil([this] { return device.answered == 1; }));
  EXPECT_TRUE(store.channels().isEmpty());
}

}  // namespace
}  // namespace ravok::sync
