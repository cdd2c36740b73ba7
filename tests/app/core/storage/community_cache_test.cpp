/*
 * Covers the local copy of servers, channels and roles, and the secret channel data kept beside
 * it. The replace functions take a complete list, drop what is missing from it and, for servers
 * and channels, return the ids of the channels that went. Later cases build on such copies to test
 * moderation, forwarding targets, the name watch, unread counts, reader lists and the clearing of
 * one channel. Jobs go through on, while sql and scalar reach the tables directly where a query
 * function would hide a stored value.
 */
#include <gtest/gtest.h>

#include "core/storage/community_cache.h"
#include "query_fixture.h"

using namespace ravok::storage;
using namespace ravok::storage::test;
using ravok::test::waitUntil;

namespace {

CachedServer server(const QString& id, qint64 createdMs) {
  return CachedServer{id, "member", QDateTime::fromMSecsSinceEpoch(createdMs), "Server " + id, std::nullopt};
}

// The number stored beside the readers is 1 whenever a list is given, even one with two names, and
// null without a list. Do not read it as the length of the list.
CachedChannel channel(const QString& id, const QString& kind, qint64 position, std::optional<bool> isReader = {},
                      std::optional<QString> readers = {}, std::optional<QString> moderators = {}) {
  return CachedChannel{
      id,       kind,      position, "#" + id, QString("send_messages"), readers, readers ? 1 : std::optional<qint64>(),
      isReader, moderators};
}

CachedRole role(const QString& id, qint64 position) {
  return CachedRole{id, "role " + id, std::nullopt, position, "", false, true, false};
}

}  // namespace

TEST_F(QueryTest, ReplaceServersDropsTheChannelsAndRolesOfServersThatLeft) {
  on([](Connection& c) {
    replaceServers(c, {server("s1", 2000), server("s2", 1000), server("roles-only", 3000)});
    replaceChannels(c, "s1", {channel("a", "text", 1), channel("b", "voice", 0)});
    replaceChannels(c, "s2", {channel("c", "text", 0)});
    replaceRoles(c, "roles-only", {role("r", 1)});
  });
  // s2 was sent second but has the lowest creation time, 1000, so it is read back first.
  EXPECT_EQ(on([](Connection& c) { return cachedServers(c); }).front(), server("s2", 1000));
  // Sending the same servers again drops no channel, so the returned set is empty.
  EXPECT_TRUE(on([](Connection& c) {
                return replaceServers(c, {server("s1", 2000), server("s2", 1000), server("roles-only", 3000)});
              }).isEmpty());
  EXPECT_EQ(on([](Connection& c) { return replaceServers(c, {server("s2", 1000)}); }), (QSet<QString>{"a", "b"}));
  // This server had roles but no channels, so cleaning up roles must not depend on finding
  // channels first.
  EXPECT_TRUE(on([](Connection& c) { return cachedRoles(c, "roles-only"); }).empty());
  EXPECT_EQ(on([](Connection& c) { return serversWithCachedChannels(c); }), QSet<QString>{"s2"});
  // An empty list is a valid full list: it removes the remaining server and its channel.
  EXPECT_EQ(on([](Connection& c) { return replaceServers(c, {}); }), QSet<QString>{"c"});
  EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM servers"), 0);
}

TEST_F(QueryTest, ChannelsAndRolesReadBackAsCached) {
  const auto secret = channel("x", "secret", 2, true, QString("u1,u2"), QString("u1"));
  EXPECT_TRUE(on([=](Connection& c) { return replaceChannels(c, "s", {channel("a", "text", 1), secret}); }).isEmpty());
  EXPECT_EQ(on([](Connection& c) { return cachedChannels(c, "s"); }),
            (std::vector<CachedChannel>{channel("a", "text", 1), secret}));
  EXPECT_EQ(on([](Connection& c) { return replaceChannels(c, "s", {channel("a", "text", 1)}); }), QSet<QString>{"x"});
  EXPECT_EQ(on([](Connection& c) { return replaceChannels(c, "s", {}); }), QSet<QString>{"a"});

  on([](Connection& c) { replaceRoles(c, "s", {role("low", 1), role("high", 9)}); });
  // Roles come back with the highest position first, the reverse of the order they were sent in.
  EXPECT_EQ(on([](Connection& c) { return cachedRoles(c, "s"); }),
            (std::vector<CachedRole>{role("high", 9), role("low", 1)}));

  // A failing replace keeps the previous copy.
  EXPECT_ANY_THROW(on([](Connection& c) { replaceRoles(c, "s", {role("dup", 1), role("dup", 2)}); }));
  EXPECT_EQ(on([](Connection& c) { return cachedRoles(c, "s"); }).size(), 2u);
}

