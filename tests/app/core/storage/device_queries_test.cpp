#include <gtest/gtest.h>

#include "core/storage/device_queries.h"
#include "query_fixture.h"

using namespace ravok::storage;
using namespace ravok::storage::test;

TEST_F(QueryTest, LearnDevicesAnswersOnlyNewIds) {
  on([](Connection& c) { learnDevices(c, "u", {3}); });
  EXPECT_EQ(on([](Connection& c) { return learnDevices(c, " u ", {3, 5, 5}); }), QSet<qint64>{5});
  EXPECT_TRUE(on([](Connection& c) { return learnDevices(c, "u", {3, 5}); }).isEmpty());
  EXPECT_EQ(on([](Connection& c) { return knownDevices(c, "u"); }), (QSet<qint64>{3, 5}));
}

TEST_F(QueryTest, HighWaterMarkOnlyRises) {
  EXPECT_FALSE(on([](Connection& c) { return raiseHighestDeviceSeen(c, "u", 4); }));
  EXPECT_EQ(on([](Connection& c) { return highestDeviceSeen(c, "u"); }), 0);
  on([](Connection& c) {
    bumpHighestDeviceSeen(c, "u", 7);
    bumpHighestDeviceSeen(c, "u", 4);
    bumpHighestDeviceSeen(c, " ", 4);
  });
  EXPECT_EQ(on([](Connection& c) { return highestDeviceSeen(c, " u "); }), 7);
  EXPECT_FALSE(on([](Connection& c) { return raiseHighestDeviceSeen(c, "u", 7); }));
  EXPECT_TRUE(on([](Connection& c) { return raiseHighestDeviceSeen(c, "u", 9); }));
  EXPECT_EQ(on([](Connection& c) { return highestDeviceSeen(c, "u"); }), 9);
  EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM device_high_water"), 1);
}

TEST_F(QueryTest, FlagsAndPredateMarks) {
  on([](Connection& c) {
    setPendingDeviceBanner(c, true);
    setPendingDeviceBanner(c, true);
    setBootstrapPredatesPending(c, false);
  });
  EXPECT_TRUE(on([](Connection& c) { return pendingDeviceBanner(c); }));
  EXPECT_FALSE(on([](Connection& c) { return bootstrapPredatesPending(c); }));
  sql("INSERT INTO app_flags (key, value) VALUES ('bootstrap_predates_pending', 'yes')");
  EXPECT_FALSE(on([](Connection& c) { return bootstrapPredatesPending(c); }));
  on([](Connection& c) { setPendingDeviceBanner(c, false); });
  EXPECT_FALSE(on([](Connection& c) { return pendingDeviceBanner(c); }));

  on([](Connection& c) { markConversationsPredateDevice(c, {" c1 ", "c1", "", "c2"}); });
  EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM predate_conversations"), 2);
  EXPECT_TRUE(on([](Connection& c) { return conversationPredatesDevice(c, "  c1"); }));
  EXPECT_FALSE(on([](Connection& c) { return conversationPredatesDevice(c, " "); }));
}
