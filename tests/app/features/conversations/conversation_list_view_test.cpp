// The chats page and list view in their states, the row texts and the row actions.

#include <QSignalSpy>

#include "conversations_fakes.h"
#include "core/network/api_exception.h"
#include "shared/design/widgets/design_labels.h"

namespace ravok::conversations::test {
namespace {

using ravok::test::QmlHarness;

// Shows the chats page over a scripted list source: a test passes a state to FakeListSource::set()
// and checks the QML, or the model's rows and row actions without any QML. The doors write to
// moves.lines, the list that route pushes also land in, so tests read all navigation in one place
// and clear it between steps. row() gives a direct row the peer "peer-" plus its id, and that is
// the key for its name, block and presence in the fakes. A group has a member count of 3 and no
// peer.
ConversationListRow row(const QString& id, const QString& type, const QString& title, const QString& preview,
                        qint64 unread, std::optional<QDateTime> at) {
  ConversationListRow r;
  r.id = id;
  r.convType = type;
  r.title = title;
  r.preview = preview;
  r.unreadCount = unread;
  r.lastMessageAt = at;
  if (type == "group") {
    r.memberCount = 3;
  } else {
    r.participantId = "peer-" + id;
  }
  return r;
}

struct ListPageTest : ScreenBase, ::testing::Test {
  FakeListSource source;
  // The doors are filled by position, so the two empty entries are needed to keep the call door in
  // fifth place.
  ConversationListViewModel::Doors doors{[this] { moves.lines << "start chat"; },
                                         [this] { moves.lines << "new group"; },
                                         {},
                                         {},
                                         [this](const QString& id) { moves.lines << "call " + id; }};
  // Comes after the source and doors it is built from and before the harness, so the QML is
  // destroyed ahead of the model it shows.
  ConversationListViewModel model{env, source, doors};
  QmlHarness harness;

