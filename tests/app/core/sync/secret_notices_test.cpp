// Secret notices: the pure decision over revisions and reader changes, and the service that
// applies it against a real store, a real sender-key manager and the server client talking to a
// loopback responder: rows with their labels, renewals, dropped device caches, channel refreshes
// that a burst of notices shares, and the local clear that wins over a name lookup in flight.

#include <gtest/gtest.h>

#include <QJsonArray>

#include "app/core/network/api_test_support.h"
#include "core/storage/draft_store.h"
#include "core/sync/secret_notices.h"
#include "support/fake_sync_faces.h"
#include "sync_fixture.h"

namespace ravok::sync::test {
namespace {

using crypto::test::bobId;

// The channel id is pasted into SQL between single quotes throughout, so it must not contain one
// itself.
const QString s1 = QStringLiteral("9a9a9a9a-5a0e-4d3c-9a57-0000000000b1");
// The ids of a, b and d match the names that SetUp writes to face_directory: Ann, Bea and Dan. c
// has no entry there.
const QString a = QStringLiteral("user-a"), b = QStringLiteral("user-b"), c = QStringLiteral("user-c"),
              d = QStringLiteral("user-d");

SecretNotice readersNotice(qint64 revision, QStringList readers, std::optional<QString> by = std::nullopt) {
  return SecretNotice{s1, "srv", revision, readers, by};
}
// Having no reader list is what marks a notice as gone; an empty list would be a different notice.
SecretNotice goneNotice(qint64 revision) { return SecretNotice{s1, "srv", revision, std::nullopt, std::nullopt}; }

// Each expected value starts from default effects and sets just what its case should cause, so an
// effect that isn't set here is checked to be absent.
TEST(SecretNoticeDecision, RevisionsAndReaderChanges) {
  // The own user is not among the stored readers here. That is why `swapped` expects
  // ownUserIsReader to be false, and why `added` counts bobId as a changed reader.
  const SecretNoticeLocalState known{bobId, QStringList{a, b, c}, 5};
  struct Case {
    const char* name;
    SecretNotice notice;
    SecretNoticeLocalState state;
    SecretNoticeEffects effects;
  };
  SecretNoticeEffects none;
  SecretNoticeEffects clear;
  clear.clearChannel = true;
  SecretNoticeEffects joinedUnknown;
  joinedUnknown.refetchChannels = true;
  joinedUnknown.rows = {{NoticeKind::youJoined, {}, {}}};
  SecretNoticeEffects addedUnknown = joinedUnknown;
  addedUnknown.rows = {{NoticeKind::addedYou, {}, a}};
  SecretNoticeEffects refetchOnly;
  refetchOnly.refetchChannels = true;
  // From {a, b, c} to {a, c, d} by b: b is missing and did it themselves, so the row says left; d
  // is new and was added by b. A reader who is gone calls for a new sender key.
  SecretNoticeEffects swapped;
  swapped.renewOwnSenderKey = true;
  swapped.changedReaders = {b, d};
  swapped.newReaders = QStringList{a, c, d};
  swapped.newRevision = 6;
  swapped.ownUserIsReader = false;
  swapped.rows = {{NoticeKind::left, b, {}}, {NoticeKind::addedBy, d, b}};
  // From {a, b, c} to {a, b, c, d, bobId} nobody lost access, so no renewal is expected; both
  // newcomers get a row that names a.
  SecretNoticeEffects added;
  added.changedReaders = {d, bobId};
  added.newReaders = QStringList{a, b, c, d, bobId};
  added.newRevision = 6;
  added.ownUserIsReader = true;
  added.rows = {{NoticeKind::addedBy, d, a}, {NoticeKind::addedBy, bobId, a}};
  // With nobody named, the same change reads as b left and d joined. This case also has no own id,
  // so whether the own user is a reader stays undecided instead of becoming false.
  SecretNoticeEffects unnamed = swapped;
  unnamed.rows = {{NoticeKind::left, b, {}}, {NoticeKind::joined, d, {}}};
  unnamed.ownUserIsReader.reset();

  // The stored revision is 5. A reader list must be newer than that, so 5 is ignored, while gone
  // is accepted at 5 and ignored at 4. For a channel not stored there is nothing to compare: the
  // channels are fetched, and a row is written if the notice names who acted.
  const std::vector<Case> cases = {
      {"older revision", readersNotice(4, {a}), known, none},
      {"same revision with readers", readersNotice(5, {a}), known, none},
      {"gone at the same revision", goneNotice(5), known, clear},
      {"gone at an older revision", goneNotice(4), known, none},
      {"unknown channel, by the own user", readersNotice(1, {bobId}, bobId), {bobId, {}, {}}, joinedUnknown},
      {"unknown channel, by another", readersNotice(1, {bobId, a}, a), {bobId, {}, {}}, addedUnknown},
      {"unknown channel, by nobody named", readersNotice(1, {bobId}), {bobId, {}, {}}, refetchOnly},
      {"b leaves and adds d", readersNotice(6, {a, c, d}, b), known, swapped},
      {"a adds d and the own user", readersNotice(6, {a, b, c, d, bobId}, a), known, added},
      {"changes without a by user", readersNotice(6, {a, c, d}), {{}, QStringList{a, b, c}, 5}, unnamed},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(handleSecretNotice(k.notice, k.state), k.effects);
  }
}

// Reading needs a non-empty channel id, a server id, and either readers or gone set to true; the
// first four payloads each miss one of these.
TEST(SecretNoticeDecision, PayloadsAndLabels) {
  const auto parse = [](const char* json) { return SecretNotice::fromJson(QJsonDocument::fromJson(json).object()); };
  EXPECT_FALSE(parse(R"({"server_id":"s","readers":["a"]})"));
  EXPECT_FALSE(parse(R"({"channel_id":"","server_id":"s","readers":["a"]})"));
  EXPECT_FALSE(parse(R"({"channel_id":"c","readers":["a"]})"));
  EXPECT_FALSE(parse(R"({"channel_id":"c","server_id":"s","gone":false})"));
  // Entries that aren't text or are empty are skipped, and a missing revision reads as 0.
  const auto notice = parse(R"({"channel_id":"c","server_id":"s","readers":["a",3,"","b"],"by_user_id":""})");
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->revision, 0);
  EXPECT_EQ(notice->readers, (QStringList{"a", "b"}));
  EXPECT_FALSE(notice->byUserId) << "an empty by is none";
  const auto gone = parse(R"({"channel_id":"c","server_id":"s","gone":true,"revision":7})");
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone->readers);
  EXPECT_EQ(gone->revision, 7);

