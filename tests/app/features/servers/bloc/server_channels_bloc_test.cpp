// One server's channel list over a real store, with a service that answers at once or holds its
// answers until the test releases them in the order it chooses: the cache first and then the
// service, failures that keep the rows, channels dropped by others against the user's own
// deletions (also under a racing read), the unread marks and their redraws, the silenced lookups,
// and the first read of a server on this device.

#include <gtest/gtest.h>

#include "app/features/servers/servers_fakes.h"
#include "core/storage/community_cache.h"
#include "core/storage/device_queries.h"
#include "features/servers/bloc/server_channels_bloc.h"
#include "features/servers/role_cache.h"
#include "support/database_fixture.h"
#include "support/fake_secure_store.h"

namespace ravok::servers::test {
namespace {

using ravok::test::waitUntil;

network::ChannelSummary channel(const char* id, const char* name, ChannelKind kind = ChannelKind::text,
                                qint64 position = 0) {
  network::ChannelSummary c;
  c.id = QString::fromLatin1(id);
  c.name = QString::fromLatin1(name);
  c.kind = kind;
  c.position = position;
  c.permissions = network::Permissions{network::Permission::viewChannel, network::Permission::connect};
  return c;
}

network::ChannelSummary secret(const char* id, const char* name, bool reader, qint64 position = 0) {
  network::ChannelSummary c = channel(id, name, ChannelKind::secret, position);
  c.readers = network::ReaderList{{QStringLiteral("owner"), QStringLiteral("me")}, 3, reader, {}};
  return c;
}

// Every call recorded ("list", "create text lobby", "rename c1 x", "delete c1", "reorder c2,c1",
// "roles"). Unless `holding`, answers at once; holding, list and write calls wait for the test.
class FakeChannelDirectory final : public ChannelDirectory {
 public:
  QCoro::Task<QList<network::ChannelSummary>> listChannels(QString) override {
    calls << QStringLiteral("list");
    if (holding) {
      auto held = std::make_shared<Held<QList<network::ChannelSummary>>>();
      lists << held;
      co_return co_await held->answer.wait();
    }
    if (listError) std::rethrow_exception(listError);
    co_return QList<network::ChannelSummary>(channels);
  }
  QCoro::Task<void> createChannel(QString, ChannelKind kind, QString name, QStringList) override {
    co_await write(QStringLiteral("create %1 %2").arg(wireName(kind), name));
  }
  QCoro::Task<void> renameChannel(QString id, QString name) override {
    co_await write(QStringLiteral("rename %1 %2").arg(id, name));
  }
  QCoro::Task<void> deleteChannel(QString id) override { co_await write(QStringLiteral("delete ") + id); }
  QCoro::Task<void> reorderChannels(QString, QStringList ids) override {
    co_await write(QStringLiteral("reorder ") + ids.join(QLatin1Char(',')));
  }
  QCoro::Task<QList<network::Role>> listRoles(QString) override {
    calls << QStringLiteral("roles");
    if (rolesError) std::rethrow_exception(rolesError);
    network::Role everyone;
    everyone.id = QStringLiteral("r0");
    everyone.name = QStringLiteral("everyone");
    everyone.isEveryone = true;
    co_return QList<network::Role>{everyone};
  }

  QCoro::Task<void> write(QString what) {
    calls << what;
    if (holdingWrites) {
      auto held = std::make_shared<Held<bool>>();
      writes << held;
      co_await held->answer.wait();
      co_return;
    }
    if (writeError) std::rethrow_exception(writeError);
  }

