// Three real cores through the loopback service: A makes a group with B and C, renames it, gives it
// a picture and removes C; B's conversation list follows: the new name, the picture through the
// avatar cache, the smaller roster, and a new message moving the group to the top.

#include "app/service_media_sources.h"
#include "core/media/avatar_cache.h"
#include "core/network/attachment_api.h"
#include "core/network/invite_api.h"
#include "features/conversations/bloc/conversation_list_bloc.h"
#include "features/conversations/service_ports.h"
#include "service_fixture.h"
#include "support/task_helpers.h"
#include "sync_core.h"

namespace ravok::devservice::test {
namespace {

using conversations::ConversationListBloc;
using conversations::ConversationListReady;
using conversations::ConversationListRow;
using ravok::test::await;
using ravok::test::sleepUntil;

class GroupListFlowTest : public ServiceTest {
 protected:
  std::unique_ptr<SyncCore> signUp(const QString& email, const QString& username) {
    auto core = std::make_unique<SyncCore>(service->baseUrl());
    await(core->auth->registerAccount(email, "password1", username));
    core->verify(email, service->mailedCode(email));
    return core;
  }
};

// B's list over B's own core, with a real avatar cache.
struct ListSide {
  explicit ListSide(SyncCore& core)
      : avatarApi(*core.api),
        cache(*core.db, avatarApi),
        pictures(cache),
        bloc(*core.conversations, *core.users, *core.db, *core.tokens, core.faces, pictures, *core.blocks) {}
  const ConversationListReady* ready() const { return std::get_if<ConversationListReady>(&bloc.state()); }
  std::optional<ConversationListRow> row(const QString& id) const {
    if (ready()) {
      for (const ConversationListRow& r : ready()->rows) {
        if (r.id == id) return r;
      }
    }
    return std::nullopt;
  }
  QString first() const { return ready() && !ready()->rows.empty() ? ready()->rows.front().id : QString(); }

  network::AvatarApi avatarApi;
  media::AvatarCache cache;
  app::MediaAvatarPictures pictures;
  ConversationListBloc bloc;
};

TEST_F(GroupListFlowTest, BsListFollowsWhatTheAdminDoesToTheGroup) {
  // The service's times and the cores' own (the system clock) are compared in the list.
  clock.setNow(QDateTime::currentMSecsSinceEpoch());
  auto a = signUp("a@example.com", "anna");
  auto b = signUp("b@example.com", "bora");
  auto c = signUp("c@example.com", "cem");
  for (SyncCore* core : {a.get(), b.get(), c.get()}) ASSERT_TRUE(core->start());

  ListSide side(*b);
  side.bloc.add(conversations::ConversationListLoadRequested{});
  ASSERT_TRUE(sleepUntil([&] { return side.ready() != nullptr; }, 10000));

  // A works through the group info's own service port, as its screen does.
  ListSide aSide(*a);
  network::InviteApi aInvites(*a->api);
  QStringList copied;
  conversations::ServiceGroupInfo aInfo({*a->tokens, *a->db, *a->conversations, aInvites, aSide.avatarApi, a->faces,
                                         *a->creation, aSide.bloc, [&](const QString& text) { copied << text; }});

  const QString group = await(a->creation->createGroupConversation({b->userId(), c->userId()}, "Trip"));
  // Names are plain text: markup in a name is kept as typed, never interpreted.
  const QString renamed = QStringLiteral("Trip <b>2027</b>");
  await(aInfo.rename(group, renamed));
  EXPECT_EQ(await(aInfo.storedGroupName(group)), std::optional<QString>(renamed));
  EXPECT_TRUE(await(aInfo.createInvite(group)).startsWith("https://"));
  const QByteArray jpeg = QByteArray::fromHex("ffd8ffe000104a464946") + QByteArray(64, 'p');
  await(conversations::uploadGroupPicture(aSide.avatarApi, aSide.bloc, group, jpeg));
  // B talks to C directly after the group was made, so the direct conversation is newer.
  const QString direct = await(b->creation->ensureDirectConversation(c->userId()));
  b->sendText(direct, "hi cem");
  ASSERT_TRUE(b->outboxDrained());

  await(side.bloc.refresh());
  ASSERT_TRUE(sleepUntil([&] { return side.row(group) && side.row(direct); }, 10000));
  EXPECT_EQ(side.row(group)->title, renamed);
  EXPECT_EQ(side.row(group)->memberCount, std::optional<qint64>(3));

  // The sync recorded the group's picture stamp; the avatar cache fetches the picture by it.
  QString stamp;
  for (const QString& call : b->faces.calls) {
    const QString prefix = "many:" + group + "=";
    if (call.startsWith(prefix)) stamp = call.mid(prefix.size()).section('/', 0, 0);
  }
  ASSERT_FALSE(stamp.isEmpty() || stamp == "-") << b->faces.calls.join('\n').toStdString();
  EXPECT_EQ(await(side.cache.bytesFor(network::FaceKind::group, group, stamp)), std::optional<QByteArray>(jpeg));

  await(aInfo.removeMember(group, c->userId()));
  EXPECT_EQ(await(aInfo.members(group)).size(), 2);
  await(side.bloc.refresh());
  EXPECT_TRUE(sleepUntil([&] { return side.row(group) && side.row(group)->memberCount == 2; }, 10000));

  // A's new message reaches B and moves the group above the direct conversation.
  ASSERT_TRUE(sleepUntil([&] { return side.first() == direct; }, 10000));
  clock.setNow(QDateTime::currentMSecsSinceEpoch() + 60'000);  // a minute later: no tie in whole seconds
  a->sendText(group, "see you there");
  const std::optional<network::WsEvent> arrived = b->next("new_message");
  ASSERT_TRUE(arrived);
  EXPECT_EQ(b->open(*arrived), "see you there");
  EXPECT_TRUE(sleepUntil([&] { return side.first() == group; }, 10000)) << side.first().toStdString();
  EXPECT_EQ(side.row(group)->preview, "see you there");
  EXPECT_EQ(side.row(group)->unreadCount, 1);
}

}  // namespace
}  // namespace ravok::devservice::test
