// Presence as every person view shows it, through the app's rule over the window's FriendsCubit:
// the chat header of a friend gets a dot and a word that follow the store live; a non-friend the
// store knows, or anybody before the friends are known, gets neither.

#include "../conversations/conversations_fakes.h"
#include "app/people_pages.h"
#include "features/conversations/conversation_header_view_model.h"
#include "people_fakes.h"
#include "shared/design/widgets/design_labels.h"

namespace ravok::people::test {
namespace {

using ravok::test::QmlHarness;
using ravok::test::waitUntil;
using Dot = design::presence_values::Value;

struct PresenceViewTest : storage::test::DatabaseTest, PeopleScreen {
  conversations::ConversationHeaderViewModel& header(const QString& peer) {
    conversations::HeaderInputs inputs;
    inputs.conversationId = "d-" + peer;
    inputs.title = peer;
    inputs.participantId = peer;
    model = std::make_unique<conversations::ConversationHeaderViewModel>(env, placing, inputs);
    return *model;
  }

  storage::AppDatabase& tables = storage::test::DatabaseTest::database();
  FakeVerbs verbs;
  FakeSync sync;
  sync::FriendPresenceStore store;
  FriendsCubit friends{tables, verbs, sync};
  app::FriendPresenceFacts presence{&friends, &store};
  conversations::test::FakePeers peers;
  conversations::test::FakePeople people;
  conversations::test::FakeCalls calls;
  conversations::ConversationsEnv env{stage.clock, stage.translations, overlays, {}, peers, people, presence};
  conversations::CallPlacing placing{
      calls, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }, {}};
  std::unique_ptr<conversations::ConversationHeaderViewModel> model;
  QmlHarness harness;
};

TEST_F(PresenceViewTest, OnlyFriendsHaveADotAndAWordAndTheyFollowTheStore) {
  storeFriends(*db, {{"ada", "ada"}}, {{"bo", "bo", "out"}});
  store.apply(QJsonObject{{"user_id", "ada"}, {"state", "online"}});
  store.apply(QJsonObject{{"user_id", "bo"}, {"state", "online"}});
  auto& ada = header("ada");
  ASSERT_NE(harness.load(QUrl("qrc:/qt/qml/Ravok/Features/Conversations/ConversationHeader.qml"),
                         {{"viewModel", QVariant::fromValue(&ada)}}, QSize(600, 64)),
            nullptr);
  {
    // A holder made now has not heard the friends table yet: no dot.
    FriendsCubit fresh{tables, verbs, sync};
    app::FriendPresenceFacts rule{&fresh, &store};
    EXPECT_FALSE(rule.presenceOf("ada")) << "no dot before the friends are known";
  }
  ASSERT_TRUE(waitUntil([&] { return ada.presence() == Dot::Online; })) << "a friend: live from the cubit";
  EXPECT_EQ(textOf(harness, "conversation-header", "subtitle"), "Online");
  EXPECT_TRUE(shown(harness, "presence-dot"));

  store.apply(QJsonObject{{"user_id", "ada"}, {"state", "away"}});
  EXPECT_EQ(ada.presence(), Dot::Away);
  EXPECT_EQ(textOf(harness, "conversation-header", "subtitle"), "Away");
  store.clear();  // the connection dropped
  EXPECT_EQ(ada.presence(), Dot::Offline);
  EXPECT_EQ(textOf(harness, "conversation-header", "subtitle"), "Offline");

  // Unfriended: dot and word go with the next state of the cubit.
  storeFriends(*db, {});
  ASSERT_TRUE(waitUntil([&] { return ada.presence() == Dot::None; }));
  EXPECT_EQ(textOf(harness, "conversation-header", "subtitle"), "");
  EXPECT_FALSE(shown(harness, "presence-dot"));

  // A requested friendship is no friendship, whatever the store holds.
  conversations::HeaderInputs asked;
  asked.conversationId = "d-bo";
  asked.participantId = "bo";
  conversations::ConversationHeaderViewModel bo(env, placing, asked);
  EXPECT_EQ(bo.presence(), Dot::None);
  EXPECT_EQ(bo.subtitle(), "");
  EXPECT_FALSE(presence.presenceOf("bo"));
  EXPECT_FALSE(presence.presenceOf("")) << "nobody for the empty id";
}

TEST_F(PresenceViewTest, ChangesNameOnlyTheirOwnPeople) {
  storeFriends(*db, {{"ada", "ada"}, {"cem", "cem"}});
  ASSERT_TRUE(waitUntil([&] { return friends.state().friends.size() == 2; }));
  QStringList heard;
  Subscription watch = presence.presenceChanges([&](const QString& id) { heard << id; });
  store.apply(QJsonObject{{"user_id", "cem"}, {"state", "online"}});
  store.apply(QJsonObject{{"user_id", "zed"}, {"state", "online"}});  // not a friend
  storeFriends(*db, {{"ada", "ada"}, {"cem", "cem"}, {"dan", "dan"}});
  ASSERT_TRUE(waitUntil([&] { return heard.contains("dan"); })) << "a new friend is named once";
  EXPECT_EQ(heard, (QStringList{"cem", "dan"}));
}

}  // namespace
}  // namespace ravok::people::test