TEST_F(QueryTest, ModerationAndForwardDestinations) {
  on([](Connection& c) {
    replaceServers(c, {server("s", 1)});
    replaceChannels(c, "s",
                    {channel("text", "text", 0), channel("voice", "voice", 1),
                     channel("read", "secret", 2, true, QString("u1,mod"), QString("mod,gone")),
                     channel("unread", "secret", 3, false, QString("u1")), channel("nolist", "secret", 4)});
    // No server row exists for this one, so its channel can be neither a forwarding target nor
    // given a place.
    replaceChannels(c, "orphan", {channel("lost", "text", 0)});
  });
  // The id read belongs to a direct conversation and to a secret channel alike. The conversation
  // decides: mod is not a moderator there, although the channel lists mod as both reader and
  // moderator.
  sql("INSERT INTO conversations (id, participant_id, conv_type, group_admin_id) VALUES "
      "('g', '', 'group', 'admin'), ('read', 'p', 'direct', 'mod')");
  struct Case {
    const char* id;
    const char* user;
    bool expected;
  };
  for (const Case& k : {Case{"g", "admin", true}, Case{"g", "mod", false}, Case{"read", "mod", false},
                        Case{"unread", "u1", false}, Case{"nolist", "mod", false}}) {
    EXPECT_EQ(on([k](Connection& c) { return moderates(c, k.id, k.user); }), k.expected) << k.id << " " << k.user;
  }
  // A secret channel of its own id: the moderator must also be a reader, and the id not blank.
  on([](Connection& c) {
    // gone is listed as a moderator but is missing from the readers, which must not be enough.
    replaceChannels(c, "s2", {channel("sc", "secret", 0, true, QString("mod"), QString("mod,gone"))});
  });
  EXPECT_TRUE(on([](Connection& c) { return moderates(c, "sc", "mod"); }));
  EXPECT_FALSE(on([](Connection& c) { return moderates(c, "sc", "gone"); }));
  EXPECT_FALSE(on([](Connection& c) { return moderates(c, "sc", ""); }));

  QStringList ids;
  for (const auto& d : on([](Connection& c) { return forwardChannelDestinations(c); })) ids << d.channelId;
  // voice has the wrong kind, unread and nolist are not marked as readable, and lost has no
  // server, which leaves two of the six channels.
  EXPECT_EQ(ids, (QStringList{"text", "read"}));
  EXPECT_EQ(on([](Connection& c) { return channelPlace(c, "read"); }),
            (ChannelPlace{QString("#read"), QString("Server s")}));
  EXPECT_EQ(on([](Connection& c) { return channelPlace(c, "lost"); }), std::nullopt);
}

TEST_F(QueryTest, ChannelNameStreamEmitsOnlyRealChanges) {
  QStringList names;
  auto handle = watchCachedChannelName(db(), "a", [&](const QString& n) { names << n; });
  // The watched channel does not exist yet, and its absence must not produce a name.
  on([](Connection& c) { replaceChannels(c, "s", {channel("b", "text", 0)}); });
  on([](Connection& c) { replaceChannels(c, "s", {channel("a", "text", 0)}); });
  ASSERT_TRUE(waitUntil([&] { return names.size() == 1; }));
  // Only the position changes here. The query may run again, but the name is the same and is not
  // passed on.
  on([](Connection& c) { replaceChannels(c, "s", {channel("a", "text", 5)}); });
  auto renamed = channel("a", "text", 5);
  renamed.name = "#renamed";
  on([=](Connection& c) { replaceChannels(c, "s", {renamed}); });
  ASSERT_TRUE(waitUntil([&] { return names.size() == 2; }));
  EXPECT_EQ(names, (QStringList{"#a", "#renamed"}));
}

