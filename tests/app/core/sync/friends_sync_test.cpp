// Friends sync against a real store, the friend, user and block clients talking to a loopback
// responder and a socket the test drives: one refresh for many callers, exactly one owed profile
// read, names written meanwhile kept by the face directory's mark, and nothing written by work
// that ends after a stop.

#include <gtest/gtest.h>

#include <QJsonArray>

#include "app/core/network/api_test_support.h"
#include "core/sync/friends_sync.h"
#include "support/database_fixture.h"
#include "support/fake_socket.h"
#include "support/fake_sync_faces.h"

namespace ravok::sync {
namespace {

using ravok::test::await;
using ravok::test::HttpRequest;
using ravok::test::HttpResponse;

// Stands in for the picture store and notes what it was told to keep. Each prune replaces kept, so
// it shows the last call's set and not a union.
class RecordingAvatars final : public AvatarPictures {
 public:
  QCoro::Task<void> prune(network::FaceKind, QSet<QString> keep) override {
    kept = keep;
    ++prunes;
    co_return;
  }
  QSet<QString> kept;
  int prunes = 0;
};

// Puts a real FriendsSyncManager between a test database, a loopback service and a fake socket.
// Tests drive it through refresh(), rereadOwnProfile() or socket connections, then compare three
// things: the hits per path, the rows in the store and the calls the face directory recorded.
class FriendsSyncTest : public storage::test::DatabaseTest {
 protected:
  void SetUp() override {
    // The API clients below are built from *service.api, so the service has to be started first.
    ASSERT_TRUE(service.start(clock));
    friendApi = std::make_unique<network::FriendApi>(*service.api);
    userApi = std::make_unique<network::UserApi>(*service.api);
    blockApi = std::make_unique<network::BlockApi>(*service.api);
    blocks = std::make_unique<BlockList>(database(), *blockApi, clock);
    manager =
        std::make_unique<FriendsSyncManager>(database(), *friendApi, *userApi, socket.ws, faces, avatars, *blocks);
    service.responder.setHandler([this](const HttpRequest& r) {
      // A request is counted on arrival, before any delay of its answer, so a test can see that a
      // call has begun while its reply is still held back.
      ++hits[r.path];
      if (r.path == "/v1/friends") {
        // Ann has a display name and an avatar, Bea has neither. Ann also appears among the
        // incoming requests below, with another display name, which makes the two sources compete.
        return HttpResponse::json(
            200,
            QJsonDocument(QJsonObject{
                {"friends",
                 QJsonArray{
                     QJsonObject{{"user_id", "ann"}, {"username", "ann"}, {"display_name", "Ann F"}, {"avatar", "a1"}},
                     QJsonObject{{"user_id", "bea"}, {"username", "bea"}}}}}),
            delayMs);
      }
      if (r.path == "/v1/friends/requests") {
        return HttpResponse::json(
            200,
            QJsonDocument(QJsonObject{
                {"incoming", QJsonArray{QJsonObject{{"user_id", "ann"}, {"display_name", "Ann R"}}}},
                {"outgoing", QJsonArray{QJsonObject{
                                 {"user_id", "cid"}, {"username", "cid"}, {"created_at", "2023-05-01T10:00:00Z"}}}},
            }));
      }
      if (r.path == "/v1/users/me") {
        // Own profile answers have a delay of their own, so a test can hold back the profile and
        // the friend lists separately.
        return HttpResponse::json(
            200, QJsonDocument(QJsonObject{{"user_id", "me"}, {"username", "me"}, {"display_name", "Me"}}),
            profileDelayMs);
      }
      if (r.path == "/v1/users/me/blocks") return HttpResponse::json(200, R"({"blocks":[]})");
      return HttpResponse::error(404, "NOT_FOUND");
    });
  }
  void TearDown() override {
    // The manager is disposed before the fixture's members are destroyed, since it works on them.
    // It is null when SetUp stopped early, and a test may have disposed of it already, so a second
    // dispose must do no harm.
    if (manager) await(manager->dispose());
  }
  qint64 count(const QString& table) { return storage::test::scalar(database(), "SELECT COUNT(*) FROM " + table); }

