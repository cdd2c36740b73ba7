// The conversation header for direct and group conversations, and placing a call from it.

#include "conversations_fakes.h"
#include "features/conversations/conversation_header_view_model.h"
#include "shared/design/widgets/design_labels.h"

namespace ravok::conversations::test {
namespace {

using ravok::test::QmlHarness;

// Drives the conversation header's model and QML over fakes, and places calls through
// placeCallFromConversation without going through the QML. HeaderTest answers conversation lookups
// from rows and the signed-in id from ownId, so a test changes an outcome by editing those or the
// sets in peers. show() builds a model and loads the header over it, while place() waits for one
// attempt and returns its refusal. Tests that edit peers directly call peerChanged() afterwards,
// before they look at the header again.
storage::Conversation stored(const QString& id, const QString& type, const QString& peer, const QString& name = {}) {
  storage::Conversation c;
  c.id = id;
  c.convType = type;
  c.participantId = peer;
  if (!name.isNull()) c.participantName = name;
  return c;
}

struct HeaderTest : ScreenBase, ::testing::Test {
  std::optional<QString> ownId = QStringLiteral("me");
  // The padded name checks trimming: the placed call carries "Ada". The peer of d0 is a single
  // space, which counts as having no peer.
  QHash<QString, storage::Conversation> rows{{"d1", stored("d1", "direct", "ada", "  Ada  ")},
                                             {"g1", stored("g1", "group", "x")},
                                             {"d0", stored("d0", "direct", " ")}};
  // Both lambdas capture this, so they read ownId and rows at the time of the call and a test may
  // change them between attempts. As coroutines they use the captures of the lambda object itself,
  // which therefore has to outlive any attempt still running.
  CallPlacing placing{calls,
                      [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(ownId); },
                      [this](QString id) -> QCoro::Task<std::optional<storage::Conversation>> {
                        co_return rows.contains(id) ? std::optional(rows.value(id)) : std::nullopt;
                      }};
  QObject context;  // the view that placed the call
  // Models replaced by show() stay alive here, because QML loaded earlier may still point at them
  // until the next load.
  std::vector<std::unique_ptr<ConversationHeaderViewModel>> retired;
  std::unique_ptr<ConversationHeaderViewModel> model;
  // Declared after the models, so it is destroyed first and the loaded QML is gone before the
  // models it is bound to.
  QmlHarness harness;