  // Wrapping each id in L(...) shows that both arguments went through the label function and were
  // not copied as bare ids.
  const auto label = [](const QString& id) { return "L(" + id + ")"; };
  EXPECT_EQ(secretNoticeOf({NoticeKind::removedBy, b, a}, label).args,
            (QMap<QString, QString>{{"name", "L(user-b)"}, {"by", "L(user-a)"}}));
  EXPECT_EQ(secretNoticeOf({NoticeKind::addedYou, {}, a}, label).args, (QMap<QString, QString>{{"by", "L(user-a)"}}));
  EXPECT_TRUE(secretNoticeOf({NoticeKind::youJoined, {}, {}}, label).args.isEmpty());
}

// Notes what the service asks of the media store without touching files. The ids come from a QSet,
// whose order isn't fixed, so joining `pruned` gives a stable text just for a single entry.
class RecordingMedia final : public MediaStore {
 public:
  QCoro::Task<void> remove(QString key, MediaOwner owner) override {
    removed << key + "@" + owner.messageId;
    co_return;
  }
  QCoro::Task<void> pruneMediaOfChannels(QSet<QString> ids) override {
    for (const QString& id : ids) pruned << id;
    co_return;
  }
  QStringList removed, pruned;
};

// Runs SecretNotices against Bob's real database and sender-key manager, with a loopback responder
// for the server calls. Tests steer it through serviceChannels, roster, delayMs and
// faces.onLookUp, and read the outcome from the database and the fetch counters.
class SecretNoticesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The responder has to be running before the client below is built on service.api; a failed
    // start ends SetUp here.
    ASSERT_TRUE(service.start(clock));
    servers = std::make_unique<network::ServerApi>(*service.api);
    owned = std::make_unique<SecretNotices>(bob.db, bob.manager, media, *servers, bob.device.signedIn, faces, drafts,
                                            clock);
    notices = owned.get();
    service.responder.setHandler([this](const ravok::test::HttpRequest& r) {
      if (r.path == "/v1/servers/srv/channels") {
        // Counted when the request arrives, before the delayed answer goes out, so a test can wait
        // on the counter and know that the fetch is in flight.
        ++channelFetches;
        QJsonArray channels;
        // The listing reports readers a and b at revision 1, behind the stored revision 5, so a
        // refresh that overwrote a newer list would show.
        for (const QString& id : serviceChannels) {
          channels.append(QJsonObject{{"id", id},
                                      {"server_id", "srv"},
                                      {"kind", "secret"},
                                      {"name", "plans"},
                                      {"position", 0},
                                      {"readers", QJsonArray{a, b}},
                                      {"reader_revision", 1}});
        }
        return ravok::test::HttpResponse::json(200, QJsonDocument(QJsonObject{{"channels", channels}}), delayMs);
      }
      if (r.path == "/v1/servers/srv/members") {
        ++rosterFetches;
        return ravok::test::HttpResponse::json(200, QJsonDocument(QJsonObject{{"members", roster}}));
      }
      return ravok::test::HttpResponse::error(404, "NOT_FOUND");
    });
    // These lists feed the manager's device cache; lists.fetches tells whether a user's devices
    // were asked for again.
    lists.devices[b] = {1};
    lists.devices[d] = {1};
    lists.devices[c] = {1};
    // Bob reads s1 with a, b and c at revision 5; he holds his own key for it.
    bob.sql(QStringLiteral("INSERT INTO server_channels (id, server_id, kind, name, position, readers, "
                           "reader_revision, is_reader) VALUES ('%1', 'srv', 'secret', 'plans', 0, '%2', 5, 1);"
                           "INSERT INTO sender_keys (scope_id, sender_user_id, sender_device_id, key_id, chain_key, "
                           "message_number, signing_public_key, signing_private_key, created_at, must_renew) "
                           "VALUES ('%1', '%3', 7, x'01', x'02', 0, x'03', x'04', 0, 0);"
                           "INSERT INTO face_directory (kind, id, source, display_name) VALUES "
                           "('user', 'user-a', 'stamped', 'Ann'), ('user', 'user-b', 'stamped', 'Bea'), "
                           "('user', 'user-d', 'stamped', 'Dan');")
                .arg(s1, QStringList{bobId, a, b, c}.join(','), bobId));
  }

  // Waits until the change is fully applied. Tests about overlapping work call notices->apply
  // directly and keep the task.
  void apply(const QJsonObject& payload) { await(notices->apply(payload)); }
  static QJsonObject payload(qint64 revision, const QStringList& readers, const QString& by) {
    return {{"channel_id", s1},
            {"server_id", "srv"},
            {"revision", revision},
            {"readers", QJsonArray::fromStringList(readers)},
            {"by_user_id", by}};
  }
  // Returns the notice rows as "id content". The id ends in the revision and the row's index
  // within that change, so sorting by id gives the order of events as long as both are single
  // digits.
  QStringList rows() {
    auto query = [](storage::Connection& db) {
      return db.select(
          "SELECT id, content FROM messages WHERE conversation_id = ? AND msg_type = 101 ORDER BY id",
          [](const storage::Row& r) { return r.value<QString>(0) + " " + r.value<QString>(1); }, s1);
    };
    QStringList out;
    for (const QString& row : await(bob.db.run(std::move(query)))) out << row;
    return out;
  }
  // SetUp stores Bob's key with must_renew at 0, so 1 here means that a change asked for a
  // renewal.
  qint64 mustRenew() { return bob.scalar("SELECT must_renew FROM sender_keys WHERE scope_id = '" + s1 + "'"); }

  ravok::test::FakeClock clock{1'700'000'000'000};
  crypto::test::FakeBundles bundles;
  FakeDeviceLists lists;
  // Built from the clock, bundles and lists, so it must stay declared after them.
  SyncDevice bob{bobId, 7, clock, bundles, lists};
  ravok::test::LoopbackService service;
  std::unique_ptr<network::ServerApi> servers;
  ravok::test::RecordingFaceDirectory faces;
  RecordingMedia media;
  storage::DraftStore drafts;
  // Declared after the database, client, faces, media, drafts and clock it is given, so it is
  // destroyed before them.
  std::unique_ptr<SecretNotices> owned;
  SecretNotices* notices = nullptr;
  QStringList serviceChannels{s1};
  QJsonArray roster;
  int channelFetches = 0;
  int rosterFetches = 0;
  int delayMs = 0;
};