TEST_F(QueryTest, SecretChannelCountsMoveIndependently) {
  int events = 0;
  QObject context;
  watchSecretChannelUnread(db(), &context, [&] { ++events; });
  on([](Connection& c) {
    // A bump raises the second count, and with true the first one as well: three bumps with a
    // single true give {1, 3}.
    bumpSecretChannelUnread(c, "x", false);
    bumpSecretChannelUnread(c, "x", true);
    bumpSecretChannelUnread(c, "x", false);
  });
  EXPECT_EQ(on([](Connection& c) { return secretChannelUnread(c, "x"); }), (SecretChannelCounts{1, 3}));
  EXPECT_GE(events, 1);
  on([](Connection& c) {
    bumpSecretChannelUnread(c, "y", false);
    bumpSecretChannelUnread(c, "y", false);
    // y stands at {0, 2}. The first count is already 0 and stays there instead of going negative,
    // while the second drops to 1.
    uncountSecretChannelMessage(c, "y", true);
    bumpSecretChannelUnread(c, "z", true);
    // With false only the second count goes down, so z moves from {1, 1} to {1, 0} and keeps its
    // row.
    uncountSecretChannelMessage(c, "z", false);
    bumpSecretChannelUnread(c, "w", false);
    // Both counts reach 0, and the row is removed rather than kept with zeros.
    uncountSecretChannelMessage(c, "w", false);
    // Uncounting a channel that has no row must not create one.
    uncountSecretChannelMessage(c, "never", true);
  });
  EXPECT_EQ(on([](Connection& c) { return secretChannelUnread(c, "y"); }), (SecretChannelCounts{0, 1}));
  EXPECT_EQ(on([](Connection& c) { return secretChannelUnread(c, "z"); }), (SecretChannelCounts{1, 0}));
  EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM secret_channel_unread WHERE channel_id IN ('w', 'never')"), 0);

  on([](Connection& c) {
    replaceChannels(c, "s", {channel("x", "secret", 0, true, QString("me")), channel("y", "secret", 1, false)});
  });
  const auto byServer = on([](Connection& c) { return secretChannelUnreadByServer(c); });
  // y is left out because its channel is marked as not readable, and z because it has no channel
  // row to give it a server.
  EXPECT_EQ(byServer, (std::vector<SecretCountsByServer>{{"x", {1, 3}, "s"}}));
  const int before = events;
  on([](Connection& c) { clearSecretChannelUnread(c, "x"); });
  EXPECT_EQ(on([](Connection& c) { return secretChannelUnread(c, "x"); }), SecretChannelCounts{});
  EXPECT_EQ(events, before + 1);
}

TEST_F(QueryTest, ReaderListsReadAndWrite) {
  on([](Connection& c) {
    replaceChannels(
        c, "s",
        {channel("x", "secret", 0, true, QString("a,b")), channel("t", "text", 1), channel("bare", "secret", 2)});
  });
  // A secret channel without a stored list reads as empty with number 0, whereas a text or unknown
  // channel reads as null. Callers can thus tell no readers from not a secret channel.
  EXPECT_EQ(on([](Connection& c) { return cachedSecretChannelList(c, "bare"); }), (SecretReaderList{{}, 0}));
  EXPECT_EQ(on([](Connection& c) { return cachedSecretChannelReaders(c, "bare"); }), QStringList{});
  EXPECT_EQ(on([](Connection& c) { return cachedSecretChannelReaders(c, "t"); }), std::nullopt);
  EXPECT_EQ(on([](Connection& c) { return cachedSecretChannelReaders(c, "unknown"); }), std::nullopt);
  // An empty list replaces a,b instead of being taken as no change.
  on([](Connection& c) { updateSecretChannelReaders(c, "x", {}, 7); });
  EXPECT_EQ(on([](Connection& c) { return cachedSecretChannelList(c, "x"); }), (SecretReaderList{{}, 7}));
  EXPECT_EQ(scalar(db(), "SELECT is_reader FROM server_channels WHERE id = 'x'"), 1) << "no flag keeps it";
  on([](Connection& c) { updateSecretChannelReaders(c, "x", {"a", "c"}, 8, false); });
  EXPECT_EQ(scalar(db(), "SELECT is_reader FROM server_channels WHERE id = 'x'"), 0);
  const auto all = on([](Connection& c) { return cachedSecretChannels(c); });
  // x and bare; the text channel is not counted.
  ASSERT_EQ(all.size(), 2u);
  // The update applies to secret channels alone, so the text channel keeps its null readers.
  on([](Connection& c) { updateSecretChannelReaders(c, "t", {"a"}, 1, true); });
  EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM server_channels WHERE id = 't' AND readers IS NULL"), 1);
}