  QStringList calls;
  QList<network::ChannelSummary> channels;
  bool holding = false;
  bool holdingWrites = false;
  std::exception_ptr listError;
  std::exception_ptr writeError;
  std::exception_ptr rolesError;
  QList<std::shared_ptr<Held<QList<network::ChannelSummary>>>> lists;
  QList<std::shared_ptr<Held<bool>>> writes;
};

class FakeSweep final : public ChannelSweep {
 public:
  QCoro::Task<void> clearChannelsOutside(QString, QSet<QString> kept) override {
    QStringList ids(kept.begin(), kept.end());
    ids.sort();
    calls << QStringLiteral("keep ") + ids.join(QLatin1Char(','));
    co_return;
  }
  QStringList calls;
};

class FakeMarks final : public FirstSyncMarks {
 public:
  QCoro::Task<bool> isDone(QString serverId) override { co_return done.contains(serverId); }
  QCoro::Task<void> markDone(QString serverId) override {
    done.insert(serverId);
    co_return;
  }
  QSet<QString> done;
};

// "loading", "initial", or "ready a,b" with "*" after a dimmed row, counts as "(u/m)", "~" for a
// silenced row, " - x,y" for dropped ids and " ! <line>".
QString line(const char* id) { return QStringLiteral(" ! ") + english().text(id); }

QString describe(const ServerChannelsState& state) {
  if (std::holds_alternative<ServerChannelsInitial>(state)) return QStringLiteral("initial");
  if (std::holds_alternative<ServerChannelsLoading>(state)) return QStringLiteral("loading");
  const auto& ready = std::get<ServerChannelsReady>(state);
  QStringList rows;
  for (const ServerChannelRow& row : ready.rows) {
    QString out = row.name;
    if (row.locked()) out += QLatin1Char('*');
    if (row.unread || row.mentions) out += QStringLiteral("(%1/%2)").arg(row.unread).arg(row.mentions);
    if (row.silenced) out += QLatin1Char('~');
    rows << out;
  }
  QString out = QStringLiteral("ready ") + rows.join(QLatin1Char(','));
  if (!ready.dropped.isEmpty()) out += QStringLiteral(" - ") + ready.dropped.join(QLatin1Char(','));
  if (ready.failureLine) out += QStringLiteral(" ! ") + ready.failureLine(english());
  return out;
}

class ServerChannelsBlocTest : public storage::test::DatabaseTest {
 protected:
  ServerChannelsBloc& make(const QString& serverId = QStringLiteral("s1")) {
    bloc = std::make_unique<ServerChannelsBloc>(
        ServerChannelsServices{api, database(), drafts, levels, mediaStore, nudge, sweep, unread, marks,
                               [this](QString id) { pulls << id; }},
        serverId);
    QObject::connect(bloc.get(), &StateHolderBase::stateChanged, [this] { states << describe(bloc->state()); });
    return *bloc;
  }
  void cache(std::vector<storage::CachedChannel> channels, const QString& serverId = QStringLiteral("s1")) {
    const auto write = [channels, serverId](storage::Connection& c) {
      storage::replaceChannels(c, serverId, channels);
    };
    ravok::test::await(database().run(write));
  }
  bool settledAt(int count) {
    return waitUntil([&] { return states.size() >= count; }, 5000);
  }
  // Lets every ready task run, then the states seen.
  QStringList settled() {
    ravok::test::sleepUntil([] { return false; }, 30);
    return states;
  }
  bool predates(const char* id) {
    const QString channelId = QString::fromLatin1(id);
    const auto read = [channelId](storage::Connection& c) { return storage::conversationPredatesDevice(c, channelId); };
    return ravok::test::await(database().run(read));
  }

