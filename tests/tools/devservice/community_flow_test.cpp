// Community unread with real cores through the loopback service: A joins B's server by invite;
// what B posts (a mention, an answer to A, plain messages) shows in A's pull, live messages raise
// the counts and a deletion lowers them, a read position moved through the service clears its
// channel, and leaving the server drops its channels. Also the service's side of it: history
// pages, read positions, rosters, deletion rights and taken-down servers.

#include <QJsonArray>

#include "core/network/server_api.h"
#include "core/network/server_invite_api.h"
#include "core/sync/community_unread_sync.h"
#include "service_fixture.h"
#include "signed_up_core.h"
#include "support/fake_window_state_source.h"
#include "support/task_helpers.h"
#include "sync_core.h"

namespace ravok::devservice::test {
namespace {

using ravok::test::await;
using ravok::test::waitUntil;
using Mentions = QSet<qint64>;

class NothingOnScreen final : public sync::ViewedThreads {
 public:
  bool isViewingChannel(const QString&) const override { return false; }
};

// A core's community unread: the store and the sync over the core's clients and socket.
struct UnreadSide {
  explicit UnreadSide(SyncCore& core)
      : positions(*core.api),
        channels(*core.api),
        sync(*core.ws, store, positions, channels, *core.servers, *core.tokens, viewed, window) {}
  ~UnreadSide() { await(sync.dispose()); }