  QObject* show(HeaderInputs inputs, std::function<void()> onGroupInfo = {}) {
    if (model) retired.push_back(std::move(model));
    model = std::make_unique<ConversationHeaderViewModel>(env, placing, std::move(inputs), std::move(onGroupInfo));
    QObject* root = harness.load(QUrl("qrc:/qt/qml/Ravok/Features/Conversations/ConversationHeader.qml"),
                                 {{"viewModel", QVariant::fromValue(model.get())}}, QSize(560, 64));
    if (root) root->setProperty("width", 560);  // as the page lays it out
    return root;
  }
  CallRefusal place(const QString& id, bool video = false) {
    return ravok::test::await(placeCallFromConversation(env, placing, &context, id, video));
  }
};

TEST_F(HeaderTest, DirectHeaderOffersCallsOnlyForAPeerThatIsThere) {
  stage.directory.setName("ada", "Ada Lovelace");
  ASSERT_NE(show({"d1", "Ada", false, "ada", std::nullopt, false}), nullptr);
  EXPECT_EQ(textOf(harness, "conversation-header", "title"), "Ada Lovelace");
  // The full height holds even though no presence is known and the subtitle is empty. A group
  // without a member count gets 56 instead.
  EXPECT_EQ(model->headerHeight(), 64);
  EXPECT_TRUE(shown(harness, "chat-call"));
  EXPECT_TRUE(shown(harness, "chat-video-call"));
  EXPECT_FALSE(shown(harness, "chat-group-info"));
  peers.blocked.insert("ada");
  model->peerChanged();
  EXPECT_FALSE(shown(harness, "chat-call"));
  // The block is lifted before the deletion is set, so the hidden button below can only come from
  // the deletion.
  peers.blocked.clear();
  peers.deleted.insert("ada");
  model->peerChanged();
  EXPECT_FALSE(shown(harness, "chat-video-call"));
  model->openProfile();
  EXPECT_EQ(people.calls, QStringList{"profile ada 1"}) << "the header opens the profile from the conversation";
}

TEST_F(HeaderTest, DirectHeaderFollowsThePeersPresence) {
  ASSERT_NE(show({"d1", "Ada", false, "ada", std::nullopt, false}), nullptr);
  EXPECT_EQ(textOf(harness, "conversation-header", "subtitle"), "") << "nothing known, no word";
  EXPECT_FALSE(shown(harness, "presence-dot"));
  presence.set("bo", FriendPresenceState::online);
  EXPECT_EQ(model->presence(), design::presence_values::None) << "another user's change";
  const struct {
    FriendPresenceState state;
    QString en;
    QString tr;
    int dot;
  } cases[] = {{FriendPresenceState::online, "Online", "Çevrimiçi", design::presence_values::Online},
               {FriendPresenceState::away, "Away", "Uzakta", design::presence_values::Away},
               {FriendPresenceState::offline, "Offline", "Çevrimdışı", design::presence_values::Offline}};
  for (const auto& c : cases) {
    // Every round starts in English, sets the state, then switches to Turkish without touching the
    // presence, so the subtitle has to follow a language change alone.
    stage.translations.install("en");
    presence.set("ada", c.state);
    EXPECT_EQ(textOf(harness, "conversation-header", "subtitle"), c.en);
    EXPECT_EQ(model->presence(), c.dot);
    EXPECT_TRUE(shown(harness, "presence-dot"));
    stage.translations.install("tr");
    EXPECT_EQ(textOf(harness, "conversation-header", "subtitle"), c.tr);
  }

  // A group has no peer and so no presence, whatever the store holds for the empty id.
  presence.states[""] = FriendPresenceState::online;
  // Built after the empty id was marked online, so a model that looked up that id would pick up
  // the state at once.
  ConversationHeaderViewModel group(env, placing, {"g1", "Trip", true, "", 2, false});
  EXPECT_EQ(group.presence(), design::presence_values::None);
  stage.translations.install("en");
  EXPECT_EQ(group.subtitle(), "2 members");
}

TEST_F(HeaderTest, GroupHeaderShowsOnlyGroupInfo) {
  int toggled = 0;
  ASSERT_NE(show({"g1", "Trip", true, "", 4, false}, [&] { ++toggled; }), nullptr);
  EXPECT_EQ(textOf(harness, "conversation-header", "subtitle"), "4 members");
  EXPECT_FALSE(shown(harness, "chat-call"));
  EXPECT_TRUE(shown(harness, "chat-group-info"));
  click(harness, "chat-group-info");
  EXPECT_EQ(toggled, 1);
  model->setInfoOpen(true);
  std::unique_ptr<design::RowActionList> menu(model->menuActions());
  // With the pane open the menu still offers its one action, but running it leaves the count at
  // the 1 from the click.
  ASSERT_EQ(menu->actions().size(), 1);
  menu->actions()[0].onSelected();
  EXPECT_EQ(toggled, 1) << "nothing while the pane is already open";

  // No member count and no group info callback: the header shrinks to 56, and groupInfo() pushes
  // the route where the first model ran the callback.
  HeaderInputs noCount{"g1", "Trip", true, "", std::nullopt, false};
  ConversationHeaderViewModel plain(env, placing, noCount);
  EXPECT_EQ(plain.headerHeight(), 56);
  plain.groupInfo();
  settle();
  EXPECT_EQ(moves.lines, QStringList{"push /group/g1/info"});
}

TEST_F(HeaderTest, PlacingACallRefusesWithAToastOrOpensTheOutgoingCall) {
  EXPECT_EQ(place("d1", true), CallRefusal::none);
  settle();
  EXPECT_EQ(calls.placed, QStringList{"d1 ada Ada 1"});
  EXPECT_EQ(moves.lines, QStringList{"push /calls/outgoing"});

  calls.busy = true;
  EXPECT_EQ(place("d1"), CallRefusal::alreadyInCall);
  calls.busy = false;
  EXPECT_EQ(place("g1"), CallRefusal::oneToOneOnly);
  // An unknown id is refused for the same reason as a group.
  EXPECT_EQ(place("nowhere"), CallRefusal::oneToOneOnly);
  EXPECT_EQ(place("d0"), CallRefusal::noPeer);
  peers.blocked.insert("ada");
  EXPECT_EQ(place("d1"), CallRefusal::blocked);
  // The peer is still blocked here, so this also shows that a missing identity is reported ahead
  // of a block.
  ownId.reset();
  EXPECT_EQ(place("d1"), CallRefusal::missingIdentity);
  EXPECT_EQ(calls.placed.size(), 1) << "no refused call reaches the call screens";
  // Six attempts were refused: one busy, two not one-to-one, one without a peer, one blocked and
  // one without an identity. Each left one failure toast.
  EXPECT_EQ(overlays.calls.filter("failure").size(), 6);
  EXPECT_TRUE(overlays.calls.contains("toast You're already in a call failure"));
}

TEST_F(HeaderTest, Shots) {
  stage.directory.setName("ada", "Ada Lovelace");
  presence.set("ada", FriendPresenceState::online);
  ASSERT_NE(show({"d1", "Ada", false, "ada", std::nullopt, false}), nullptr);
  stage.shoot(harness, "conversations-header-direct");
  ASSERT_NE(show({"g1", "Weekend trip", true, "", 4, false}), nullptr);
  model->setInfoOpen(true);
  stage.shoot(harness, "conversations-header-group");
}

}  // namespace
}  // namespace ravok::conversations::test