  QObject* show() {
    return harness.load(QUrl("qrc:/qt/qml/Ravok/Features/Conversations/ConversationListPage.qml"),
                        {{"viewModel", QVariant::fromValue(&model)}}, QSize(400, 640));
  }
  ConversationListReady sample() {
    // Row times are counted back from the fake clock, ten minutes, one day and three days, so time
    // texts do not depend on the day the test runs.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(stage.clock.nowMs());
    ConversationListReady ready;
    ready.rows = {row("g1", "group", "Weekend <b>trip</b>", "Who brings the tent?", 4, now.addSecs(-600)),
                  row("d1", "direct", "Ayşe Yılmaz", "Görüşürüz!", 0, now.addDays(-1)),
                  row("d2", "direct", "Grace", "", 1, now.addDays(-3))};
    // The row keeps its preview text, which shows that the deletion notice takes precedence over
    // it.
    ready.rows[1].deletedBy = storage::MessageDeletedBy::author;
    stage.directory.setName("peer-d1", "Ayşe Yılmaz");
    // Differs from the row's own title "Grace", so a test can tell the directory's name from the
    // one in the list.
    stage.directory.setName("peer-d2", "Grace Hopper");
    return ready;
  }
};

TEST_F(ListPageTest, StatesFromLoadingToReady) {
  ASSERT_NE(show(), nullptr);
  settle();
  EXPECT_EQ(source.loads, 1) << "the page asks the list to load once shown";
  EXPECT_TRUE(shown(harness, "conversation-list-loading"));
  EXPECT_TRUE(shown(harness, "new-conversation"));
  // The panels and bars of the other states are made only when they show.
  for (const char* unmade :
       {"conversation-list-error", "conversation-list-empty", "device-added-banner", "conversation-list-failure"})
    EXPECT_EQ(harness.find(QString::fromLatin1(unmade)), nullptr) << unmade;

  source.set(ConversationListError{true, nullptr});
  EXPECT_TRUE(shown(harness, "conversation-list-error"));
  EXPECT_EQ(textOf(harness, "conversation-list-error", "body"), "Not signed in");
  // The exception's own text, "boom", must not reach the page; the user sees a general sentence.
  source.set(ConversationListError{false, std::make_exception_ptr(std::runtime_error("boom"))});
  EXPECT_EQ(textOf(harness, "conversation-list-error", "body"), "Couldn't refresh your chats.");
  click(harness, "conversation-list-retry");
  settle();
  EXPECT_EQ(source.refreshes, 1);

  // Ready without rows is what brings up the empty panel; there is no separate state for it.
  source.set(ConversationListReady{});
  EXPECT_TRUE(shown(harness, "conversation-list-empty"));
  click(harness, "conversation-list-start-chat");
  EXPECT_EQ(moves.lines, QStringList{"start chat"});

  ConversationListReady ready = sample();
  ready.deviceBanner = true;
  // The banner and the failure bar are independent and can both stand above the rows.
  ready.failure = std::make_exception_ptr(std::runtime_error("down"));
  source.set(ready);
  EXPECT_TRUE(shown(harness, "device-added-banner"));
  EXPECT_TRUE(shown(harness, "conversation-list-failure"));
  EXPECT_FALSE(shown(harness, "conversation-list-empty"));
  ASSERT_EQ(model.rows()->rowCount(), 3);
  // The group's name is shown as typed: plain text, never markup.
  EXPECT_EQ(textOf(harness, "conversation-row-g1", "title"), "Weekend <b>trip</b>");
  EXPECT_EQ(textOf(harness, "conversation-row-g1", "subtitle"), "3 members · Who brings the tent?");
  EXPECT_EQ(textOf(harness, "conversation-row-d1", "subtitle"), "This message was deleted");
  EXPECT_EQ(textOf(harness, "conversation-row-d2", "title"), "Grace Hopper") << "the live name";

  moves.lines.clear();
  model.reviewDevices();
  settle();
  EXPECT_EQ(source.dismissals, 1) << "the banner goes before the device list opens";
  EXPECT_EQ(moves.lines, QStringList{"settings devices /settings/devices"}) << "as an asked category";
  moves.lines.clear();
  click(harness, "conversation-row-d1");
  settle();
  EXPECT_EQ(moves.lines, QStringList{"push /chat/d1"});
}

TEST_F(ListPageTest, RowActionsForDirectGroupBlockedAndDeletedPeers) {
  source.set(sample());
  auto keys = [this](const QString& id) {
    QStringList out;
    std::unique_ptr<design::RowActionList> list(model.actionsFor(id));
    for (const design::RowAction& a : list->actions()) out << a.key;
    return out;
  };
  EXPECT_EQ(keys("g1"), QStringList{"row-group-info"});
  EXPECT_EQ(keys("d1"), (QStringList{"row-view-profile", "row-call", "row-block"}));
  peers.blocked.insert("peer-d1");
  // A blocked peer loses the call action, but the block action stays in the menu.
  EXPECT_EQ(keys("d1"), (QStringList{"row-view-profile", "row-block"}));
  peers.deleted.insert("peer-d1");
  // The peer is still blocked too, and deletion decides: only the profile is left.
  EXPECT_EQ(keys("d1"), QStringList{"row-view-profile"});

  // The block action names the peer by the known name, else "@username", else the short label.
  auto blockLabel = [this] {
    std::unique_ptr<design::RowActionList> list(model.actionsFor("d2"));
    return list->actions().last().label;
  };
  // The directory already knows this peer as "Grace Hopper", yet the label does not use it: it
  // reads the names and usernames in peers. These are added from the weakest to the strongest, so
  // each step must override the one before.
  EXPECT_EQ(blockLabel(), "Block user peer-d2");
  peers.usernames["peer-d2"] = "grace";
  EXPECT_EQ(blockLabel(), "Block @grace");
  peers.names["peer-d2"] = "Grace H.";
  EXPECT_EQ(blockLabel(), "Block Grace H.");

  std::unique_ptr<design::RowActionList> group(model.actionsFor("g1"));
  group->actions()[0].onSelected();
  settle();
  EXPECT_EQ(moves.lines, QStringList{"push /group/g1/info"});
}

TEST_F(ListPageTest, DirectRowsFollowTheirPeersPresence) {
  // Set before the rows exist, so the row has to read the presence when it is built and not wait
  // for a change.
  presence.states["peer-d1"] = FriendPresenceState::away;
  ASSERT_NE(show(), nullptr);
  settle();
  source.set(sample());
  auto dotOf = [this](int row) {
    return model.rows()->data(model.rows()->index(row), ConversationRowsModel::PresenceRole).toInt();
  };
  EXPECT_EQ(dotOf(0), design::presence_values::None) << "a group has no presence";
  EXPECT_EQ(dotOf(1), design::presence_values::Away);
  EXPECT_EQ(dotOf(2), design::presence_values::None) << "nothing known";

  // Attached after the rows are in place, so it counts only changes caused by the presence updates
  // below.
  QSignalSpy changes(model.rows(), &QAbstractItemModel::dataChanged);
  presence.set("peer-d2", FriendPresenceState::online);
  ASSERT_EQ(changes.size(), 1) << "only the peer's row";
  EXPECT_EQ(changes[0][0].toModelIndex().row(), 2);
  EXPECT_EQ(dotOf(2), design::presence_values::Online);
  auto* tile = harness.find<QQuickItem>("conversation-row-d2");
  ASSERT_NE(tile, nullptr);
  // Searched inside the tile, since other rows may have a dot with the same object name.
  auto* dot = tile->findChild<QQuickItem*>("presence-dot");
  ASSERT_NE(dot, nullptr);
  EXPECT_TRUE(dot->isVisible());
  // No row has this peer, so the count stays at the one change from before.
  presence.set("someone-else", FriendPresenceState::online);
  EXPECT_EQ(changes.size(), 1);
}

TEST_F(ListPageTest, Shots) {
  presence.states["peer-d1"] = FriendPresenceState::online;
  presence.states["peer-d2"] = FriendPresenceState::away;
  ConversationListReady ready = sample();
  // Both bars are switched on so that the first picture shows them together with the rows; the
  // later states replace the whole page content.
  ready.deviceBanner = true;
  ready.failure = std::make_exception_ptr(std::runtime_error("down"));
  source.set(ready);
  ASSERT_NE(show(), nullptr);
  stage.shoot(harness, "conversations-list");
  source.set(ConversationListReady{});
  stage.shoot(harness, "conversations-empty");
  source.set(ConversationListError{false, nullptr});
  stage.shoot(harness, "conversations-error");
}

}  // namespace
}  // namespace ravok::conversations::test