TEST_F(SecretNoticesTest, AReaderChangeWritesRowsRenewsTheKeyAndDropsDeviceCaches) {
  // Fills the device cache with one fetch each for b, c and d, so that later fetches show which
  // entries were dropped.
  await(bob.manager.buildGroupSendTargets({b, c, d}));
  ASSERT_EQ(lists.fetches, 3);
  // d is now a deleted user without a name; the row for d then carries "deleted":"name" where the
  // name argument would be.
  bob.sql("UPDATE face_directory SET deleted = 1, display_name = NULL WHERE id = 'user-d'");

  // The stored list is {bobId, a, b, c}, so b is gone, d is new, and b is the one who did both.
  // That gives two rows at revision 6, index 0 for leaving and index 1 for the addition.
  apply(payload(6, {bobId, a, c, d}, b));
  EXPECT_EQ(rows().join('\n').toStdString(),
            ("sys-secret-" + s1 + R"(-6-0 {"kind":"left","args":{"name":"Bea"}})" + "\n" + "sys-secret-" + s1 +
             R"(-6-1 {"kind":"added_by","args":{"by":"Bea","deleted":"name"}})")
                .toStdString());
  EXPECT_EQ(mustRenew(), 1) << "b can no longer read what comes next";
  // b and d cost a fetch each on top of the first three, which makes five; a sixth would mean that
  // c's entry was dropped too.
  await(bob.manager.buildGroupSendTargets({b, c, d}));
  EXPECT_EQ(lists.fetches, 5) << "the devices of b and d are fetched anew, c's are kept";
  EXPECT_EQ(channelFetches, 1) << "d is new";
  EXPECT_EQ(bob.scalar("SELECT reader_revision FROM server_channels WHERE id = '" + s1 + "'"), 6);
  EXPECT_EQ(bob.scalar("SELECT is_reader FROM server_channels WHERE id = '" + s1 + "'"), 1);
  // The listing fetched for d says {a, b} at revision 1. The stored list must still be the
  // notice's, or the next change would be compared with the wrong readers.
  EXPECT_EQ(bob.scalar("SELECT COUNT(*) FROM server_channels WHERE id = '" + s1 + "' AND readers = '" +
                       QStringList{bobId, a, c, d}.join(',') + "'"),
            1)
      << "the refresh keeps the list the notice set";

  // A repeat and an older notice change nothing.
  apply(payload(6, {bobId}, a));
  apply(payload(2, {bobId}, a));
  EXPECT_EQ(rows().size(), 2);
  EXPECT_EQ(channelFetches, 1);

  // Added only: no renewal.
  bob.sql("UPDATE sender_keys SET must_renew = 0");
  // b comes back and nobody goes. The flag was set to 0 just before, so a renewal caused by this
  // change would be visible.
  apply(payload(7, {bobId, a, c, d, b}, a));
  EXPECT_EQ(mustRenew(), 0);
  EXPECT_EQ(rows().size(), 3);
  EXPECT_TRUE(rows().last().contains(R"({"kind":"added_by","args":{"by":"Ann","name":"Bea"}})"))
      << rows().join('\n').toStdString();
}

