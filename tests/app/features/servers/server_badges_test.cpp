// Badges: the channel rule, the server values, and the holder over a real store and unread marks,
// with the level lookups it makes counted: lookups stop once a badge is decided, are cached until
// a forget, a lookup straddling a forget is not kept, a burst of triggers makes one more count,
// and a failed count never stops later ones.

#include <gtest/gtest.h>

#include "core/storage/community_cache.h"
#include "servers_fakes.h"
#include "support/database_fixture.h"

namespace ravok::servers::test {
namespace {

using ravok::test::waitUntil;

TEST(ChannelBadgeTest, ByKindMentionsSilencingAndUnread) {
  struct Case {
    const char* name;
    ChannelKind kind;
    int mentions;
    bool silenced;
    bool unread;
    ChannelBadge badge;
  };
  const Case cases[] = {
      {"voice, even with mentions", ChannelKind::voice, 3, false, true, ChannelBadge::none()},
      {"mentions, silenced", ChannelKind::text, 2, true, true, {ChannelBadgeKind::count, 2}},
      {"mentions in a secret channel", ChannelKind::secret, 1, false, true, {ChannelBadgeKind::count, 1}},
      {"unread", ChannelKind::text, 0, false, true, ChannelBadge::dot()},
      {"unread, silenced", ChannelKind::text, 0, true, true, ChannelBadge::none()},
      {"read", ChannelKind::text, 0, false, false, ChannelBadge::none()},
  };
  for (const Case& c : cases) EXPECT_EQ(channelBadge(c.kind, c.mentions, c.silenced, c.unread), c.badge) << c.name;
  EXPECT_EQ(ChannelBadge({ChannelBadgeKind::count, 4}).toString(), "ChannelBadge(count, 4)");
}

TEST(ChannelBadgeTest, ServerValues) {
  const QList<ChannelUnread> channels{
      {ChannelKind::voice, true, 5, false}, {ChannelKind::text, true, 0, true}, {ChannelKind::secret, false, 2, false}};
  EXPECT_EQ(serverMentionTotal(channels), 2) << "voice mentions do not count";
  EXPECT_FALSE(serverHasUnread(channels)) << "the only unread text channel is silenced";
  EXPECT_EQ(tabMentionTotal({1, 2, 3}), 6);

  ServerBadges badges;
  badges.byServer = {
      {"s1", {ChannelBadgeKind::count, 3}}, {"s2", ChannelBadge::dot()}, {"s3", {ChannelBadgeKind::count, 1}}};
  EXPECT_EQ(badges.mentionTotal(), 4) << "dots add nothing";
  EXPECT_EQ(badges.of("nowhere"), ChannelBadge::none());
  ServerBadges same;
  same.byServer.insert("s3", {ChannelBadgeKind::count, 1});
  same.byServer.insert("s2", ChannelBadge::dot());
  same.byServer.insert("s1", {ChannelBadgeKind::count, 3});
  EXPECT_EQ(same, badges);
  EXPECT_EQ(qHash(same), qHash(badges)) << "whatever the order of the entries";
}

sync::CommunityChannelPull pull(const char* channel, std::optional<qint64> lastRead, std::optional<qint64> latest,
                                QSet<qint64> mentions = {}) {
  sync::CommunityChannelPull p;
  p.channelId = QString::fromLatin1(channel);
  p.lastRead = lastRead;
  p.latest = latest;
  p.mentionIds = mentions;
  p.coveredThrough = latest.value_or(0);
  p.scannedThrough = latest.value_or(0);
  return p;
}

class ServerBadgesCubitTest : public storage::test::DatabaseTest {
 protected:
  ServerBadgesCubit& make() {
    cubit = std::make_unique<ServerBadgesCubit>(ServerBadgeSources{unread, database(), levels});
    EXPECT_TRUE(waitUntil([&] { return !cubit->counting(); }));
    return *cubit;
  }
  // Waits until no count runs and the state holds `server`'s badge.
  bool shows(const char* server, ChannelBadge badge) {
    return waitUntil([&] { return !cubit->counting() && cubit->state().of(QString::fromLatin1(server)) == badge; },
                     3000);
  }
  void secretChannel(const char* server, const char* channel, int unreadCount, int mentions) {
    const QString s = QString::fromLatin1(server);
    const QString ch = QString::fromLatin1(channel);
    const auto write = [s, ch, unreadCount, mentions](storage::Connection& c) {
      storage::CachedChannel secret;
      secret.id = ch;
      secret.kind = QStringLiteral("secret");
      secret.name = QStringLiteral("vault");
      secret.isReader = true;
      storage::replaceChannels(c, s, {secret});
      for (int i = 0; i < unreadCount; ++i) storage::bumpSecretChannelUnread(c, ch, i < mentions);
    };
    ravok::test::await(database().run(write));
  }

