// The community unread store, one table per change: each case starts from a few entries, makes one
// change, and checks every entry afterwards together with the ids published on `changes`.

#include <gtest/gtest.h>

#include <functional>

#include "core/sync/community_unread_store.h"

namespace ravok::sync {
namespace {

using Entries = QHash<QString, CommunityChannelUnread>;
using Mentions = QSet<qint64>;
constexpr std::nullopt_t none = std::nullopt;

CommunityChannelUnread entry(std::optional<QString> server, std::optional<qint64> lastRead,
                             std::optional<qint64> latest, Mentions mentions = {}) {
  return CommunityChannelUnread{std::move(server), lastRead, latest, std::move(mentions)};
}

CommunityChannelPull pull(const QString& channel, std::optional<qint64> lastRead, std::optional<qint64> latest,
                          std::optional<Mentions> mentions, qint64 covered, qint64 scanned) {
  return CommunityChannelPull{channel, lastRead, latest, std::move(mentions), covered, scanned};
}

struct Case {
  const char* name;
  Entries before;
  std::function<void(CommunityUnreadStore&)> change;
  Entries after;
  QSet<QString> published;  // empty: nothing published
};

// Reconciles and then takes the changes out of the store's entries, so that each case is seeded
// through the store's own changes.
void seed(CommunityUnreadStore& store, const Entries& entries) {
  for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
    const CommunityChannelUnread& e = it.value();
    if (e.serverId) {
      store.reconcileServer(*e.serverId, [&] {
        QList<CommunityChannelPull> pulls;
        for (auto other = entries.cbegin(); other != entries.cend(); ++other) {
          if (other->serverId != e.serverId) continue;
          pulls << pull(other.key(), other->lastRead, other->latest, other->mentionIds, 0, 0);
        }
        return pulls;
      }());
    } else {
      if (e.latest) store.arrived(it.key(), *e.latest, false);
      for (const qint64 id : e.mentionIds) store.arrived(it.key(), id, true);
      if (e.lastRead) store.markRead(it.key(), *e.lastRead);
    }
  }
}

void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    CommunityUnreadStore store;
    seed(store, c.before);
    ASSERT_EQ(store.channels(), c.before) << c.name << ": the seed";
    QList<QSet<QString>> published;
    Subscription listening = store.changes().listen([&](const QSet<QString>& ids) { published << ids; });
    c.change(store);
    EXPECT_EQ(store.channels(), c.after) << c.name;
    if (c.published.isEmpty()) {
      EXPECT_TRUE(published.isEmpty()) << c.name;
    } else {
      EXPECT_EQ(published, QList<QSet<QString>>{c.published}) << c.name;
    }
  }
}

TEST(CommunityUnreadStore, MarkRead) {
  runCases({
      {"an unseen channel gets the position",
       {},
       [](auto& s) { s.markRead("c", 5); },
       {{"c", entry(none, 5, none)}},
       {"c"}},
      {"mentions up to the position go, later ones stay",
       {{"c", entry("s", 2, 9, {3, 5, 8})}},
       [](auto& s) { s.markRead("c", 5); },
       {{"c", entry("s", 5, 9, {8})}},
       {"c"}},
      {"a lower id keeps the higher position",
       {{"c", entry("s", 7, 9, {8})}},
       [](auto& s) { s.markRead("c", 4); },
       {{"c", entry("s", 7, 9, {8})}},
       {}},
      {"reading past the latest keeps the latest",
       {{"c", entry("s", none, 9, {9})}},
       [](auto& s) { s.markRead("c", 12); },
       {{"c", entry("s", 12, 9)}},
       {"c"}},
  });
}

