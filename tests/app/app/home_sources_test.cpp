// What the home shell reads of a signed-in session's services: the friend badge's live count; and
// the servers' holders as the registry makes them.

#include "app/home_sources.h"

#include <gtest/gtest.h>

#include "app/server_makers.h"
#include "app/service_registry.h"
#include "core/storage/people_queries.h"
#include "support/database_fixture.h"
#include "support/task_helpers.h"

namespace ravok::app {
namespace {

using HomeSourcesTest = storage::test::DatabaseTest;

TEST_F(HomeSourcesTest, TheFriendBadgeFollowsIncomingRequests) {
  FriendBadge badge(database());
  const auto request = [](const char* id, const char* direction) {
    return [id, direction](storage::Connection& c) {
      storage::upsertFriendRequest(
          c, storage::FriendRequestsCompanion::insert(QString::fromLatin1(id), QString::fromLatin1(direction)));
    };
  };
  const auto first = request("u1", "in");
  const auto second = request("u2", "out");
  ravok::test::await(database().run(first));
  ravok::test::await(database().run(second));
  EXPECT_TRUE(ravok::test::waitUntil([&] { return badge.count() == 1; }, 5000)) << "outgoing ones do not count";
}

// The servers' makers take their rows' dependencies in the rows' order and check their types: over
// placeholders each names its first one.
TEST(ServerMakersTest, TheListAndBadgeMakersCheckTheirDependencies) {
  ServiceRegistry r;
  Makers makers;
  addServerMakers(makers);
  configureDependencies(r, makers);
  const std::pair<const char*, const char*> rows[] = {
      {"ServerListBloc", "service ServerApi has another type"},
      {"ServerBadgesCubit", "service CommunityUnreadStore has another type"}};
  for (const auto& [name, first] : rows) {
    try {
      r.lookup(QString::fromLatin1(name));
      ADD_FAILURE() << name << " built over placeholders";
    } catch (const ServiceTypeMismatch& e) {
      EXPECT_STREQ(e.what(), first) << name;
    }
  }
}

}  // namespace
}  // namespace ravok::app