  ravok::test::LoopbackService service;
  ravok::test::FakeSocket socket{clock};
  std::unique_ptr<network::FriendApi> friendApi;
  std::unique_ptr<network::UserApi> userApi;
  std::unique_ptr<network::BlockApi> blockApi;
  ravok::test::RecordingFaceDirectory faces;
  RecordingAvatars avatars;
  std::unique_ptr<BlockList> blocks;
  std::unique_ptr<FriendsSyncManager> manager;
  QHash<QString, int> hits;
  // Both delays are read when a request arrives, so a test sets them before the call it wants to
  // slow down.
  int delayMs = 0;
  int profileDelayMs = 0;
};

TEST_F(FriendsSyncTest, ARefreshReplacesTheTablesAndTheDirectoryKeepsNewerNames) {
  // The delay keeps the first refresh open while the next two calls are made. QCoro tasks start
  // running when called, not when awaited, so all three overlap.
  delayMs = 100;
  auto first = manager->refresh();
  auto second = manager->refresh();
  auto third = manager->refresh();
  // Marks Bea as written while the read is under way. Her name in the answer is then the older
  // one, and the batch expected below names ann and cid but not her.
  faces.writtenNow("bea");  // the socket told a new name of bea meanwhile
  await(std::move(first));
  await(std::move(second));
  await(std::move(third));
  EXPECT_EQ(hits.value("/v1/friends"), 1) << "one round trip for three calls";
  EXPECT_EQ(count("friends"), 2);
  EXPECT_EQ(count("friend_requests"), 2);
  // Checks the conversion of the service's time to whole seconds: 2023-05-01T10:00:00Z is
  // 1682935200.
  EXPECT_EQ(storage::test::scalar(database(),
                                  "SELECT COUNT(*) FROM friend_requests WHERE user_id = 'cid' AND "
                                  "direction = 'out' AND created_at = 1682935200"),
            1);
  // ann is a friend and an incoming request: the request's names and avatar win.
  EXPECT_TRUE(faces.calls.contains("many:ann=-/Ann R/-,cid=-/-/cid")) << faces.calls.join(' ').toStdString();
  EXPECT_TRUE(faces.calls.contains("expire"));
  // Bea's picture is kept even though her name was left out of the batch: the set covers friends
  // and both directions of requests.
  EXPECT_EQ(avatars.kept, (QSet<QString>{"ann", "bea", "cid"}));
}

TEST_F(FriendsSyncTest, OwnProfileRequestsDuringAReadCauseExactlyOneMore) {
  // Long enough for the second and third call to arrive during the first read. They share one
  // further read, since the running one may have been answered before the change that prompted
  // them, so three calls make two requests.
  profileDelayMs = 80;
  auto first = manager->rereadOwnProfile();
  auto second = manager->rereadOwnProfile();
  auto third = manager->rereadOwnProfile();
  await(std::move(first));
  await(std::move(second));
  await(std::move(third));
  EXPECT_EQ(hits.value("/v1/users/me"), 2);
  // Both reads write what they got; the later one does not cancel the earlier.
  EXPECT_EQ(faces.calls.count("own:me:Me:me"), 2);
  EXPECT_TRUE(faces.calls.contains("stamped:me:-:me"));
}

TEST_F(FriendsSyncTest, StartSyncsWhenConnectedAndStopDropsLateWork) {
  bool settled = false;
  // The task refers to this lambda's captures, so the lambda is a named local that outlives the
  // task rather than a temporary.
  auto waitSettled = [&]() -> QCoro::Task<void> {
    co_await manager->settled();
    settled = true;
  };
  // The coroutine runs up to its co_await at once. Since the manager is not started, it must stay
  // suspended there and send nothing.
  auto pending = waitSettled();
  EXPECT_FALSE(settled);
  EXPECT_TRUE(hits.isEmpty()) << "asking while stopped starts nothing";

  // The socket is connected before the start, so the start has to notice an existing connection
  // and not just wait for the next one.
  socket.connect();
  await(manager->start());
  ASSERT_TRUE(ravok::test::waitUntil([&] { return settled; }, 5000));
  await(std::move(pending));
  EXPECT_EQ(hits.value("/v1/friends"), 1);
  EXPECT_EQ(hits.value("/v1/users/me/blocks"), 1);
  // The profile read is waited for on its own, because being settled is not taken to include it.
  ASSERT_TRUE(ravok::test::waitUntil([&] { return hits.value("/v1/users/me") == 1; }, 5000));

  // A reconnection repeats the steps.
  socket.disconnect();
  socket.connect();
  ASSERT_TRUE(ravok::test::waitUntil([&] { return hits.value("/v1/friends") == 2; }, 5000));
  ASSERT_TRUE(ravok::test::waitUntil([&] { return hits.value("/v1/users/me") == 2; }, 5000));

  // A refresh and a profile read that end after the stop write nothing.
  await(manager->refresh());  // joins the reconnection's refresh, so it has ended
  // Waits until no profile read is left over from the reconnection; a late one would change the
  // number of own writes counted below.
  await(manager->rereadOwnProfile());
  // Empties both tables so that any friend found after the stop must have been written by the late
  // refresh.
  auto wipe = [](storage::Connection& c) { c.executeScript("DELETE FROM friends; DELETE FROM friend_requests;"); };
  await(database().run(std::move(wipe)));
  const int ownWrites = faces.calls.count("own:me:Me:me");
  // Holds both answers back long enough for dispose() to come first.
  delayMs = 100;
  profileDelayMs = 100;
  int unsettled = 0;
  Subscription s = manager->unsettled().listen([&](std::monostate) { ++unsettled; });
  auto late = manager->refresh();
  auto lateProfile = manager->rereadOwnProfile();
  // The stop comes while both requests are open. Their tasks are awaited afterwards to show that
  // they still end, and the checks run when nothing more can be written by them.
  await(manager->dispose());
  await(std::move(late));
  await(std::move(lateProfile));
  EXPECT_EQ(count("friends"), 0) << "a signed-out user's friends do not come back";
  EXPECT_EQ(faces.calls.count("own:me:Me:me"), ownWrites);
  EXPECT_EQ(unsettled, 1);
  const int before = hits.value("/v1/friends");
  EXPECT_FALSE(manager->isStarted());
  // Run detached because a stopped manager's settled() need not finish, as the start of this test
  // shows; awaiting it could block the test. One round of event processing gives a wrongly started
  // request the chance to show.
  runDetached(QStringLiteral("settled"), manager->settled());
  QCoreApplication::processEvents();
  EXPECT_EQ(hits.value("/v1/friends"), before) << "a stopped manager's settled starts nothing";
}

}  // namespace
}  // namespace ravok::sync
