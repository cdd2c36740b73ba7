// Scopes from the local store, the conversation-shaped values of events, and the service's clock.

#include <gtest/gtest.h>
#include <QJsonValue>

#include "core/sync/message_scope.h"
#include "core/sync/server_clock_align.h"
#include "support/database_fixture.h"

namespace ravok::sync {
namespace {

using ravok::test::await;
using storage::test::DatabaseTest;
using Kind = MessageScopeKind;

// Seeds a store in which the four g- rows each have a member list that cannot be used, in a
// different way, and the id "both" exists as a conversation and as a secret channel.
class ScopeTest : public DatabaseTest {
 protected:
  void SetUp() override {
    runSql(database(), R"sql(
      INSERT INTO conversations (id, participant_id, conv_type, member_ids_json) VALUES
        ('d1', 'peer', 'direct', NULL),
        ('g1', 'a', 'group', '["a","b","peer"]'),
        ('g-absent', 'a', 'group', NULL),
        ('g-empty', 'a', 'group', ''),
        ('g-broken', 'a', 'group', '["a",'),
        ('g-object', 'a', 'group', '{"a":1}'),
        ('odd', 'peer', 'channel', '["x"]'),
        ('g2', 'peer', 'group', '["Peer","peer"]'),
        ('both', 'x', 'direct', NULL);
      INSERT INTO server_channels (id, server_id, kind, name, position, readers) VALUES
        ('s1', 'srv', 'secret', 'plans', 0, 'me,peer'),
        ('s-empty', 'srv', 'secret', 'quiet', 1, ''),
        ('s-null', 'srv', 'secret', 'quiet', 2, NULL),
        ('t1', 'srv', 'text', 'general', 3, 'peer'),
        ('both', 'srv', 'secret', 'twin', 4, 'peer');
    )sql");
  }
  static void runSql(storage::AppDatabase& db, const QString& sql) {
    // The script is copied into the closure because it runs as a database job. Awaiting that job
    // means the rows are in place before the test body begins.
    auto body = [sql](storage::Connection& c) { c.executeScript(sql); };
    await(db.run(std::move(body)));
  }
};

TEST_F(ScopeTest, ResolvesConversationsBeforeSecretChannelsAndReadsMemberListsLeniently) {
  struct Case {
    const char* id;
    std::optional<MessageScope> scope;
  };
  // An absent, empty, broken or non-array member list still resolves to a group, just without
  // members, so a caller can tell it from an id that is not found. The "odd" row ignores its
  // stored list and uses its participant, as a direct conversation does. Readers of a secret
  // channel are split at the commas.
  const Case cases[] = {
      {"d1", MessageScope{Kind::direct, "d1", {"peer"}}},
      {"g1", MessageScope{Kind::group, "g1", {"a", "b", "peer"}}},
      {"g-absent", MessageScope{Kind::group, "g-absent", {}}},
      {"g-empty", MessageScope{Kind::group, "g-empty", {}}},
      {"g-broken", MessageScope{Kind::group, "g-broken", {}}},
      {"g-object", MessageScope{Kind::group, "g-object", {}}},
      {"odd", MessageScope{Kind::direct, "odd", {"peer"}}},  // an unknown type is direct
      {"both", MessageScope{Kind::direct, "both", {"x"}}},   // the conversation wins
      {"s1", MessageScope{Kind::secret, "s1", {"me", "peer"}}},
      {"s-empty", MessageScope{Kind::secret, "s-empty", {}}},
      {"s-null", MessageScope{Kind::secret, "s-null", {}}},
      {"t1", std::nullopt},  // not a secret channel
      {"nothing", std::nullopt},
  };
  MessageScopeResolver resolver(database());
  for (const Case& c : cases) EXPECT_EQ(await(resolver.resolve(c.id)), c.scope) << c.id;
}

TEST_F(ScopeTest, ScopesSharedWithAUserListConversationsInStoreOrderThenChannels) {
  MessageScopeResolver resolver(database());
  // t1 also has the peer as a reader but is a text channel, so it is left out.
  const QList<MessageScope> shared = await(resolver.scopesSharedWith("peer"));
  QStringList ids;
  for (const MessageScope& scope : shared) ids << scope.scopeId;
  // The direct peer, two groups and an unknown type read as direct; "Peer" is someone else; then
  // the secret channels that name the peer as reader.
  EXPECT_EQ(ids, (QStringList{"d1", "g1", "odd", "g2", "s1", "both"}));
  // The id "both" is the channel here, while resolve() gives the conversation for it. The
  // conversation's participant is x, so it is not shared with the peer and does not hide the
  // channel.
  EXPECT_EQ(shared.last().kind, Kind::secret);
  EXPECT_TRUE(await(resolver.scopesSharedWith("nobody")).isEmpty());
}

TEST(ConversationValues, SnapshotsIdentityUpsertsAndWireTimes) {
  storage::Conversation group;
  group.convType = "group";
  group.memberIdsJson = QStringLiteral(R"(["a","b"])");
  EXPECT_EQ(ConversationSnapshot::of(group), (ConversationSnapshot{"group", {"a", "b"}}));
  EXPECT_TRUE(ConversationSnapshot::of(group).isGroup());
  // The copy keeps the group's member list, so the empty list expected below shows that a direct
  // conversation's list is ignored even when it is stored.
  storage::Conversation direct = group;
  direct.convType = "direct";
  EXPECT_EQ(ConversationSnapshot::of(direct), (ConversationSnapshot{"direct", {}}));

  // Names are trimmed and a blank one becomes absent, but the id is kept as given, spaces
  // included. With both names absent there is nothing to store and no upsert is made.
  EXPECT_EQ(identityUpsertFrom("u", QStringLiteral("   "), QStringLiteral("  Ada  ")),
            (UserIdentityUpsert{"u", std::nullopt, QStringLiteral("Ada")}));
  EXPECT_EQ(identityUpsertFrom(" u ", QStringLiteral(" ada ")), (UserIdentityUpsert{" u ", QStringLiteral("ada"), {}}));
  EXPECT_EQ(identityUpsertFrom("u", QStringLiteral(" "), QStringLiteral("\t")), std::nullopt);
  EXPECT_EQ(identityUpsertFrom("u", std::nullopt, std::nullopt), std::nullopt);

  const auto utc = parseWireTime(QStringLiteral("2024-03-05T10:20:30.250Z"));
  ASSERT_TRUE(utc);
  EXPECT_EQ(utc->toMSecsSinceEpoch(),
            QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30, 250), Qt::UTC).toMSecsSinceEpoch());
  const auto offset = parseWireTime(QStringLiteral("2024-03-05T12:20:30+02:00"));
  ASSERT_TRUE(offset);
  EXPECT_EQ(offset->offsetFromUtc(), 7200);  // as parsed, not moved to UTC
  // 12:20:30 at +02:00 is the same instant as 10:20:30 UTC; keeping the offset changes how the
  // time is shown, not the moment.
  EXPECT_EQ(offset->toMSecsSinceEpoch(), QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30), Qt::UTC).toMSecsSinceEpoch());
  // The number is a real moment in milliseconds, yet it is refused because a wire time has to be
  // text. A date in year 1 parses as a date but counts as no time given.
  for (const QJsonValue& absent :
       {QJsonValue(QStringLiteral("0001-01-01T00:00:00Z")), QJsonValue(QString()), QJsonValue(1709634030000.0),
        QJsonValue(QStringLiteral("next tuesday")), QJsonValue(QJsonValue::Null)}) {
    EXPECT_EQ(parseWireTime(absent), std::nullopt) << absent.toVariant().toString().toStdString();
  }
}