  sync::CommunityUnreadStore unread;
  FakeLevels levels;
  std::unique_ptr<ServerBadgesCubit> cubit;
};

TEST_F(ServerBadgesCubitTest, BadgesWithTheLookupsTheyTook) {
  ServerBadgesCubit& badges = make();
  EXPECT_EQ(badges.state(), ServerBadges{}) << "nothing unread";

  // Mentions in one channel decide the count: the silenced unread one beside it is never looked up.
  levels.silenced = {"b"};
  unread.reconcileServer("s1", {pull("a", 1, 9, {5, 6}), pull("b", 1, 4)});
  ASSERT_TRUE(shows("s1", {ChannelBadgeKind::count, 2}));
  EXPECT_TRUE(levels.lookups.isEmpty());

  // A server whose only unread channel is silenced shows nothing, after one lookup, which is kept.
  levels.silenced = {"b", "c"};
  unread.reconcileServer("s2", {pull("c", 2, 7)});
  ASSERT_TRUE(waitUntil([&] { return levels.lookups == QStringList{"c"} && !badges.counting(); }));
  EXPECT_EQ(badges.state().of("s2"), ChannelBadge::none());
  unread.arrived("elsewhere", 1, false);  // any change recounts
  ASSERT_TRUE(waitUntil([&] { return !badges.counting(); }));
  EXPECT_EQ(levels.lookups, QStringList{"c"}) << "the cached answer served";

  // Unsilenced: a level change forgets every level, and the dot shows after the recount.
  levels.silenced.remove("c");
  levels.changed();
  ASSERT_TRUE(shows("s2", ChannelBadge::dot()));
  EXPECT_EQ(levels.lookups, (QStringList{"c", "c"}));

  // Lookups stop at the first unread channel that is not silenced; read channels are never asked.
  levels.lookups.clear();
  levels.silenced = {"d"};
  unread.reconcileServer("s3", {pull("r", 3, 3), pull("d", 1, 5), pull("e", 1, 5), pull("f", 1, 5)});
  ASSERT_TRUE(shows("s3", ChannelBadge::dot()));
  EXPECT_EQ(levels.lookups, (QStringList{"d", "e"}));

  // A failed lookup counts as not silenced and is not kept: the next count asks again.
  levels.lookups.clear();
  levels.failing = {"g"};
  levels.silenced.insert("g");
  unread.reconcileServer("s4", {pull("g", 1, 2)});
  ASSERT_TRUE(shows("s4", ChannelBadge::dot()));
  const qsizetype asked = levels.lookups.count("g");
  levels.failing.clear();
  unread.arrived("elsewhere", 2, false);
  ASSERT_TRUE(shows("s4", ChannelBadge::none()));
  EXPECT_EQ(levels.lookups.count("g"), asked + 1);

  // Entries without a server, and channels known with neither position nor latest message, count for nothing.
  unread.arrived("lonely", 10, true);
  unread.reconcileServer("s5", {pull("h", std::nullopt, std::nullopt), pull("i", std::nullopt, 4)});
  ASSERT_TRUE(shows("s5", ChannelBadge::dot())) << "a latest message without a read position is unread";
  EXPECT_FALSE(badges.state().byServer.contains("s6"));

  // The secret channels the user reads count with their server.
  secretChannel("s6", "v1", 3, 1);
  ASSERT_TRUE(shows("s6", (ChannelBadge{ChannelBadgeKind::count, 1})));
  EXPECT_EQ(badges.state().mentionTotal(), 2 + 1);
}

TEST_F(ServerBadgesCubitTest, ABurstOfTriggersMakesOneMoreCount) {
  ServerBadgesCubit& badges = make();
  levels.holding = true;
  unread.reconcileServer("s1", {pull("a", 1, 3)});
  ASSERT_TRUE(waitUntil([&] { return levels.pending.size() == 1; }));
  const int begun = badges.countsBegun();
  for (int i = 0; i < 5; ++i) unread.arrived("a", 4 + i, false);
  levels.changed();
  EXPECT_EQ(badges.countsBegun(), begun) << "one count at a time";
  levels.holding = false;
  levels.pending[0]->answer.complete(network::NotificationLevelState{});
  ASSERT_TRUE(waitUntil([&] { return !badges.counting(); }));
  EXPECT_EQ(badges.countsBegun(), begun + 1) << "exactly one more for the whole burst";
  EXPECT_EQ(badges.state().of("s1"), ChannelBadge::dot());
}

// An answer asked before a level changed is not kept: the next count asks again.
TEST_F(ServerBadgesCubitTest, ALookupStraddlingALevelChangeIsNotCached) {
  ServerBadgesCubit& badges = make();
  levels.holding = true;
  unread.reconcileServer("s1", {pull("a", 1, 3)});
  ASSERT_TRUE(waitUntil([&] { return levels.pending.size() == 1; }));
  levels.changed();  // forgets every level while the lookup is out (and asks for a recount)
  network::NotificationLevelState never;
  never.level = network::NotificationLevel::never;
  levels.pending[0]->answer.complete(never);
  ASSERT_TRUE(waitUntil([&] { return levels.pending.size() == 2; })) << "the recount asks again";
  network::NotificationLevelState every;
  every.level = network::NotificationLevel::everyMessage;
  levels.pending[1]->answer.complete(every);
  ASSERT_TRUE(shows("s1", ChannelBadge::dot()));
  levels.holding = false;
  unread.arrived("a", 9, false);
  ASSERT_TRUE(waitUntil([&] { return !badges.counting(); }));
  ravok::test::sleepUntil([] { return false; }, 30);
  EXPECT_EQ(levels.lookups.size(), 2) << "the second answer, asked after the change, is kept";
}

// A count that fails (its store read) keeps the badges and lets the next trigger count again.
TEST_F(ServerBadgesCubitTest, AFailedCountNeverStopsLaterOnes) {
  ServerBadgesCubit& badges = make();
  unread.reconcileServer("s1", {pull("a", 1, 3, {2})});
  ASSERT_TRUE(shows("s1", (ChannelBadge{ChannelBadgeKind::count, 1})));
  const auto hide = [](storage::Connection& c) {
    c.executeScript(QStringLiteral("ALTER TABLE secret_channel_unread RENAME TO hidden_unread"));
  };
  ravok::test::await(database().run(hide));
  unread.reconcileServer("s1", {pull("a", 1, 3, {2, 3})});
  ASSERT_TRUE(waitUntil([&] { return !badges.counting(); }));
  EXPECT_EQ(badges.state().of("s1"), (ChannelBadge{ChannelBadgeKind::count, 1}))
      << "the failed count published nothing";
  const auto restore = [](storage::Connection& c) {
    c.executeScript(QStringLiteral("ALTER TABLE hidden_unread RENAME TO secret_channel_unread"));
  };
  ravok::test::await(database().run(restore));
  unread.markRead("a", 2);
  EXPECT_TRUE(shows("s1", (ChannelBadge{ChannelBadgeKind::count, 1}))) << "mention 3 is left";
  unread.markRead("a", 3);
  EXPECT_TRUE(shows("s1", ChannelBadge::none()));
}

}  // namespace
}  // namespace ravok::servers::test