  FakeChannelDirectory api;
  storage::DraftStore drafts;
  FakeLevels levels;
  RecordingMedia mediaStore;
  sync::ServerPermissionsNudge nudge;
  FakeSweep sweep;
  sync::CommunityUnreadStore unread;
  FakeMarks marks;
  QStringList pulls;
  std::unique_ptr<ServerChannelsBloc> bloc;
  QStringList states;
};

TEST_F(ServerChannelsBlocTest, LoadsTheCacheThenTheService) {
  struct Case {
    const char* name;
    std::vector<storage::CachedChannel> cache;
    QList<network::ChannelSummary> listed;
    std::exception_ptr listError;
    QStringList states;
  };
  const Case cases[] = {
      {"an empty cache: no empty ready before the service's",
       {},
       {channel("c1", "general"), channel("v1", "Lobby", ChannelKind::voice)},
       {},
       {"loading", "ready general,Lobby"}},
      {"a cache: its rows first, by position, an unknown kind skipped",
       {{"c2", "text", 1, "random", {}, {}, {}, {}, {}},
        {"c1", "text", 0, "general", {}, {}, {}, {}, {}},
        {"x", "forum", 2, "odd", {}, {}, {}, {}, {}}},
       {channel("c1", "general")},
       {},
       {"loading", "ready general,random", "ready general - c2"}},
      {"an empty cache and an unreachable service",
       {},
       {},
       unreachable(),
       {"loading", "ready " + line("apiUnreachable")}},
      {"a refusal keeps the cached rows",
       {{"c1", "text", 0, "general", {}, {}, {}, {}, {}}},
       {},
       refusal(403, "FORBIDDEN"),
       {"loading", "ready general", "ready general" + line("refusalForbidden")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    states.clear();
    bloc.reset();
    cache(c.cache);
    api.channels = c.listed;
    api.listError = c.listError;
    make().add(ServerChannelsLoadRequested{});
    ASSERT_TRUE(settledAt(c.states.size()));
    EXPECT_EQ(settled(), c.states);
  }
  EXPECT_EQ(pulls.size(), 4);
}

TEST_F(ServerChannelsBlocTest, CachedRowsReadBackAsTheyWereWritten) {
  // A "" reader list is a list without readers; none is no list at all; permissions keep only
  // the names they know.
  const storage::CachedChannel rows[] = {
      {"a", "secret", 0, "empty", QStringLiteral("view_channel,bogus"), QString(""), {}, {}, {}},
      {"b", "secret", 1, "none", {}, {}, {}, {}, {}},
      {"c", "secret", 2, "full", {}, QStringLiteral("o,me"), 4, true, QStringLiteral("o")},
  };
  const auto a = channelRowOfCached(rows[0]);
  ASSERT_TRUE(a && a->readers);
  EXPECT_TRUE(a->readers->readers.isEmpty());
  EXPECT_EQ(a->permissions, (network::Permissions{network::Permission::viewChannel}));
  EXPECT_FALSE(channelRowOfCached(rows[1])->readers);
  const auto c = channelRowOfCached(rows[2]);
  EXPECT_EQ(c->readers, (network::ReaderList{{"o", "me"}, 4, true, {"o"}}));
  EXPECT_EQ(c->readers->chosenCount(), 1);
  const network::ChannelSummary summary = secret("s", "vault", true);
  EXPECT_EQ(channelRowOfCached(cachedChannelOf(summary)), channelRowOf(summary));
}

TEST_F(ServerChannelsBlocTest, ASyncKeepsTheCacheAndTheRolesInStep) {
  cache({{"gone", "text", 0, "old", {}, {}, {}, {}, {}}});
  api.channels = {channel("c1", "general"), secret("k1", "vault", true)};
  make().add(ServerChannelsLoadRequested{});
  ASSERT_TRUE(settledAt(3));
  EXPECT_EQ(sweep.calls, QStringList{"keep c1,k1"});
  EXPECT_EQ(mediaStore.calls, QStringList{"prune gone"});
  EXPECT_TRUE(api.calls.contains("roles"));
  const QList<network::Role> roles = ravok::test::await(readCachedRoles(database(), QStringLiteral("s1")));
  ASSERT_EQ(roles.size(), 1);
  // A failed roles read and a failed pruning are no failed read.
  api.rolesError = unreachable();
  mediaStore.fails = true;
  api.channels = {channel("c1", "general")};
  bloc->add(ServerChannelsPermissionsNudged{});
  ASSERT_TRUE(settledAt(4));
  EXPECT_EQ(states.last(), "ready general - k1");
  // A refresh reads no roles.
  const int rolesReads = int(api.calls.count("roles"));
  const ServerChannelsState after = ravok::test::await(bloc->refresh());
  EXPECT_EQ(describe(after), "ready general");
  EXPECT_EQ(api.calls.count("roles"), rolesReads);
}

TEST_F(ServerChannelsBlocTest, RefreshEndsEvenWhenTheReadFails) {
  api.channels = {channel("c1", "general")};
  make().add(ServerChannelsLoadRequested{});
  ASSERT_TRUE(settledAt(2));
  api.listError = unreachable();
  const ServerChannelsState after = ravok::test::await(bloc->refresh());
  EXPECT_EQ(describe(after), "ready general" + line("apiUnreachable"));
  // The next good read takes the line away.
  api.listError = nullptr;
  EXPECT_EQ(describe(ravok::test::await(bloc->refresh())), "ready general");
}

TEST_F(ServerChannelsBlocTest, DroppedChannelsAgainstOwnDeletions) {
  api.channels = {channel("c1", "general"), channel("c2", "random"), channel("c3", "memes")};
  make().add(ServerChannelsLoadRequested{});
  ASSERT_TRUE(settledAt(2));
  storage::DraftSlot slot = drafts.open(QStringLiteral("c3"));
  storage::Draft draft;
  draft.text = QStringLiteral("half a thought");
  slot.keep(draft);

  // Another member deletes c3: the next read reports it and forgets its draft.
  api.channels = {channel("c1", "general"), channel("c2", "random")};
  bloc->add(ServerChannelsRefreshRequested{});
  ASSERT_TRUE(settledAt(3));
  EXPECT_EQ(states.last(), "ready general,random - c3");
  EXPECT_FALSE(slot.isOpen());

  // The user deletes c2 while a nudged read runs: the read answers after the service removed it
  // but before the delete's own answer arrived.
  api.holding = true;
  api.holdingWrites = true;
  bloc->add(ServerChannelDeleteRequested{QStringLiteral("c2")});
  ASSERT_TRUE(waitUntil([&] { return api.writes.size() == 1; }, 5000));
  bloc->add(ServerChannelsPermissionsNudged{});
  ASSERT_TRUE(waitUntil([&] { return api.lists.size() == 1; }, 5000));
  api.lists[0]->answer.complete({channel("c1", "general")});
  ASSERT_TRUE(settledAt(4));
  EXPECT_EQ(states.last(), "ready general");
  api.writes[0]->answer.complete(true);
  ASSERT_TRUE(waitUntil([&] { return api.lists.size() == 2; }, 5000));
  api.lists[1]->answer.complete({channel("c1", "general")});
  ASSERT_TRUE(settledAt(5));
  EXPECT_EQ(states.last(), "ready general");
  EXPECT_EQ(api.calls.filter("delete"), QStringList{"delete c2"});
}

TEST_F(ServerChannelsBlocTest, ActionsReadAfreshAndRefusalsKeepTheRows) {
  api.channels = {channel("c1", "general"), channel("c2", "random")};
  make().add(ServerChannelsLoadRequested{});
  ASSERT_TRUE(settledAt(2));

  struct Case {
    const char* name;
    ServerChannelsEvent event;
    std::exception_ptr refusal;
    QList<network::ChannelSummary> after;
    QString call;
    QString state;
  };
  const Case cases[] = {
      {"create",
       ServerChannelCreateRequested{ChannelKind::voice, "Lobby", {}},
       {},
       {channel("c1", "general"), channel("c2", "random"), channel("v1", "Lobby", ChannelKind::voice)},
       "create voice Lobby",
       "ready general,random,Lobby"},
      // A successful action compares nothing: the vanished Lobby is no dropped channel.
      {"rename",
       ServerChannelRenameRequested{"c2", "offtopic"},
       {},
       {channel("c1", "general"), channel("c2", "offtopic")},
       "rename c2 offtopic",
       "ready general,offtopic"},
      {"reorder",
       ServerChannelsReorderRequested{{"c2", "c1"}},
       {},
       {channel("c2", "offtopic"), channel("c1", "general")},
       "reorder c2,c1",
       "ready offtopic,general"},
      {"a refused rename",
       ServerChannelRenameRequested{"c1", ""},
       refusal(400, "NAME_INVALID"),
       {},
       "rename c1 ",
       "ready offtopic,general" + line("refusalNameInvalid")},
      {"a stale reorder",
       ServerChannelsReorderRequested{{"c1", "c2"}},
       refusal(409, "CHANNEL_ORDER_STALE"),
       {},
       "reorder c1,c2",
       "ready offtopic,general" + line("refusalChannelOrderStale")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qsizetype before = states.size();
    api.writeError = c.refusal;
    if (!c.refusal) api.channels = c.after;
    bloc->add(c.event);
    ASSERT_TRUE(settledAt(before + 1));
    EXPECT_EQ(settled().last(), c.state);
    EXPECT_EQ(api.calls.last() == "list" ? api.calls[api.calls.size() - 2] : api.calls.last(), c.call);
  }

  // A refused delete takes the channel out of the own deletions: when it goes later, that is news.
  api.writeError = refusal(404, "CHANNEL_NOT_FOUND");
  bloc->add(ServerChannelDeleteRequested{QStringLiteral("c2")});
  ASSERT_TRUE(waitUntil([&] { return states.last().contains(" ! "); }, 5000));
  api.writeError = nullptr;
  api.channels = {channel("c1", "general")};
  bloc->add(ServerChannelsRefreshRequested{});
  ASSERT_TRUE(waitUntil([&] { return states.last() == "ready general - c2"; }, 5000));
}

TEST_F(ServerChannelsBlocTest, UnreadMarksByKind) {
  api.channels = {channel("t1", "read"),
                  channel("t2", "fresh"),
                  channel("t3", "mentioned"),
                  channel("t4", "quiet"),
                  channel("v1", "Lobby", ChannelKind::voice),
                  secret("k1", "vault", true),
                  secret("k2", "locked", false)};
  const auto put = [](const char* id, std::optional<qint64> lastRead, qint64 latest, QSet<qint64> mentions) {
    sync::CommunityChannelPull p;
    p.channelId = QString::fromLatin1(id);
    p.lastRead = lastRead;
    p.latest = latest;
    p.mentionIds = mentions;
    p.coveredThrough = latest;
    p.scannedThrough = latest;
    return p;
  };
  unread.reconcileServer(QStringLiteral("s1"), {put("t1", 5, 5, {}), put("t2", std::nullopt, 3, {}),
                                                put("t3", 1, 9, {8, 9}), put("t4", 1, 2, {}), put("v1", 1, 4, {})});
  levels.silenced = {QStringLiteral("t4")};
  const auto bump = [](storage::Connection& c) {
    storage::bumpSecretChannelUnread(c, QStringLiteral("k1"), true);
    storage::bumpSecretChannelUnread(c, QStringLiteral("k1"), false);
    storage::bumpSecretChannelUnread(c, QStringLiteral("k2"), true);
  };
  ravok::test::await(database().run(bump));
  make().add(ServerChannelsLoadRequested{});
  ASSERT_TRUE(settledAt(2));
  EXPECT_EQ(settled().last(), "ready read,fresh(1/0),mentioned(1/2),quiet(1/0)~,Lobby,vault(2/1),locked*");
  const QList<ServerChannelRow> rows = bloc->ready()->rows;
  EXPECT_EQ(rows[1].badge(), ChannelBadge::dot());
  EXPECT_EQ(rows[2].badge().count, 2);
  EXPECT_EQ(rows[3].badge(), ChannelBadge::none());
  EXPECT_EQ(rows[4].badge(), ChannelBadge::none());
  EXPECT_EQ(rows[6].badge(), ChannelBadge::none());
}

TEST_F(ServerChannelsBlocTest, SilencedLookupsAreCachedUntilALevelChanges) {
  api.channels = {channel("t1", "a"), channel("t2", "b")};
  sync::CommunityChannelPull p;
  p.channelId = QStringLiteral("t1");
  p.latest = 4;
  p.mentionIds = QSet<qint64>{};
  p.coveredThrough = 4;
  p.scannedThrough = 4;
  unread.reconcileServer(QStringLiteral("s1"), {p});
  levels.failing = {QStringLiteral("t1")};
  make().add(ServerChannelsLoadRequested{});
  ASSERT_TRUE(settledAt(2));
  // A failed lookup counts as not silenced and caches nothing.
  EXPECT_EQ(settled().last(), "ready a(1/0),b");
  EXPECT_EQ(levels.lookups, QStringList{"t1"});

  levels.failing.clear();
  levels.silenced = {QStringLiteral("t1")};
  unread.arrived(QStringLiteral("t1"), 5, false);  // a redraw: asks again (nothing cached)
  ASSERT_TRUE(waitUntil([&] { return states.last() == "ready a(1/0)~,b"; }, 5000));
  unread.arrived(QStringLiteral("t1"), 6, false);  // another: the cached answer
  ASSERT_TRUE(waitUntil([&] { return bloc->redraws() == 2; }, 5000));
  EXPECT_EQ(levels.lookups.size(), 2);

  // A level changes somewhere: the cache empties and the marks are redrawn, without a list read.
  const int lists = int(api.calls.count("list"));
  levels.silenced.clear();
  levels.changed();
  ASSERT_TRUE(waitUntil([&] { return states.last() == "ready a(1/0),b"; }, 5000));
  EXPECT_EQ(levels.lookups.size(), 3);
  EXPECT_EQ(api.calls.count("list"), lists);

  // Unread changes of channels this list does not hold redraw nothing.
  const int redraws = bloc->redraws();
  unread.arrived(QStringLiteral("elsewhere"), 1, false);
  ravok::test::sleepUntil([] { return false; }, 30);
  EXPECT_EQ(bloc->redraws(), redraws);
}

TEST_F(ServerChannelsBlocTest, AnUnreadChangeDuringAReadRedrawsOnceMore) {
  api.channels = {channel("t1", "a")};
  sync::CommunityChannelPull p;
  p.channelId = QStringLiteral("t1");
  p.latest = 4;
  p.mentionIds = QSet<qint64>{};
  p.coveredThrough = 4;
  p.scannedThrough = 4;
  unread.reconcileServer(QStringLiteral("s1"), {p});
  make().add(ServerChannelsLoadRequested{});
  ASSERT_TRUE(settledAt(2));
  ASSERT_EQ(states.last(), "ready a(1/0)");

  // The read's marks wait on a level lookup (its start empties the silenced cache); meanwhile a
  // mention arrives, whose redraw waits on a lookup of its own and answers first. The read then
  // publishes the marks it counted before the mention, and its counter sees that it raced.
  levels.holding = true;
  bloc->add(ServerChannelsRefreshRequested{});
  ASSERT_TRUE(waitUntil([&] { return levels.pending.size() == 1; }, 5000));
  const qsizetype before = states.size();
  unread.arrived(QStringLiteral("t1"), 7, true);
  ASSERT_TRUE(waitUntil([&] { return levels.pending.size() == 2; }, 5000));
  levels.holding = false;
  levels.pending[1]->answer.complete(network::NotificationLevelState{});
  ASSERT_TRUE(settledAt(before + 1));
  levels.pending[0]->answer.complete(network::NotificationLevelState{});
  ASSERT_TRUE(settledAt(before + 3));
  EXPECT_EQ(settled().mid(before), (QStringList{"ready a(1/1)", "ready a(1/0)", "ready a(1/1)"}));
}

TEST_F(ServerChannelsBlocTest, OnlyTheFirstReadOfAServerHereMarksSecretChannelsAsOlder) {
  // A server with no channels at its first read: a secret channel made later is not older.
  api.channels = {};
  make(QStringLiteral("s2")).add(ServerChannelsLoadRequested{});
  ASSERT_TRUE(settledAt(2));
  EXPECT_TRUE(marks.done.contains("s2"));
  api.channels = {secret("k1", "vault", true)};
  bloc->add(ServerChannelsRefreshRequested{});
  ASSERT_TRUE(settledAt(3));
  EXPECT_FALSE(predates("k1"));

  // Another server read here for the first time: its readable secret channels are older; one the
  // user does not read is not marked.
  states.clear();
  api.channels = {secret("k2", "old", true), secret("k3", "closed", false), channel("c1", "general")};
  make(QStringLiteral("s3")).add(ServerChannelsLoadRequested{});
  ASSERT_TRUE(settledAt(2));
  EXPECT_TRUE(predates("k2"));
  EXPECT_FALSE(predates("k3"));
}

TEST_F(ServerChannelsBlocTest, NudgesOfThisServerAndReconnectionsReadAgainWithRoles) {
  api.channels = {channel("c1", "general")};
  make().add(ServerChannelsLoadRequested{});
  ASSERT_TRUE(settledAt(2));
  api.calls.clear();
  nudge.apply(QJsonObject{{"server_id", "other"}});
  ravok::test::sleepUntil([] { return false; }, 20);
  EXPECT_TRUE(api.calls.isEmpty());
  nudge.apply(QJsonObject{{"server_id", "s1"}});
  ASSERT_TRUE(settledAt(3));
  nudge.reconnected();
  ASSERT_TRUE(settledAt(4));
  EXPECT_EQ(api.calls, (QStringList{"list", "roles", "list", "roles"}));
  // Closed, it hears nothing.
  bloc->close();
  nudge.reconnected();
  ravok::test::sleepUntil([] { return false; }, 20);
  EXPECT_EQ(api.calls.size(), 4);
}

TEST(FirstSyncMarksTest, OnePerServerInTheSettingsStore) {
  ravok::test::FakeSecureStore store;
  StoredFirstSyncMarks marks(store);
  EXPECT_FALSE(ravok::test::await(marks.isDone("s1")));
  ravok::test::await(marks.markDone("s1"));
  EXPECT_TRUE(ravok::test::await(marks.isDone("s1")));
  EXPECT_FALSE(ravok::test::await(marks.isDone("s2")));
}

// The server's page closes while the bloc reads its cache: the read's answer resumes nothing of the
// gone bloc (AddressSanitizer and UBSan stop on a resumed read).
TEST_F(ServerChannelsBlocTest, ABlocThatGoesWhileItReadsTheCacheIsNotResumed) {
  cache({{"c1", "text", 0, "general", {}, {}, {}, {}, {}}});
  make().add(ServerChannelsLoadRequested{});
  bloc.reset();
  const auto nothing = [](storage::Connection&) { return 0; };
  EXPECT_EQ(ravok::test::await(database().run(nothing)), 0);  // behind the cache read, whose answer lands first
}

}  // namespace
}  // namespace ravok::servers::test