TEST_F(QueryTest, ClearingASecretChannelRemovesAllItNames) {
  // Adds one row per table for a scope; arg replaces every %1 in the text at once, so ids and
  // scope stay in step.
  const char* perScope =
      "INSERT INTO held_changes VALUES ('n-%1', '%1', 't', 'u', 1, x'00', 1);"
      "INSERT INTO sender_keys (scope_id, sender_user_id, sender_device_id, key_id, chain_key, message_number, "
      "signing_public_key, created_at) VALUES ('%1', 'u', 1, x'01', x'02', 0, x'03', 1);"
      "INSERT INTO sender_key_handed_to VALUES ('%1', x'01', 'u', 1);"
      "INSERT INTO skipped_message_keys (user_id, device_id, scope_id, key_id, number, message_key, kept_at) "
      "VALUES ('u', 1, '%1', x'01', 1, x'09', 1);"
      "INSERT INTO parked_messages VALUES ('p-%1', 2, '%1', 'u', 1, x'01', x'02', 1, 1);"
      "INSERT INTO predate_conversations VALUES ('%1');";
  for (const char* scope : {"x", "keep"}) sql(QString(perScope).arg(scope));
  // Two messages for the scope to be cleared and one for the other, so a count of 1 afterwards
  // cannot come from deleting a single row.
  insertMessages({message("m1", "x", "u", 1), message("m2", "x", "u", 2), message("k1", "keep", "u", 1)});
  on([](Connection& c) {
    c.insert(MessageReactionsCompanion::insert("m1", "u", "👍", QDateTime::fromMSecsSinceEpoch(1), true));
    c.insert(MessageReactionsCompanion::insert("k1", "u", "👍", QDateTime::fromMSecsSinceEpoch(1), true));
    replaceChannels(c, "s", {channel("x", "secret", 0, true), channel("keep", "secret", 1, true)});
    bumpSecretChannelUnread(c, "x", true);
    bumpSecretChannelUnread(c, "keep", true);
  });

  // Connected after the setup, so the reports of the inserts above do not mix in. The context is
  // destroyed before the set, which ends the connection first.
  QSet<QString> heard;
  QObject context;
  QObject::connect(&db(), &AppDatabase::tablesUpdated, &context, [&](const TableUpdates& updates) {
    for (const auto& u : updates) heard.insert(u.table);
  });
  on([](Connection& c) { clearSecretChannel(c, "x"); });
  for (const char* table :
       {"messages", "message_reactions", "held_changes", "sender_keys", "sender_key_handed_to", "skipped_message_keys",
        "parked_messages", "secret_channel_unread", "predate_conversations", "server_channels"}) {
    EXPECT_EQ(scalar(db(), QString("SELECT COUNT(*) FROM %1").arg(table)), 1) << table << ": only the other scope";
  }
  EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM messages WHERE conversation_id = 'keep'"), 1);
  // Rows leave ten tables, but just these three are reported; a watch on one of the others is not
  // woken by the clearing.
  EXPECT_EQ(heard, (QSet<QString>{"messages", "message_reactions", "secret_channel_unread"}));
}