// The change removes b and names a, so both need a name, and with face_directory emptied neither
// has one. The roster knows a alone.
TEST_F(SecretNoticesTest, UnknownNamesComeFromTheRosterThenALookup) {
  bob.sql("DELETE FROM face_directory");
  roster = QJsonArray{QJsonObject{{"user_id", a}, {"display_name", "Ann"}, {"role", "member"}}};
  // Stands in the place where the service waits for names; it stores Bea and checks that the ids
  // asked for are b, then a.
  faces.onLookUp = [this](QStringList ids) -> QCoro::Task<void> {
    // The directory's lookup writes what the service said.
    auto body = [](storage::Connection& db) {
      storage::upsertFaceDirectoryNames(db, "user", "user-b", std::optional<QString>("Bea"), std::nullopt);
    };
    co_await bob.db.run(std::move(body));
    EXPECT_EQ(ids.join(','), b + "," + a);
  };
  // The fake directory records the roster; the test writes it where the real one would.
  apply(payload(6, {bobId, a, c}, a));
  EXPECT_EQ(rosterFetches, 1);
  EXPECT_TRUE(faces.calls.contains("many:user-a=-/Ann/-"));
  // a is asked for as well because the fake directory notes the roster's names without storing
  // them in the table.
  EXPECT_TRUE(faces.calls.contains("lookup:user-b,user-a")) << faces.calls.join(' ').toStdString();
}