  network::ReadPositionApi positions;
  network::ChannelApi channels;
  sync::CommunityUnreadStore store;
  NothingOnScreen viewed;
  ravok::test::FakeWindowStateSource window;
  sync::CommunityUnreadSync sync;
};

class CommunityFlowTest : public ServiceTest {
 protected:
  // Posts into a plain channel over the core's socket; the service's id of the message.
  static qint64 post(SyncCore& core, const QString& channelId, const QString& text,
                     std::optional<qint64> replyTo = std::nullopt) {
    static int sent = 0;
    const QString clientId = QStringLiteral("post-%1").arg(++sent);
    core.ws->sendChannelMessage(channelId, clientId, text, std::nullopt, false, replyTo);
    for (;;) {
      const std::optional<network::WsEvent> ack = core.next("channel_ack");
      if (!ack) return 0;
      if (ack->payload->value("client_msg_id").toString() == clientId)
        return ack->payload->value("message_id").toInteger();
    }
  }
  static sync::CommunityChannelUnread entry(const QString& server, std::optional<qint64> lastRead,
                                            std::optional<qint64> latest, Mentions mentions = {}) {
    return sync::CommunityChannelUnread{server, lastRead, latest, std::move(mentions)};
  }
  Reply get(const QString& path, const Account& who) { return call("GET", path, {}, who.access); }
};

TEST_F(CommunityFlowTest, APullShowsWhatWasPostedAndTheSocketKeepsItLive) {
  auto a = signedUpCore(*service, "a@example.com", "ann");
  auto b = signedUpCore(*service, "b@example.com", "bob");
  for (SyncCore* core : {a.get(), b.get()}) ASSERT_TRUE(core->start());
  const network::ServerSummary server = await(b->servers->createServer("Club"));
  const std::optional<network::ChannelSummary> general =
      await(b->servers->createChannel(server.id, ChannelKind::text, "general", {}));
  const std::optional<network::ChannelSummary> games =
      await(b->servers->createChannel(server.id, ChannelKind::text, "games", {}));
  ASSERT_TRUE(general && games);
  const network::ServerInviteCode code = await(b->invites->regenerate(server.id));
  ASSERT_TRUE(await(a->invites->redeem(code.code)).joined);
  clock.advance(Millis(1000));  // the posts come after the join

  const qint64 hello = post(*a, general->id, "hello all");
  const qint64 answer = post(*b, general->id, "welcome", hello);
  const qint64 plain = post(*b, general->id, "plain");
  const qint64 mention = post(*b, games->id, "<@" + a->userId() + "> see this");
  ASSERT_TRUE(hello && answer && plain && mention);

  UnreadSide unread(*a);
  unread.sync.start();
  // Until the pull has reached both channels: A's socket may still hand over the posts' arrivals,
  // which name no server, before the pull ends.
  ASSERT_TRUE(waitUntil([&] {
    return unread.store.channels().size() == 2 && unread.store.channel(general->id).serverId &&
           unread.store.channel(games->id).serverId;
  }));
  EXPECT_EQ(unread.store.channel(general->id), entry(server.id, std::nullopt, plain, {answer}));
  EXPECT_EQ(unread.store.channel(games->id), entry(server.id, std::nullopt, mention, {mention}));

  // Live: a mention and a plain message raise the counts; B deletes the mention again.
  const qint64 again = post(*b, games->id, "<@" + a->userId() + "> again");
  const qint64 more = post(*b, general->id, "more");
  EXPECT_TRUE(waitUntil([&] {
    return unread.store.channel(games->id) == entry(server.id, std::nullopt, again, {mention, again}) &&
           unread.store.channel(general->id) == entry(server.id, std::nullopt, more, {answer});
  }));
  b->ws->sendChannelDelete(games->id, again);
  EXPECT_TRUE(
      waitUntil([&] { return unread.store.channel(games->id) == entry(server.id, std::nullopt, again, {mention}); }));
  // A later pull does not bring the deleted mention back, and the latest is what remains. A call
  // while a pull runs gets that pull's completion, and on a slow run one (a reconnection's) may have
  // read the service before the deletion: the pull after it is the one that counts.
  await(unread.sync.pull(server.id));
  await(unread.sync.pull(server.id));
  EXPECT_EQ(unread.store.channel(games->id), entry(server.id, std::nullopt, mention, {mention}));

  // A read position moved through the service clears the channel at the next pull.
  await(unread.positions.setReadPosition(general->id, more));
  await(unread.sync.pull(server.id));
  EXPECT_EQ(unread.store.channel(general->id), entry(server.id, more, more));
  EXPECT_FALSE(unread.store.channel(general->id).isUnread());

  // Leaving drops the server's channels at the next full pull.
  QList<QSet<QString>> published;
  Subscription listening = unread.store.changes().listen([&](const QSet<QString>& ids) { published << ids; });
  await(a->servers->leaveServer(server.id));
  await(unread.sync.pullAll());
  EXPECT_TRUE(unread.store.channels().isEmpty());
  EXPECT_EQ(published, (QList<QSet<QString>>{{general->id, games->id}}));
}

TEST_F(CommunityFlowTest, TheServiceKeepsHistoryPositionsRostersAndDeletionRights) {
  const Account owner = signUp("o@example.com", "owner");
  const Account member = signUp("m@example.com", "member");
  const Account outsider = signUp("x@example.com", "outsider");
  const QString serverId = call("POST", "/v1/servers", {{"name", "Club"}}, owner.access).body.value("id").toString();
  const QString channelId =
      call("POST", "/v1/servers/" + serverId + "/channels", {{"kind", "text"}, {"name", "general"}}, owner.access)
          .body.value("id")
          .toString();
  call("POST", "/v1/servers/" + serverId + "/channels", {{"kind", "voice"}, {"name", "talk"}}, owner.access);
  const QString code =
      call("POST", "/v1/servers/" + serverId + "/invites", {}, owner.access).body.value("code").toString();
  call("POST", "/v1/invites/" + code + "/redeem", {}, member.access);

  auto ownerSocket = connect(owner.access);
  auto memberSocket = connect(member.access);
  ASSERT_TRUE(ownerSocket->waitConnected() && memberSocket->waitConnected());
  QList<qint64> ids;
  for (int i = 1; i <= 5; ++i) {
    ownerSocket->send(
        "channel_send",
        {{"channel_id", channelId}, {"client_msg_id", QString("c%1").arg(i)}, {"text", QString("m%1").arg(i)}});
    const std::optional<QJsonObject> ack = ownerSocket->next("channel_ack");
    ASSERT_TRUE(ack);
    ids << ack->value("message_id").toInteger();
    // Every member hears it, the sender's own sockets included.
    const std::optional<QJsonObject> heard = memberSocket->next("channel_message");
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->value("id").toInteger(), ids.last());
    EXPECT_EQ(heard->value("text").toString(), QString("m%1").arg(i));
    EXPECT_TRUE(ownerSocket->next("channel_message"));
  }
  // An answer names the message it answers; one to a message of another channel is refused.
  memberSocket->send("channel_send",
                     {{"channel_id", channelId}, {"client_msg_id", "r"}, {"text", "yes"}, {"reply_to", ids[1]}});
  const std::optional<QJsonObject> reply = ownerSocket->next("channel_message");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->value("reply_to").toObject().value("from_user").toString(), owner.userId);
  EXPECT_EQ(reply->value("reply_to").toObject().value("id").toInteger(), ids[1]);
  ids << reply->value("id").toInteger();
  memberSocket->send("channel_send",
                     {{"channel_id", channelId}, {"client_msg_id", "bad"}, {"text", "?"}, {"reply_to", 999999}});
  EXPECT_EQ(memberSocket->next("error")->value("code").toString(), "VALIDATION_FAILED");

