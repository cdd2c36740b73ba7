// The conversation list holder on a real store against a scripted service.

#include <gtest/gtest.h>
#include <QJsonArray>

#include "app/core/network/api_test_support.h"
#include "core/network/api_exception.h"
#include "core/storage/conversation_queries.h"
#include "core/storage/device_queries.h"
#include "features/conversations/bloc/conversation_list_bloc.h"
#include "support/database_fixture.h"
#include "support/fake_sync_faces.h"

namespace ravok::conversations {
namespace {

using ravok::test::await;
using ravok::test::HttpRequest;
using ravok::test::HttpResponse;

// Runs ConversationListBloc on a real database against a loopback HTTP service that answers from a
// map keyed by method and path. A test fills answers, writes rows with sql(), then adds an event
// or awaits refresh(). The holder syncs into the database and builds its states from there, so
// tests poll until the expected rows arrive rather than read the state straight away. Changes
// written by sql() reach a listening holder because it announces the tables it touched.
const QString kOwn = QStringLiteral("me");

// Resetting userId makes the session signed out. The device id stays 1 either way.
class FakeSession final : public storage::SignedInDevice {
 public:
  QCoro::Task<std::optional<QString>> getUserId() override { co_return std::optional<QString>(userId); }
  QCoro::Task<std::optional<qint64>> getDeviceId() override { co_return std::optional<qint64>(1); }
  std::optional<QString> userId = kOwn;
};

// Deletes nothing and keeps the set of each prune in call order, so the length of kept is also the
// number of prunes.
class RecordingPictures final : public sync::AvatarPictures {
 public:
  QCoro::Task<void> prune(network::FaceKind, QSet<QString> keep) override {
    kept.append(keep);
    co_return;
  }
  QList<QSet<QString>> kept;
};

QJsonObject conversation(const QString& id, const QString& type, const QJsonObject& more = {}) {
  QJsonObject o{{"id", id}, {"conv_type", type}, {"created_at", "2024-03-05T10:00:00Z"}};
  // Extra fields go in last, so they can replace the defaults as well as add to them.
  for (auto it = more.begin(); it != more.end(); ++it) o.insert(it.key(), it.value());
  return o;
}
QJsonObject member(const QString& id, bool deleted = false) {
  return {{"user_id", id}, {"role", "member"}, {"joined_at", "2024-03-05T10:00:00Z"}, {"deleted", deleted}};
}
// Group names travel as base64 over UTF-8 in group_name_enc, so a test name has to be encoded the
// same way.
QString base64(const QString& text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

class ListTest : public ::testing::Test {
 protected:
  ListTest() : db(storage::test::testDatabaseSetup(dir, clock)) {}
  void SetUp() override {
    ASSERT_TRUE(service.start(clock));
    conversationApi = std::make_unique<network::ConversationApi>(*service.api);
    userApi = std::make_unique<network::UserApi>(*service.api);
    blockApi = std::make_unique<network::BlockApi>(*service.api);
    blocks = std::make_unique<sync::BlockList>(db, *blockApi, clock);
    // The down switch wins over every scripted answer. A path without an answer gets a 404, so a
    // test makes a single profile or member request fail just by leaving it out.
    service.responder.setHandler([this](const HttpRequest& r) {
      if (down) return HttpResponse::error(503, "UNAVAILABLE");
      const auto answer = answers.find(r.method + " " + r.path.toUtf8());
      if (answer == answers.end()) return HttpResponse::error(404, "NOT_FOUND");
      return answer->second;
    });
    // Built last because it is handed the APIs, the database and the fakes set up before it.
    bloc = std::make_unique<ConversationListBloc>(*conversationApi, *userApi, db, session, faces, pictures, *blocks);
  }
  // The holder goes first, while the things it was given and the states vector that record()
  // writes to still exist.
  void TearDown() override { bloc.reset(); }

  void list(const QJsonArray& conversations) {
    // Replaces the earlier answer along with any delay set on it, so a delay has to be set after
    // this call.
    answers["GET /v1/conversations"] =
        HttpResponse::json(200, QJsonDocument(QJsonObject{{"conversations", conversations}}));
  }
  void members(const QString& id, const QJsonArray& list) {
    answers["GET /v1/conversations/" + id.toUtf8() + "/members"] =
        HttpResponse::json(200, QJsonDocument(QJsonObject{{"members", list}}));
  }
  void profile(const QString& id, const QJsonObject& more = {}) {
    QJsonObject o{{"user_id", id}};
    for (auto it = more.begin(); it != more.end(); ++it) o.insert(it.key(), it.value());
    answers["GET /v1/users/" + id.toUtf8()] = HttpResponse::json(200, QJsonDocument(o));
  }
  // Runs `text` and reports the tables it names as changed, as the app's writers do.
  void sql(const QString& text) {
    auto body = [text](storage::Connection& c) {
      c.executeScript(text);
      // The match is on plain text and every change is announced as an insert. A script that
      // touches only app_flags announces nothing, so a test that sets a flag later needs a
      // refresh() to make the holder read it.
      for (const char* table : {"conversations", "messages"}) {
        if (text.contains(QLatin1String(table))) c.notify(QString::fromLatin1(table), storage::UpdateKind::Insert);
      }
    };
    await(db.run(std::move(body)));
  }
  std::optional<storage::Conversation> stored(const QString& id) {
    auto query = [id](storage::Connection& c) {
      auto rows = c.selectRows<storage::Conversation>("WHERE id = ?", id);
      // An id without a row gives an empty optional, which the tests use to show that a
      // conversation was not stored.
      return rows.empty() ? std::optional<storage::Conversation>() : std::optional<storage::Conversation>(rows[0]);
    };
    return await(db.run(std::move(query)));
  }
  // Null in any state but ready. Call it again after each wait, since a new state may have
  // replaced the one it pointed into.
  const ConversationListReady* ready() const { return std::get_if<ConversationListReady>(&bloc->state()); }
  bool waitReady() {
    return ravok::test::sleepUntil([this] { return ready() != nullptr; }, 5000);
  }
  // Gives an empty list both when the state is not ready and when it has no rows, so a test that
  // expects no rows uses waitReady() instead.
  QStringList ids() const {
    QStringList out;
    if (ready()) {
      for (const ConversationListRow& row : ready()->rows) out << row.id;
    }
    return out;
  }
  int requestCount(const QByteArray& target) const {
    int n = 0;
    // Adds 1 for each request whose method and path equal the target, such as "GET
    // /v1/users/gone".
    for (const HttpRequest& r : service.responder.requests()) n += (r.method + " " + r.path.toUtf8()) == target;
    return n;
  }
  // Every state the holder passes through, in order.
  void record() {
    QObject::connect(bloc.get(), &StateHolderBase::stateChanged, bloc.get(),
                     [this] { states.push_back(bloc->state()); });
  }

  ravok::test::TempDir dir;
  ravok::test::FakeClock clock{1'710'000'000'000};
  // Must stay below dir and clock: members are built in declaration order, and the constructor
  // passes both to the database setup.
  storage::AppDatabase db;
  ravok::test::LoopbackService service;
  std::unique_ptr<network::ConversationApi> conversationApi;
  std::unique_ptr<network::UserApi> userApi;
  std::unique_ptr<network::BlockApi> blockApi;
  std::unique_ptr<sync::BlockList> blocks;
  FakeSession session;
  ravok::test::RecordingFaceDirectory faces;
  RecordingPictures pictures;
  std::map<QByteArray, HttpResponse> answers;
  bool down = false;
  std::unique_ptr<ConversationListBloc> bloc;
  std::vector<ConversationListState> states;
};

TEST_F(ListTest, SyncRulesOverOneServiceList) {
  const QString longPeer = QStringLiteral("abcdef0123456789");  // 16 characters
  const QString shortPeer = QStringLiteral("abcdef012345");     // 12 characters
  // The service gives activity times in milliseconds and the table holds seconds, so 1709000000000
  // is stored as 1709000000.
  list({conversation("dLong", "direct", {{"peer_user_id", longPeer}}),
        conversation("dShort", "direct", {{"peer_user_id", shortPeer}, {"last_activity_ts", qint64(1709000000000)}}),
        conversation("dGone", "direct", {{"peer_user_id", "gone"}, {"peer_deleted", true}}),
        conversation("gEmpty", "group", {{"icon", "stampE"}}),
        conversation("gNamed", "group",
                     {{"icon", "stampN"}, {"group_name_enc", base64("  Friends  ")}, {"group_admin_id", kOwn}}),
        conversation("gAlone", "group"), conversation("dNobody", "direct"),
        conversation("dKept", "direct", {{"peer_user_id", "kept"}, {"last_activity_ts", qint64(1700000000000)}})});
  members("dLong", {member(kOwn), member(longPeer)});
  members("dShort", {member(kOwn), member(shortPeer)});
  members("dGone", {member(kOwn), member("gone", true)});
  members("gEmpty", {});
  members("gNamed", {member(kOwn), member("A"), member("B")});
  members("gAlone", {member(kOwn)});
  members("dNobody", {member(kOwn)});
  members("dKept", {member(kOwn), member("kept")});
  profile(shortPeer, {{"username", "  shorty "}, {"avatar", "av1"}});
  profile("kept");  // no username: the stored name stays
  // The long peer's profile fails: its blank stored name gives the shortened id.
  sql("INSERT INTO conversations (id, participant_id, participant_name, last_message_at, conv_type) VALUES "
      "('dGone', 'gone', 'Old Name', NULL, 'direct'), ('dLong', '" +
      longPeer +
      "', '  ', NULL, 'direct'), "
      "('dKept', 'kept', ' Kept ', 1710000000, 'direct');");
  // Marks that conversations older than this device are still to be recorded. The sync is expected
  // to do that and clear the flag.
  sql("INSERT INTO app_flags (key, value) VALUES ('bootstrap_predates_pending', '1');");

  bloc->add(ConversationListLoadRequested{});
  ASSERT_TRUE(waitReady());
  // Three rows were stored beforehand, so a ready state alone does not prove that the sync is
  // done. Eight are listed, and gEmpty and dNobody are dropped, which leaves six.
  ASSERT_TRUE(ravok::test::sleepUntil([this] { return ids().size() == 6; }, 5000)) << ids().join(',').toStdString();

  EXPECT_FALSE(stored("gEmpty")) << "a group listed without members is not stored";
  EXPECT_FALSE(stored("dNobody"));
  // With nobody else in the group, the user's own id takes the participant's place.
  EXPECT_EQ(stored("gAlone")->participantId, kOwn);
  const storage::Conversation named = *stored("gNamed");
  // The first member who is not the user: the list is me, A, B, so A is taken.
  EXPECT_EQ(named.participantId, "A");
  EXPECT_EQ(named.groupName, std::optional<QString>("Friends"));
  EXPECT_EQ(named.memberCount, 3);
  EXPECT_EQ(named.memberIdsJson, std::optional<QString>(R"(["me","A","B"])"));
  EXPECT_EQ(named.groupAdminId, std::optional<QString>(kOwn));
  EXPECT_EQ(stored("dGone")->participantName, std::nullopt) << "a deleted peer clears the stored name";
  EXPECT_EQ(stored("dShort")->participantName, std::optional<QString>("shorty"));
  EXPECT_EQ(stored("dKept")->participantName, std::optional<QString>("Kept"));
  // The service reports 1700000000 seconds, earlier than the stored 1710000000, so the stored
  // value wins.
  EXPECT_EQ(stored("dKept")->lastMessageAt->toSecsSinceEpoch(), 1'710'000'000) << "the stored time never moves back";
  EXPECT_EQ(stored("dShort")->lastMessageAt->toSecsSinceEpoch(), 1'709'000'000);
  EXPECT_EQ(stored("dShort")->unreadCount, 0);

  // The group pictures: the empty group's stamp is recorded and its picture kept.
  EXPECT_TRUE(faces.calls.contains("many:gEmpty=stampE/-/-,gNamed=stampN/-/-,gAlone=-/-/-"))
      << faces.calls.join('\n').toStdString();
  ASSERT_EQ(pictures.kept.size(), 1);
  // The kept set holds every listed group, with or without a stamp, and no direct conversation.
  EXPECT_EQ(pictures.kept[0], (QSet<QString>{"gEmpty", "gNamed", "gAlone"}));
  EXPECT_TRUE(faces.calls.contains("deleted:gone"));
  EXPECT_EQ(requestCount("GET /v1/users/gone"), 0) << "no profile is fetched for a deleted peer";

  QHash<QString, QString> titles;
  for (const ConversationListRow& row : ready()->rows) titles[row.id] = row.title;
  // A 16 character id with no usable name is cut to its first eight characters and an ellipsis.
  EXPECT_EQ(titles["dLong"], QStringLiteral("abcdef01…"));
  EXPECT_EQ(titles["dShort"], "shorty");
  EXPECT_EQ(titles["gNamed"], "Friends");
  // With no group name and no other members there is nothing to build a title from, so it stays
  // empty.
  EXPECT_EQ(titles["gAlone"], "");

  // Conversations that predate this device are marked by the first sync that succeeds, once.
  auto predates = [](storage::Connection& c) {
    return std::make_pair(storage::conversationPredatesDevice(c, "gNamed"), storage::bootstrapPredatesPending(c));
  };
  // The first value says gNamed is now marked as older than the device; the second says the
  // pending flag has been cleared.
  EXPECT_EQ(await(db.run(predates)), std::make_pair(true, false));
}

TEST_F(ListTest, ListOrderPutsRowsWithoutTimeLast) {
  list({});
  sql("INSERT INTO conversations (id, participant_id, last_message_at) VALUES "
      "('none1', 'p1', NULL), ('old', 'p2', 100), ('none2', 'p3', NULL), ('new', 'p4', 200);");
  bloc->add(ConversationListLoadRequested{});
  ASSERT_TRUE(ravok::test::sleepUntil([this] { return ids().size() == 4; }, 5000));
  const QStringList order = ids();
  // Later times come first, so 200 stands above 100. The two rows without a time have no promised
  // order between them and are compared as a set.
  EXPECT_EQ(order.mid(0, 2), (QStringList{"new", "old"}));
  EXPECT_EQ(QSet<QString>(order.begin() + 2, order.end()), (QSet<QString>{"none1", "none2"}));
}

TEST_F(ListTest, SignedOutShowsTheErrorAndAsksNothing) {
  session.userId.reset();
  bloc->add(ConversationListLoadRequested{});
  ASSERT_TRUE(
      ravok::test::sleepUntil([this] { return std::holds_alternative<ConversationListError>(bloc->state()); }, 5000));
  EXPECT_TRUE(std::get<ConversationListError>(bloc->state()).signedOut);
  // The missing user id stops the load before the network: not even the list request goes out.
  EXPECT_TRUE(service.responder.requests().isEmpty());
}

TEST_F(ListTest, ASyncFailureWithStoredRowsTravelsInExactlyOneReadyState) {
  list({conversation("c1", "direct", {{"peer_user_id", "p"}})});
  members("c1", {member(kOwn), member("p")});
  bloc->add(ConversationListLoadRequested{});
  ASSERT_TRUE(ravok::test::sleepUntil([this] { return ids() == QStringList{"c1"}; }, 5000));

  // Recording starts after the first load, so the states counted below belong to the failed
  // refresh and the message that follows it.
  record();
  down = true;
  await(bloc->refresh());  // completes normally with the service down
  ASSERT_TRUE(ravok::test::sleepUntil([this] { return ready() && ready()->failure; }, 5000));
  EXPECT_EQ(ids(), QStringList{"c1"});

  // The service is still down here. The new state comes from the database change alone, and it no
  // longer carries the failure.
  sql("INSERT INTO messages (id, conversation_id, sender_id, content, msg_type, created_at, status) "
      "VALUES ('m1', 'c1', 'p', 'hi', 0, 5, 2);");
  ASSERT_TRUE(ravok::test::sleepUntil([this] { return ready() && ready()->rows[0].preview == "hi"; }, 5000));
  EXPECT_FALSE(ready()->failure);
  int carrying = 0;
  for (const ConversationListState& s : states) {
    // The failure must show up in one state and not be copied into later ones, or the same error
    // would be reported again with each new message.
    if (const auto* r = std::get_if<ConversationListReady>(&s); r && r->failure) ++carrying;
  }
  EXPECT_EQ(carrying, 1);
}

// A list whose first load failed keeps following the database once "Retry" succeeded.
TEST_F(ListTest, ARetryAfterAFailedFirstLoadStartsTheWatches) {
  down = true;
  bloc->add(ConversationListLoadRequested{});
  ASSERT_TRUE(
      ravok::test::sleepUntil([this] { return std::holds_alternative<ConversationListError>(bloc->state()); }, 5000));
  const ConversationListError error = std::get<ConversationListError>(bloc->state());
  EXPECT_FALSE(error.signedOut);
  EXPECT_TRUE(error.error);
  // A failed first load leaves the database watches unstarted, which is why the retry below has to
  // start them.
  EXPECT_FALSE(bloc->listening());

  down = false;
  list({conversation("c1", "direct", {{"peer_user_id", "p"}})});
  members("c1", {member(kOwn), member("p")});
  // The retry goes through refresh() rather than a second load event, so refresh() must also be
  // able to finish a first load.
  await(bloc->refresh());
  ASSERT_TRUE(ravok::test::sleepUntil([this] { return ids() == QStringList{"c1"}; }, 5000));
  EXPECT_TRUE(bloc->listening());

  // No request is involved: c2 can appear only if the watch is running. Its far later time puts it
  // above c1.
  sql("INSERT INTO conversations (id, participant_id, last_message_at) VALUES ('c2', 'q', 9999999999);");
  EXPECT_TRUE(ravok::test::sleepUntil(
      [this] {
        return ids() == QStringList({"c2", "c1"});
      },
      5000))
      << ids().join(',').toStdString();
}

TEST_F(ListTest, DismissingTheBannerWhileLoadingClearsTheFlagAndEmitsNothing) {
  sql("INSERT INTO app_flags (key, value) VALUES ('pending_device_banner', '1');");
  list({});
  // The delay holds the holder in its loading state while the dismissal is handled, so the flag
  // has to be cleared within these 400 ms for the check on recorded states to hold.
  answers["GET /v1/conversations"].delayMs = 400;
  bloc->add(ConversationListLoadRequested{});
  // The loading state is set before add() returns, so no wait is needed.
  ASSERT_TRUE(std::holds_alternative<ConversationListLoading>(bloc->state()));
  record();
  bloc->add(ConversationListDeviceBannerDismissed{});
  auto flag = [](storage::Connection& c) { return storage::pendingDeviceBanner(c); };
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return !await(db.run(flag)); }, 5000));
  EXPECT_TRUE(states.empty());
  ASSERT_TRUE(waitReady());
  // The first ready state is built after the flag was cleared, so it comes without the banner.
  EXPECT_FALSE(ready()->deviceBanner);

  // In a ready state the banner goes at once.
  sql("INSERT INTO app_flags (key, value) VALUES ('pending_device_banner', '1');");
  // Setting the flag announces no table change, so the refresh is what brings the banner into the
  // state.
  await(bloc->refresh());
  ASSERT_TRUE(ravok::test::sleepUntil([this] { return ready()->deviceBanner; }, 5000));
  bloc->add(ConversationListDeviceBannerDismissed{});
  EXPECT_TRUE(ravok::test::sleepUntil([this] { return !ready()->deviceBanner; }, 5000));
}

TEST_F(ListTest, ALiftedBlockRefreshesTheList) {
  list({});
  bloc->add(ConversationListLoadRequested{});
  ASSERT_TRUE(waitReady());
  // Counted after the first load, which made its own request, so that the lifted block accounts
  // for just one more.
  const int before = requestCount("GET /v1/conversations");
  blocks->lifted().publish("someone");
  EXPECT_TRUE(ravok::test::sleepUntil([&] { return requestCount("GET /v1/conversations") == before + 1; }, 5000));
}

TEST_F(ListTest, RowsCarryTheLatestMessageAndTheBadgeSumsUnreadCounts) {
  list({});
  // Row g is newer, 300 against 200, and comes first. Its latest message is m2, at 20 against 10,
  // so the preview is "second".
  sql("INSERT INTO conversations (id, participant_id, last_message_at, unread_count, conv_type, member_count, "
      "group_name) VALUES ('g', 'a', 300, 2, 'group', 3, ' Team '), ('d', 'b', 200, 3, 'direct', 0, NULL);"
      "INSERT INTO messages (id, conversation_id, sender_id, content, msg_type, created_at, status, deleted_by) VALUES "
      "('m1', 'g', 'a', 'first', 0, 10, 2, NULL), ('m2', 'g', 'a', 'second', 0, 20, 2, NULL), "
      "('m3', 'd', 'b', '', 0, 30, 2, 'author');");
  bloc->add(ConversationListLoadRequested{});
  ASSERT_TRUE(ravok::test::sleepUntil([this] { return ids().size() == 2; }, 5000));
  const ConversationListRow& group = ready()->rows[0];
  EXPECT_EQ(group.title, "Team");
  // The title is trimmed while groupName keeps the stored spaces.
  EXPECT_EQ(group.groupName, std::optional<QString>(" Team "));
  EXPECT_EQ(group.preview, "second");
  EXPECT_EQ(group.memberCount, std::optional<qint64>(3));
  // The stored participant of the group is "a", but a group's row leaves the field empty so that
  // it is not taken for a direct peer.
  EXPECT_EQ(group.participantId, "");
  EXPECT_EQ(ready()->rows[1].deletedBy, std::optional(storage::MessageDeletedBy::author));
  // The total is taken over both conversations: 2 + 3.
  EXPECT_EQ(bloc->unreadTotal(), 5);
}

}  // namespace
}  // namespace ravok::conversations