TEST_F(SecretNoticesTest, AClearDuringANameLookupWritesNoRows) {
  bob.sql("DELETE FROM face_directory");
  // A message, an unread count and a draft are put in place so that each of them can be seen to go
  // with the clear.
  bob.sql(
      "INSERT INTO messages (id, conversation_id, sender_id, content, msg_type, created_at, status, attachment) "
      "VALUES ('m1', '" +
      s1 + "', 'user-a', 'x', 12, 1, 2, NULL); INSERT INTO secret_channel_unread VALUES ('" + s1 + "', 3, 1);");
  storage::Draft draft;
  draft.text = QStringLiteral("half a thought");
  drafts.open(s1).keep(draft);
  // The clear runs to its end inside the lookup, so the change resumes on a channel that no longer
  // exists. It also means localClear can't wait for the running change to finish: each would wait
  // for the other and the test would hang.
  faces.onLookUp = [this](QStringList) -> QCoro::Task<void> { co_await notices->localClear(s1); };
  apply(payload(6, {bobId, a, c}, a));
  EXPECT_TRUE(rows().isEmpty());
  // Zero covers both the old message m1 and the notice rows that the interrupted change would have
  // written.
  EXPECT_EQ(bob.scalar("SELECT COUNT(*) FROM messages"), 0);
  EXPECT_EQ(bob.scalar("SELECT COUNT(*) FROM server_channels"), 0);
  EXPECT_EQ(bob.scalar("SELECT COUNT(*) FROM sender_keys"), 0);
  EXPECT_EQ(bob.scalar("SELECT COUNT(*) FROM secret_channel_unread"), 0);
  EXPECT_FALSE(drafts.open(s1).draft());
}

// A removed reader's device hears of the change and, right after, that the channel is gone for
// it; the clear lands while the change is still being applied (here during the list's refresh for
// the new reader), and the change's rows must stay out of the cleared channel.
TEST_F(SecretNoticesTest, AClearWhileAChangeIsAppliedWritesNoRows) {
  // Holds the channel listing open long enough for the clear to land while the change is waiting
  // for it.
  delayMs = 300;
  // A QCoro task starts running when it is called, so the change is under way before anything
  // awaits it.
  QCoro::Task<void> applying = notices->apply(payload(6, {bobId, a, c, d}, b));
  // Clearing before the request has arrived would test a different moment, so the test waits for
  // the counter first.
  ASSERT_TRUE(ravok::test::waitUntil([this] { return channelFetches == 1; }, 5000));
  await(notices->localClear(s1));
  await(std::move(applying));
  EXPECT_TRUE(rows().isEmpty()) << rows().join('\n').toStdString();
}