TEST(CommunityUnreadStore, Arrived) {
  runCases({
      {"an unseen channel is made without server",
       {},
       [](auto& s) { s.arrived("c", 4, true); },
       {{"c", entry(none, none, 4, {4})}},
       {"c"}},
      {"a later message raises the latest",
       {{"c", entry("s", 3, 5)}},
       [](auto& s) { s.arrived("c", 8, false); },
       {{"c", entry("s", 3, 8)}},
       {"c"}},
      {"a late earlier mention keeps the latest and counts",
       {{"c", entry("s", 3, 8)}},
       [](auto& s) { s.arrived("c", 6, true); },
       {{"c", entry("s", 3, 8, {6})}},
       {"c"}},
      {"at the read position nothing changes",
       {{"c", entry("s", 6, 6)}},
       [](auto& s) { s.arrived("c", 6, true); },
       {{"c", entry("s", 6, 6)}},
       {}},
      {"below the read position nothing changes",
       {{"c", entry("s", 6, 6)}},
       [](auto& s) { s.arrived("c", 2, true); },
       {{"c", entry("s", 6, 6)}},
       {}},
      {"the same message twice publishes once",
       {{"c", entry("s", 3, 8, {8})}},
       [](auto& s) { s.arrived("c", 8, true); },
       {{"c", entry("s", 3, 8, {8})}},
       {}},
  });
}

TEST(CommunityUnreadStore, Deleted) {
  runCases({
      {"a deleted mention goes, the latest stays",
       {{"c", entry("s", 1, 8, {4, 8})}},
       [](auto& s) { s.deleted("c", 8); },
       {{"c", entry("s", 1, 8, {4})}},
       {"c"}},
      {"a message that mentioned nobody changes nothing",
       {{"c", entry("s", 1, 8, {4})}},
       [](auto& s) { s.deleted("c", 7); },
       {{"c", entry("s", 1, 8, {4})}},
       {}},
      {"an unseen channel stays unseen", {}, [](auto& s) { s.deleted("c", 7); }, {}, {}},
  });
}

TEST(CommunityUnreadStore, RetainServers) {
  runCases({
      {"channels of other servers go, those without a server stay",
       {{"a1", entry("a", 1, 2)}, {"b1", entry("b", 1, 2)}, {"b2", entry("b", none, 3, {3})}, {"x", entry(none, 1, 4)}},
       [](auto& s) { s.retainServers({"a"}); },
       {{"a1", entry("a", 1, 2)}, {"x", entry(none, 1, 4)}},
       {"b1", "b2"}},
      {"keeping every server publishes nothing",
       {{"a1", entry("a", 1, 2)}},
       [](auto& s) {
         s.retainServers({"a", "b"});
       },
       {{"a1", entry("a", 1, 2)}},
       {}},
  });
}