  // History: newest first; after a cursor, the messages that follow it.
  auto history = [&](const QString& query) {
    QList<qint64> page;
    for (const QJsonValue& m :
         get("/v1/channels/" + channelId + "/messages?" + query, member).body.value("messages").toArray())
      page << m.toObject().value("id").toInteger();
    return page;
  };
  EXPECT_EQ(history("limit=2"), (QList<qint64>{ids[5], ids[4]}));
  EXPECT_EQ(history("after=" + QString::number(ids[0]) + "&limit=2"), (QList<qint64>{ids[2], ids[1]}));
  EXPECT_EQ(history("before=" + QString::number(ids[2]) + "&limit=5"), (QList<qint64>{ids[1], ids[0]}));
  EXPECT_EQ(get("/v1/channels/" + channelId + "/messages?limit=500", member).code(), "VALIDATION_FAILED");
  EXPECT_EQ(get("/v1/channels/" + channelId + "/messages", outsider).status, 403);

  // Deleting: the member may not delete the owner's message; the owner may delete any.
  memberSocket->send("channel_delete", {{"channel_id", channelId}, {"message_id", ids[4]}});
  EXPECT_EQ(memberSocket->next("error")->value("code").toString(), "FORBIDDEN");
  ownerSocket->send("channel_delete", {{"channel_id", channelId}, {"message_id", ids[5]}});
  const std::optional<QJsonObject> gone = memberSocket->next("channel_message_deleted");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->value("message_id").toInteger(), ids[5]);
  EXPECT_TRUE(gone->value("by_moderator").toBool());
  const QJsonObject deleted = get("/v1/channels/" + channelId + "/messages?limit=1", member)
                                  .body.value("messages")
                                  .toArray()
                                  .first()
                                  .toObject();
  EXPECT_TRUE(deleted.value("deleted").isObject());
  EXPECT_EQ(deleted.value("text").toString(), "");

  // Read positions: plain channels only, the latest message not deleted.
  EXPECT_EQ(
      call("PUT", "/v1/channels/" + channelId + "/read-position", {{"last_read_message_id", ids[2]}}, member.access)
          .status,
      200);
  const QJsonArray positions =
      get("/v1/servers/" + serverId + "/read-positions", member).body.value("positions").toArray();
  ASSERT_EQ(positions.size(), 1);
  EXPECT_EQ(positions[0].toObject().value("last_read_message_id").toInteger(), ids[2]);
  EXPECT_EQ(positions[0].toObject().value("latest_message_id").toInteger(), ids[4]);
  EXPECT_FALSE(get("/v1/servers/" + serverId + "/read-positions", owner)
                   .body.value("positions")
                   .toArray()[0]
                   .toObject()
                   .contains("last_read_message_id"));
  EXPECT_EQ(get("/v1/servers/" + serverId + "/read-positions", outsider).status, 403);

  // The roster pages with join times; the owner cannot leave, a member can.
  const Reply first = get("/v1/servers/" + serverId + "/members?limit=1", member);
  ASSERT_EQ(first.body.value("members").toArray().size(), 1);
  EXPECT_TRUE(first.body.value("members").toArray()[0].toObject().contains("joined_at"));
  const QString cursor = first.body.value("next_cursor").toString();
  const Reply second = get("/v1/servers/" + serverId + "/members?limit=1&after=" + cursor, member);
  ASSERT_EQ(second.body.value("members").toArray().size(), 1);
  EXPECT_FALSE(second.body.contains("next_cursor"));
  const QSet<QString> roster{first.body.value("members").toArray()[0].toObject().value("user_id").toString(),
                             second.body.value("members").toArray()[0].toObject().value("user_id").toString()};
  EXPECT_EQ(roster, (QSet<QString>{owner.userId, member.userId}));
  EXPECT_EQ(call("DELETE", "/v1/servers/" + serverId + "/members/me", {}, owner.access).code(), "OWNER_CANNOT_LEAVE");
  EXPECT_EQ(call("DELETE", "/v1/servers/" + serverId + "/members/me", {}, member.access).status, 200);
  EXPECT_TRUE(get("/v1/servers", member).body.value("servers").toArray().isEmpty());

  // A server taken down is listed with its record.
  service->takeDownServer(serverId, "abuse");
  const QJsonObject listed = get("/v1/servers", owner).body.value("servers").toArray()[0].toObject();
  EXPECT_EQ(listed.value("taken_down").toObject().value("reason").toString(), "abuse");
  EXPECT_TRUE(listed.value("taken_down").toObject().contains("since"));
}

}  // namespace
}  // namespace ravok::devservice::test
