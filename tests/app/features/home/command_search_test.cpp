// The command index and search: what the index holds of each source, and the grouped results of
// the typed text, as tables of cases in English and Turkish.

#include <gtest/gtest.h>

#include "features/home/command_index.h"
#include "features/home/command_search.h"
#include "home_fakes.h"
#include "l10n/app_localizations.h"
#include "support/task_helpers.h"

namespace ravok::home {
namespace {

using namespace ravok::home::test;

// With withConversation the id doubles as the conversation id; without it conversationId stays
// unset, which is how a test makes a person who is only a server member.
CommandHit hit(CommandKind kind, const QString& id, const QString& title, std::optional<QDateTime> last = std::nullopt,
               bool withConversation = false) {
  CommandHit made;
  made.kind = kind;
  made.id = id;
  made.title = title;
  made.lastActivity = last;
  if (withConversation) made.conversationId = id;
  return made;
}

QStringList titles(const QList<CommandHit>& hits) {
  QStringList out;
  for (const CommandHit& one : hits) out << one.title;
  return out;
}

// "Group: title, title | Group: ..." for a compact comparison.
QString shown(const QList<CommandGroup>& groups) {
  // No groups give an empty string, the expected value when nothing matches. A group without hits
  // would still print its title and a colon, so the comparison also catches empty groups.
  QStringList parts;
  for (const CommandGroup& group : groups) parts << group.title + ": " + titles(group.hits).join(", ");
  return parts.join(" | ");
}

// GoogleTest builds a new fixture for each test, so English is installed again before each body,
// even after a test that switched to Turkish.
struct CommandSearchTest : ::testing::Test {
  l10n::Translations translations;
  CommandSearchTest() { translations.install("en"); }
};

TEST_F(CommandSearchTest, QueriesGroupFoldAndRankTitles) {
  CommandIndex index;
  // "Banana Ada" stands before "Ada" on purpose: for "ada" both match, and index order alone would
  // give the wrong answer.
  index.people = {hit(CommandKind::person, "c1", "Banana Ada", {}, true),
                  hit(CommandKind::person, "c2", "Ada", {}, true)};
  index.chats = {hit(CommandKind::chat, "g1", "Ada fans", {}, true)};
  // The first three titles differ only in how they write i, to tell folding apart from plain
  // lower-casing. "istanbul" and "İstanbul" both start with the folded text, so they keep their
  // index order.
  index.channels = {hit(CommandKind::channel, "ch1", "istanbul"), hit(CommandKind::channel, "ch2", "İstanbul"),
                    hit(CommandKind::channel, "ch3", "ısparta"), hit(CommandKind::channel, "ch4", "ada-news")};
  index.servers = {hit(CommandKind::server, "s1", "Adana")};
  struct Case {
    const char* typed;
    const char* expected;
  };
  const Case cases[] = {
      // Prefix before contains, whatever the index order; channels come before chats.
      {"ada", "People: Ada, Banana Ada | Channels: ada-news | Chats: Ada fans | Servers: Adana"},
      {"  ADA ", "People: Ada, Banana Ada | Channels: ada-news | Chats: Ada fans | Servers: Adana"},
      // The capital dotted I folds to i; a dotless ı in a title matches a typed i.
      {"İSTANBUL", "Channels: istanbul, İstanbul"},
      {"isparta", "Channels: ısparta | Start: Start a chat with isparta"},
      // Only titles are searched, never subtitles; nothing matching and not username-like: nothing.
      {"zzz zzz", ""},
      // A valid username matching only a channel still gets the start entry.
      {"ada-news", "Channels: ada-news"},
      {"istanbul", "Channels: istanbul, İstanbul | Start: Start a chat with istanbul"},
  };
  // One search answers all the cases in turn, so a result must not depend on the query before it.
  const CommandSearch search(index);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The literals hold letters outside ASCII, so both sides are decoded as UTF-8 before they are
    // searched or compared.
    EXPECT_EQ(shown(search.query(QString::fromUtf8(c.typed))), QString::fromUtf8(c.expected));
  }
}

// The bound in the name is four listed groups of 8 (people, channels, chats, servers) plus one
// start entry: 4 * 8 + 1 = 33. Two groups are filled here to show the cut.
TEST_F(CommandSearchTest, EveryGroupStopsAtEightSoAResultHoldsAtMostThirtyThree) {
  CommandIndex index;
  // Twelve matches each for channels and servers, so both groups have four more than they may
  // show.
  for (int i = 0; i < 12; ++i) {
    index.channels << hit(CommandKind::channel, QString("ch%1").arg(i), QString("room %1").arg(i));
    index.servers << hit(CommandKind::server, QString("s%1").arg(i), QString("room server %1").arg(i));
  }
  const QList<CommandGroup> groups = CommandSearch(index).query("room");
  // Fatal, because the at() calls below need three groups. The third is the start entry: "room"
  // has the form of a username and matches no person or chat, and matching channels and servers do
  // not suppress it.
  ASSERT_EQ(groups.size(), 3);
  EXPECT_EQ(groups.at(0).hits.size(), 8);
  EXPECT_EQ(groups.at(1).hits.size(), 8);
  EXPECT_EQ(groups.at(2).title, "Start");
}

TEST_F(CommandSearchTest, StartAChatOnlyForWholeUsernamesOrIdsWhenNoPersonOrChatMatches) {
  struct Case {
    const char* text;
    bool looks;
  };
  // The table pins the length at 2 to 32 characters. An id in UUID form has 36, so it passes by
  // its own form rather than as a username, in upper or lower case.
  const Case cases[] = {
      {"a", false},
      {"ab", true},
      {"Ada_Lovelace.1", true},
      {"abcdefghijklmnopqrstuvwxyz012345", true},    // 32
      {"abcdefghijklmnopqrstuvwxyz0123456", false},  // 33
      {"ada lovelace", false},
      {"şule", false},
      {"ada\n", false},  // "$" would let the line feed through
      {"ada\nbob", false},
      {"0F8FAD5B-D9CB-469F-A165-70867728950E", true},
      {"0f8fad5b-d9cb-469f-a165-70867728950e", true},
      {"0f8fad5b-d9cb-469f-a165-70867728950e\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CommandSearch::looksLikeUsername(QString::fromUtf8(c.text)), c.looks);
  }

  // The same word matches a person and a server here. The person alone is reason enough to leave
  // out the start entry, since a server match does not.
  CommandIndex index;
  index.people = {hit(CommandKind::person, "c1", "grace", {}, true)};
  index.servers = {hit(CommandKind::server, "s1", "grace hall")};
  const CommandSearch search(index);
  EXPECT_EQ(shown(search.query("grace")), "People: grace | Servers: grace hall") << "a person matches: no start";
  // Nothing in the index matches this text, so the start group is the only one and its single hit
  // can be read at position 0.
  const QList<CommandGroup> start = search.query("  Linus_T ");
  ASSERT_EQ(start.size(), 1);
  const CommandHit& entry = start.at(0).hits.at(0);
  EXPECT_EQ(entry.kind, CommandKind::startChat);
  EXPECT_EQ(entry.id, "Linus_T") << "trimmed, case kept";
  EXPECT_EQ(entry.subtitle, "New direct chat");

  // The search built under English is asked again after the switch, so its labels must be looked
  // up for each query and not kept from construction.
  translations.install("tr");
  const QList<CommandGroup> turkish = search.query("Linus_T");
  EXPECT_EQ(turkish.at(0).title, "Başlat");
  EXPECT_EQ(turkish.at(0).hits.at(0).title, "Linus_T ile sohbet başlat");
}

TEST_F(CommandSearchTest, NothingTypedListsRecentConversationsNewestFirst) {
  const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  CommandIndex index;
  // "member" has the latest time of all, t0 plus 9 days, but no conversation id. Sorting by time
  // alone would put it first. "never" is the reverse: a conversation without a time.
  index.people = {hit(CommandKind::person, "c1", "old", t0, true),
                  hit(CommandKind::person, "u1", "member", t0.addDays(9)),
                  hit(CommandKind::person, "c2", "never", std::nullopt, true)};
  index.chats = {hit(CommandKind::chat, "g1", "newest", t0.addDays(2), true),
                 hit(CommandKind::chat, "g2", "middle", t0.addDays(1), true)};
  // With these six there are ten conversations: three dated and seven undated. The limit of 8
  // therefore keeps the dated three and fills five places from the rest.
  for (int i = 0; i < 6; ++i) index.chats << hit(CommandKind::chat, QString("x%1").arg(i), "quiet", std::nullopt, true);
  // Input of spaces only counts as nothing typed.
  const QList<CommandGroup> recent = CommandSearch(index).query("   ");
  ASSERT_EQ(recent.size(), 1);
  EXPECT_EQ(recent.at(0).title, "Recent");
  const QStringList order = titles(recent.at(0).hits);
  EXPECT_EQ(order.size(), 8);
  // Only the dated three have a fixed order; how the undated ones sort among themselves is left
  // open.
  EXPECT_EQ(order.mid(0, 3), (QStringList{"newest", "middle", "old"})) << "members are never recent";
  EXPECT_FALSE(order.contains("member"));

  EXPECT_TRUE(CommandSearch(CommandIndex{}).query("").isEmpty()) << "no conversations: no group at all";
}

// --- the index ---

struct CommandIndexTest : CommandSearchTest {
  // The sources hold a plain pointer to this, so it lives in the fixture and outlasts each load.
  FakeIndexReads reads;

  // Waits for the coroutine to finish, so tests can read the index at once. The sources are taken
  // by value, which lets a test change a field of its own copy and load again.
  CommandIndex load(CommandIndexSources sources) { return ravok::test::await(loadCommandIndex(std::move(sources))); }
};

storage::CachedChannel cached(const QString& id, const QString& kind, const QString& name,
                              std::optional<QString> permissions = std::nullopt) {
  storage::CachedChannel channel;
  channel.id = id;
  channel.kind = kind;
  channel.name = name;
  channel.permissions = permissions;
  return channel;
}

network::ServerMember member(const QString& id, std::optional<QString> username) {
  network::ServerMember made;
  made.userId = id;
  made.username = username;
  return made;
}

TEST_F(CommandIndexTest, HoldsEachSourceOnceAndSkipsWhatItCannotOpen) {
  const QDateTime when = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  auto owned = server("s1", "Makers");
  owned.role = network::ServerRole::owner;
  // "stage" stands for a kind the index does not know, and "future kind" must be missing from the
  // result. "secret" below is a known kind and stays.
  reads.channels["s1"] = {cached("ch1", "text", "general", "manage_messages"), cached("ch2", "stage", "future kind"),
                          cached("ch3", "voice", "lounge")};
  reads.channels["s2"] = {cached("ch4", "secret", "plans")};
  // u-grace already has a direct chat, so her member row must add nothing. u-linus comes twice,
  // first without a username: the first row wins, so the title is the id and "again" never shows.
  reads.roster["s1"] = {member("u-grace", "grace"), member("u-linus", std::nullopt), member("u-linus", "again"),
                        member("u-ada", "ada")};
  CommandIndexSources sources;
  sources.conversations = {direct("c1", "Grace", "u-grace", 0, when), groupRow("g1", "Makers team", std::nullopt),
                           direct("c2", "Nobody", "")};
  sources.servers = {owned, server("s2", "Secrets")};
  sources.selectedServer = owned;
  sources.reads = &reads;
  const CommandIndex index = load(sources);

  // Direct chats come first, then the members of the selected server in roster order.
  EXPECT_EQ(titles(index.people), (QStringList{"Grace", "Nobody", "u-linus", "ada"}))
      << "the direct chat stands for grace; a member listed twice once; no username: the id";
  EXPECT_EQ(index.people.at(0).subtitle, "Direct chat");
  EXPECT_EQ(index.people.at(0).userId, "u-grace");
  EXPECT_EQ(index.people.at(0).lastActivity, when);
  EXPECT_FALSE(index.people.at(1).userId.has_value()) << "an empty participant marks nobody";
  EXPECT_EQ(index.people.at(2).subtitle, "Makers");
  EXPECT_EQ(index.people.at(2).server, owned);
  EXPECT_FALSE(index.people.at(2).conversationId.has_value());

  ASSERT_EQ(index.chats.size(), 1);
  EXPECT_EQ(index.chats.at(0).subtitle, "0 members") << "a missing count counts as 0";
  EXPECT_EQ(index.chats.at(0).conversationId, "g1");

  EXPECT_EQ(titles(index.channels), (QStringList{"general", "lounge", "plans"})) << "an unknown kind is left out";
  // The channel's arguments carry the role of the server they came from, here the owner role set
  // above.
  const navigation::ChannelRouteArgs& general = *index.channels.at(0).channel;
  EXPECT_EQ(general.role, network::ServerRole::owner);
  EXPECT_TRUE(general.mayManageMessages());
  EXPECT_EQ(index.channels.at(1).channel->kind, ChannelKind::voice);
  EXPECT_EQ(index.channels.at(2).subtitle, "Secrets");
  EXPECT_EQ(titles(index.servers), (QStringList{"Makers", "Secrets"}));
}

TEST_F(CommandIndexTest, FailingReadsAndMissingSelectionLeaveTheRestStanding) {
  CommandIndexSources sources;
  sources.conversations = {direct("c1", "Grace", "u-grace")};
  sources.servers = {server("s1", "Broken"), server("s2", "Fine")};
  reads.channels["s2"] = {cached("ch1", "text", "general")};
  // Reads for s1 throw, both channels and members, while s2 goes on answering.
  reads.failing = {"s1"};
  sources.reads = &reads;
  CommandIndex index = load(sources);
  // Both servers are asked in list order: the failure for s1 does not stop the read for s2.
  EXPECT_EQ(reads.asked, (QStringList{"channels s1", "channels s2"})) << "no member request without a selection";
  EXPECT_EQ(titles(index.servers), (QStringList{"Broken", "Fine"}));
  EXPECT_EQ(titles(index.channels), QStringList{"general"});

  sources.selectedServer = server("s1", "Broken");
  index = load(sources);
  // The record still holds the requests of the first load, so this looks for one entry instead of
  // comparing the whole list.
  EXPECT_TRUE(reads.asked.contains("members s1"));
  EXPECT_EQ(titles(index.people), QStringList{"Grace"}) << "the failed listing adds nobody, drops nothing";
  EXPECT_EQ(index.servers.size(), 2);

  // Without a reader nothing can be fetched, so the index is built from the given conversations
  // and servers alone.
  sources.reads = nullptr;
  index = load(sources);
  EXPECT_EQ(titles(index.servers), (QStringList{"Broken", "Fine"}));
  EXPECT_TRUE(index.channels.isEmpty());
}

}  // namespace
}  // namespace ravok::home