TEST(CommunityUnreadStore, ReconcileServer) {
  runCases({
      {"a new channel takes the pull",
       {},
       [](auto& s) {
         s.reconcileServer("s", {pull("c", 2, 9, Mentions{5, 9}, 9, 9)});
       },
       {{"c", entry("s", 2, 9, {5, 9})}},
       {"c"}},
      {"a channel known from arrivals joins its server",
       {{"c", entry(none, none, 4, {4})}},
       [](auto& s) { s.reconcileServer("s", {pull("c", none, 4, Mentions{4}, 4, 4)}); },
       {{"c", entry("s", none, 4, {4})}},
       {"c"}},
      {"the higher read position wins and drops mentions up to it",
       {{"c", entry("s", 6, 9, {7, 9})}},
       [](auto& s) {
         s.reconcileServer("s", {pull("c", 3, 9, Mentions{4, 7}, 9, 9)});
       },
       {{"c", entry("s", 6, 9, {7})}},
       {"c"}},
      {"a pull covering the known latest sets it, even lower",
       {{"c", entry("s", 1, 9)}},
       [](auto& s) { s.reconcileServer("s", {pull("c", 1, 7, Mentions{}, 9, 9)}); },
       {{"c", entry("s", 1, 7)}},
       {"c"}},
      {"a pull short of the known latest keeps the later arrival",
       {{"c", entry("s", 1, 12, {12})}},
       [](auto& s) { s.reconcileServer("s", {pull("c", 1, 9, Mentions{4}, 9, 9)}); },
       {{"c", entry("s", 1, 12, {4, 12})}},
       {"c"}},
      {"a mention within the scanned range is replaced by the pull's finding",
       {{"c", entry("s", 1, 9, {5})}},
       [](auto& s) { s.reconcileServer("s", {pull("c", 1, 9, Mentions{}, 9, 9)}); },
       {{"c", entry("s", 1, 9)}},
       {"c"}},
      {"mentions above the scanned range survive",
       {{"c", entry("s", 1, 300, {50, 250})}},
       [](auto& s) { s.reconcileServer("s", {pull("c", 1, 300, Mentions{60}, 300, 200)}); },
       {{"c", entry("s", 1, 300, {60, 250})}},
       {"c"}},
      {"unknown mentions keep every earlier one",
       {{"c", entry("s", 1, 9, {3, 8})}},
       [](auto& s) { s.reconcileServer("s", {pull("c", 1, 9, none, 9, 9)}); },
       {{"c", entry("s", 1, 9, {3, 8})}},
       {}},
      {"channels of the server the pull did not list go, others stay",
       {{"a", entry("s", 1, 2)}, {"b", entry("s", 1, 3)}, {"o", entry("t", 1, 3)}, {"x", entry(none, 1, 5)}},
       [](auto& s) { s.reconcileServer("s", {pull("a", 1, 2, Mentions{}, 2, 2)}); },
       {{"a", entry("s", 1, 2)}, {"o", entry("t", 1, 3)}, {"x", entry(none, 1, 5)}},
       {"b"}},
      {"an unchanged pull publishes nothing",
       {{"c", entry("s", 1, 9, {9})}},
       [](auto& s) { s.reconcileServer("s", {pull("c", 1, 9, Mentions{9}, 9, 9)}); },
       {{"c", entry("s", 1, 9, {9})}},
       {}},
  });
}

TEST(CommunityUnreadStore, ReconcileAnnouncesTheServerBeforeItsChanges) {
  CommunityUnreadStore store;
  QStringList heard;
  Subscription servers = store.reconciledServers().listen([&](const QString& s) { heard << "server " + s; });
  Subscription changes = store.changes().listen([&](const QSet<QString>& ids) {
    for (const QString& id : ids) heard << "channel " + id;
  });
  store.reconcileServer("s", {pull("c", none, 3, Mentions{}, 3, 3)});
  store.reconcileServer("s", {pull("c", none, 3, Mentions{}, 3, 3)});
  EXPECT_EQ(heard, (QStringList{"server s", "channel c", "server s"}));
}

TEST(CommunityUnreadStore, ClearPublishesEveryChannelAtOnce) {
  CommunityUnreadStore store;
  store.arrived("a", 1, false);
  store.markRead("b", 1);
  QList<QSet<QString>> published;
  Subscription listening = store.changes().listen([&](const QSet<QString>& ids) { published << ids; });
  store.clear();
  store.clear();
  EXPECT_TRUE(store.channels().isEmpty());
  EXPECT_EQ(published, (QList<QSet<QString>>{{"a", "b"}}));
}

TEST(CommunityUnreadStore, EqualityAndHashIgnoreTheOrderOfMentions) {
  const CommunityChannelUnread a = entry("s", 1, 9, {3, 5, 9});
  Mentions other;
  for (const qint64 id : {9, 3, 5}) other.insert(id);
  const CommunityChannelUnread b = entry("s", 1, 9, other);
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  EXPECT_NE(a, entry("s", 1, 9, {3, 5}));
  EXPECT_NE(entry(none, 1, 9), entry("", 1, 9));
  EXPECT_TRUE(entry("s", none, 2).isUnread());
  EXPECT_TRUE(entry("s", 1, 2).isUnread());
  EXPECT_FALSE(entry("s", 2, 2).isUnread());
  EXPECT_FALSE(entry("s", 2, none).isUnread());
  EXPECT_EQ(a.mentionCount(), 3);
}

}  // namespace
}  // namespace ravok::sync
