// The block list against a real store and the block client talking to a loopback responder: local
// changes made while a refresh waits win over the service's older answer, a clear during a
// refresh keeps the list empty, refusals change nothing, and events lift blocks.

#include <gtest/gtest.h>

#include <QJsonArray>

#include "app/core/network/api_test_support.h"
#include "core/sync/block_list.h"
#include "support/database_fixture.h"

namespace ravok::sync {
namespace {

using ravok::test::await;
using ravok::test::HttpRequest;
using ravok::test::HttpResponse;

// Joins a BlockList to a real database and to a block client that talks to a loopback service.
// Tests steer the answers through served, delayMs and refuse, which the handler reads on each
// request, so they can be changed at any point of a test.
class BlockListTest : public storage::test::DatabaseTest {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, which would otherwise use a null
    // list.
    ASSERT_TRUE(service.start(clock));
    api = std::make_unique<network::BlockApi>(*service.api);
    list = std::make_unique<BlockList>(database(), *api, clock);
    service.responder.setHandler([this](const HttpRequest& r) {
      if (r.method == "GET" && r.path == "/v1/users/me/blocks") {
        ++listings;
        // Only the listing gets the delay. Blocks and unblocks are answered without it, so a test
        // can finish them while a refresh is still waiting.
        return HttpResponse::json(200, QJsonDocument(QJsonObject{{"blocks", served}}), delayMs);
      }
      if (r.path.startsWith("/v1/users/me/blocks/")) {
        if (refuse) return HttpResponse::error(403, "FORBIDDEN");
        return HttpResponse::json(200, "{}");
      }
      return HttpResponse::error(404, "NOT_FOUND");
    });
    subscription = list->lifted().listen([this](const QString& id) { liftedIds << id; });
  }
  // Reads the rows in the database, while held() reads the list in memory; tests compare both so
  // that the two cannot drift apart.
  QStringList stored() {
    auto query = [](storage::Connection& c) {
      QStringList ids;
      for (const storage::BlockedUserRow& row : storage::listBlockedUsers(c)) ids << row.userId;
      return ids;
    };
    return await(database().run(std::move(query)));
  }
  QStringList held() {
    QStringList ids;
    for (const BlockedPerson& person : list->people()) ids << person.userId;
    return ids;
  }
  // A null time leaves blocked_at out altogether, as in an answer that gives no time.
  static QJsonObject entry(const QString& id, const char* at) {
    QJsonObject o{{"user_id", id}, {"username", id + "-name"}};
    if (at) o.insert("blocked_at", at);
    return o;
  }

  ravok::test::LoopbackService service;
  // Members are destroyed in reverse order, so the list goes before the client it was built on,
  // and the client before the service.
  std::unique_ptr<network::BlockApi> api;
  std::unique_ptr<BlockList> list;
  Subscription subscription;
  QJsonArray served;
  int delayMs = 0;
  int listings = 0;
  bool refuse = false;
  QStringList liftedIds;
};

TEST_F(BlockListTest, ARefreshStoresTheServiceListNewestFirst) {
  // Served oldest first, with no time for cid. Taking cid as blocked now puts it ahead of 2022 and
  // 2021, so the expected order is cid, bea, ann.
  served = {entry("ann", "2021-01-01T00:00:00Z"), entry("bea", "2022-01-01T00:00:00Z"), entry("cid", nullptr)};
  await(list->refresh());
  EXPECT_EQ(held(), (QStringList{"cid", "bea", "ann"})) << "no time: blocked now";
  EXPECT_EQ(list->current()->value("cid").blockedAt.toMSecsSinceEpoch(), clock.nowMs());
  EXPECT_TRUE(list->isBlocked("bea"));
  EXPECT_EQ(stored(), (QStringList{"cid", "bea", "ann"}));

  // A fresh list reads the stored rows, and a block before the load finished stays.
  BlockList again(database(), *api, clock);
  EXPECT_FALSE(again.isBlocked("ann")) << "memory only until loaded";
  await(again.apply({"dan", std::nullopt, true}));
  await(again.load());
  EXPECT_TRUE(again.isBlocked("ann"));
  EXPECT_TRUE(again.isBlocked("dan"));
  // The event carried no name, and the load must not make one up.
  EXPECT_FALSE(again.current()->value("dan").username);

  // An unblock made while the stored rows are read stays, though its row was read before it went.
  BlockList third(database(), *api, clock);
  auto loading = third.load();
  await(third.drop("ann", true));
  await(std::move(loading));
  EXPECT_FALSE(third.isBlocked("ann"));
  EXPECT_TRUE(third.isBlocked("bea"));
}

TEST_F(BlockListTest, ChangesMadeWhileARefreshWaitsWin) {
  // Gives ann a held and stored block first, so the unblock below has something to remove while
  // the service's answer still names her.
  await(list->block("ann", QStringLiteral("ann-name")));
  served = {entry("ann", "2023-01-01T00:00:00Z"), entry("bea", "2023-01-01T00:00:00Z")};
  delayMs = 100;
  auto refresh = list->refresh();
  auto joined = list->refresh();
  await(list->unblock("ann"));
  // The answer does not name cid at all, so replacing the list with it outright would lose this
  // block.
  await(list->apply({"cid", QStringLiteral("cid"), true}));
  await(std::move(refresh));
  await(std::move(joined));
  EXPECT_EQ(listings, 1) << "a second call joins the refresh in flight";
  EXPECT_FALSE(list->isBlocked("ann"));
  EXPECT_TRUE(list->isBlocked("bea"));
  EXPECT_TRUE(list->isBlocked("cid"));
  // Sorted because only the set of rows matters here, not the times that order them.
  QStringList rows = stored();
  rows.sort();
  EXPECT_EQ(rows, (QStringList{"bea", "cid"}));
  EXPECT_EQ(liftedIds, QStringList{"ann"});
}

TEST_F(BlockListTest, AClearDuringARefreshKeepsTheListEmpty) {
  served = {entry("ann", "2023-01-01T00:00:00Z")};
  delayMs = 100;
  auto refresh = list->refresh();
  // Called while the answer is still on its way; when it arrives naming ann, it must be thrown
  // away both in memory and in the database.
  list->clear();
  await(std::move(refresh));
  EXPECT_TRUE(held().isEmpty());
  EXPECT_TRUE(stored().isEmpty());
  delayMs = 0;
  await(list->refresh());
  EXPECT_EQ(held(), QStringList{"ann"}) << "a refresh after the clear is a new one";
}

TEST_F(BlockListTest, RefusalsChangeNothingAndEventsLiftBlocks) {
  refuse = true;
  // The 403 surfaces as an exception, and neither the list nor the table may keep the block the
  // service refused.
  EXPECT_THROW(await(list->block("ann", std::nullopt)), network::ApiException);
  EXPECT_FALSE(list->isBlocked("ann"));
  EXPECT_TRUE(stored().isEmpty());

  await(list->apply({"zed", std::nullopt, false}));
  EXPECT_EQ(liftedIds, QStringList{"zed"}) << "lifted even when not held";
  await(list->apply({"bea", QStringLiteral("bea"), true}));
  // Unlike the event that ends a block, this removal sends nothing to the lifted() listeners, so
  // liftedIds still holds just zed.
  await(list->drop("bea"));
  EXPECT_FALSE(list->isBlocked("bea"));
  EXPECT_EQ(liftedIds, QStringList{"zed"}) << "a deleted account leaves quietly";
}

}  // namespace
}  // namespace ravok::sync