TEST(ServerClockAlign, ANewSampleWeighsAQuarterRoundedDown) {
  ravok::test::FakeClock clock(1'700'000'000'000);
  ServerClockAlign align(clock);
  EXPECT_EQ(align.estimatedServerNow().toMSecsSinceEpoch(), clock.nowMs());
  EXPECT_EQ(align.estimatedServerNow().timeSpec(), Qt::LocalTime);
  const qint64 samples[] = {500, 900, -101};
  const qint64 offsets[] = {500, 600, 424};
  // The first sample is taken whole: 500. The second moves the offset by (900 - 500) / 4 = 100, to
  // 600. The third gives (-101 - 600) / 4 = -175.25, rounded down to -176, so 424.
  for (int i = 0; i < 3; ++i) {
    align.noteServerTime(clock.nowMs() + samples[i]);
    EXPECT_EQ(align.offsetMs(), offsets[i]) << i;
  }
  EXPECT_EQ(align.estimatedServerNow().toMSecsSinceEpoch(), clock.nowMs() + 424);

  // A first sample of zero must count as a sample. If an offset of 0 were read as "none yet", the
  // second sample would be taken whole and give -3 instead of -1.
  ServerClockAlign zero(clock);
  zero.noteServerTime(clock.nowMs());
  zero.noteServerTime(clock.nowMs() - 3);
  EXPECT_EQ(zero.offsetMs(), -1);  // floor(-3 / 4), not toward zero
}

}  // namespace
}  // namespace ravok::sync