// Two changes that come close together: the second is told against the list the first left, so
// its rows, its renewal and the list kept are those of the change it is, whatever the timing.
TEST_F(SecretNoticesTest, ChangesAppliedSideBySideTakeTurns) {
  // Each change in these cases moves one reader, so the row index is fixed at 0.
  const auto row = [](qint64 revision, const char* kind, const char* by, const char* name) {
    return QStringLiteral(R"(sys-secret-%1-%2-0 {"kind":"%3","args":{"by":"%4","name":"%5"}})")
        .arg(s1)
        .arg(revision)
        .arg(QLatin1String(kind), QLatin1String(by), QLatin1String(name));
  };
  struct Case {
    const char* name;
    QStringList first, second;
    QStringList rows;
    qint64 renewed;
  };
  // The second list is chosen so that comparing it with the starting {bobId, a, b, c} would go
  // wrong. In "an add undone" it equals the start and would give no row; in "a removal then an
  // add" it would report b's removal a second time. Renewal is expected where either change
  // removes a reader, so two adds leave it at 0.
  const Case cases[] = {
      {"an add undone",
       {bobId, a, b, c, d},
       {bobId, a, b, c},
       {row(6, "added_by", "Ann", "Dan"), row(7, "removed_by", "Ann", "Dan")},
       1},
      {"a removal then an add",
       {bobId, a, c},
       {bobId, a, c, d},
       {row(6, "removed_by", "Ann", "Bea"), row(7, "added_by", "Ann", "Dan")},
       1},
      {"two adds",
       {bobId, a, b, c, d},
       {bobId, a, b, c, d, "user-e"},
       {row(6, "added_by", "Ann", "Dan"), row(7, "added_by", "Ann", "Eda")},
       0},
  };
  bob.sql("INSERT INTO face_directory (kind, id, source, display_name) VALUES ('user', 'user-e', 'stamped', 'Eda')");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    bob.sql("DELETE FROM messages; UPDATE sender_keys SET must_renew = 0");
    // The revision goes back to 5 along with the list; left at 7 by the case before, it would make
    // both notices stale.
    bob.sql(QStringLiteral("UPDATE server_channels SET readers = '%1', reader_revision = 5")
                .arg(QStringList{bobId, a, b, c}.join(',')));
    // Both changes are started before either is awaited, which is what lets them overlap.
    QCoro::Task<void> first = notices->apply(payload(6, k.first, a));
    QCoro::Task<void> second = notices->apply(payload(7, k.second, a));
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(rows().join('\n').toStdString(), k.rows.join('\n').toStdString());
    EXPECT_EQ(mustRenew(), k.renewed);
    EXPECT_EQ(bob.scalar("SELECT reader_revision FROM server_channels WHERE id = '" + s1 + "'"), 7);
    EXPECT_EQ(bob.scalar("SELECT COUNT(*) FROM server_channels WHERE readers = '" + k.second.join(',') + "'"), 1);
  }
}

TEST_F(SecretNoticesTest, GoneClearsAndABurstOfRefreshesCostsOneMoreRun) {
  // Gone carries revision 5, the same as the stored one, and still clears the channel.
  apply(QJsonObject{{"channel_id", s1}, {"server_id", "srv"}, {"gone", true}, {"revision", 5}});
  EXPECT_EQ(bob.scalar("SELECT COUNT(*) FROM server_channels"), 0);

  // The delay keeps the first listing open while the second and third requests come in.
  delayMs = 50;
  auto first = notices->refetchChannels("srv");
  auto second = notices->refetchChannels("srv");
  auto third = notices->refetchChannels("srv");
  await(std::move(first));
  await(std::move(second));
  await(std::move(third));
  // The first request runs at once and the other two share a single run after it, since the
  // listing in flight may predate what they were asked for.
  EXPECT_EQ(channelFetches, 2);
  // The gone notice removed the channel, so here the listing inserts it anew with the service's
  // readers.
  EXPECT_EQ(bob.scalar("SELECT COUNT(*) FROM server_channels WHERE readers = 'user-a,user-b'"), 1)
      << "a listing gives its list to a channel that has none";

  // A secret channel that left the listing is cleared; the files of other channels that left go.
  bob.sql("INSERT INTO server_channels (id, server_id, kind, name, position) VALUES ('tx', 'srv', 'text', 't', 1)");
  // With an empty listing, both the secret channel and the text channel tx have left the server.
  serviceChannels.clear();
  await(notices->refetchChannels("srv"));
  EXPECT_EQ(bob.scalar("SELECT COUNT(*) FROM server_channels"), 0);
  // The secret channel isn't listed here: it goes through the clear, while tx goes through the
  // pruning of files.
  EXPECT_EQ(media.pruned.join(','), "tx");
}

}  // namespace
}  // namespace ravok::sync::test
