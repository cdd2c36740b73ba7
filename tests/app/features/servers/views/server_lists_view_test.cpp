// The server list and a server's channel list as compact windows pull them: each shows its
// refresh mark from the pull until the read it started is done, and a second pull meanwhile starts
// nothing; and the workspace's servers column, whose secondary click beside its rows offers joining
// or creating a server (a row keeps its own menu). Offscreen, failing on any QML warning.

#include <gtest/gtest.h>
#include <QtTest/QTest>

#include "app/features/servers/servers_fakes.h"
#include "core/base/completer.h"
#include "features/servers/views/channel_list_model.h"
#include "features/servers/views/server_list_view_model.h"
#include "shared/design/overlays/qml_overlay_presenter.h"
#include "support/database_fixture.h"
#include "support/fake_overlay_presenter.h"
#include "support/fake_secure_store.h"
#include "support/fake_sync_faces.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/view_stage.h"

namespace ravok::servers::test {
namespace {

using ravok::test::QmlHarness;

// Runs a real ServerListBloc over a test database and fakes, and has it ready before a test body
// starts. The list is declared last, so it is destroyed before the fakes handed to it; a new fake
// belongs above it.
class ServerListsViewTest : public storage::test::DatabaseTest {
 protected:
  ServerListsViewTest() {
    stage.translations.install(QStringLiteral("en"));
    directory.servers = {summary("s1", "Atlas", network::ServerRole::owner), summary("s2", "Beacon")};
    list = std::make_unique<ServerListBloc>(
        ServerListServices{directory, database(), faces, pictures, media, nudge, sweep, unread});
    list->add(ServerListLoadRequested{});
    // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a constructor.
    // If the wait runs out the test is marked failed, but its body still runs.
    EXPECT_TRUE(ravok::test::waitUntil([this] { return list->ready() != nullptr; }, 5000));
  }
  // Fills in just the environment and the list: the router's place is empty and the notification
  // levels are null.
  ServerMenuPorts ports() { return ServerMenuPorts{env, {}, list.get(), nullptr}; }
  // Takes a bare file name from the Servers QML module and hands the model over as the view's
  // viewModel property. False means the view did not load.
  static bool load(QmlHarness& harness, const char* view, QObject* model, QSize size) {
    return harness.load(QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Servers/") + QLatin1String(view)),
                        {{"viewModel", QVariant::fromValue(model)}}, size) != nullptr;
  }
  // False both for an item that does not exist and for one that is hidden, itself or through a
  // parent. The refresh tests therefore also check the same name while it should be visible, which
  // proves the name is right.
  static bool shown(QmlHarness& harness, const char* name) {
    auto* item = harness.find<QQuickItem>(QString::fromLatin1(name));
    return item && item->isVisible();
  }

  ravok::test::ViewStage stage;
  FakeDirectory directory;
  ravok::test::RecordingFaceDirectory faces;
  RecordingPictures pictures;
  RecordingMedia media;
  RecordingSweep sweep;
  sync::ServerPermissionsNudge nudge;
  sync::CommunityUnreadStore unread;
  ravok::test::FakeOverlayPresenter overlays;
  // Built from stage.translations and overlays, so it must stay declared below both: members are
  // initialised in declaration order.
  ServersEnv env{stage.translations, overlays, [] { return false; }};
  std::unique_ptr<ServerListBloc> list;
};

TEST_F(ServerListsViewTest, APullOfTheServerListIsMarkedUntilTheListIsReadyAgain) {
  ServerListViewModel servers(ports(), list.get(), nullptr, false, QStringLiteral("support@ravok.example"));
  QmlHarness harness;
  ASSERT_TRUE(load(harness, "ServerListView.qml", &servers, QSize(400, 600)));
  settle();
  EXPECT_FALSE(shown(harness, "server-list-refreshing"));
  // Set after the fixture's own load, which had to be answered at once. From here a list read
  // stays open, so the mark can be observed in the middle of it.
  directory.holding = true;
  // The fixture has already read the list, so the test counts from this base instead of from zero.
  const int reads = directory.listCalls();
  servers.pull();
  servers.pull();
  ASSERT_TRUE(ravok::test::waitUntil([&] { return directory.listCalls() == reads + 1; }, 5000));
  settle();
  EXPECT_TRUE(servers.refreshing());
  EXPECT_TRUE(shown(harness, "server-list-refreshing"));
  // Answers the held read with the same two servers, so the mark is what changes, not the rows.
  directory.release(0, directory.servers);
  ASSERT_TRUE(ravok::test::waitUntil([&] { return !servers.refreshing(); }, 5000));
  settle();
  EXPECT_FALSE(shown(harness, "server-list-refreshing"));
  // Counted again after the release: a second read queued behind the first would show up here and
  // not in the earlier wait.
  EXPECT_EQ(directory.listCalls(), reads + 1) << "one read for both pulls";
}

TEST_F(ServerListsViewTest, APullOfTheChannelsIsMarkedUntilTheirReadEnds) {
  ravok::test::FakeSecureStore store;
  settings::CollapsedSectionsService collapsed(store);
  ravok::test::await(collapsed.load());
  sync::VoicePresenceStore presence;
  ChannelListModel channels(env, &collapsed, &presence);
  ChannelListInput input;
  input.serverId = QStringLiteral("s1");
  for (const char* name : {"general", "random"}) {
    ServerChannelRow row;
    row.id = QString::fromLatin1(name);
    row.name = row.id;
    input.rows << row;
  }
  channels.setInput(input);
  int reads = 0;
  auto read = std::make_shared<Completer<bool>>();
  ChannelListActions actions;
  // The completer is shared, so the callback waits on the same object the test completes below.
  // The counter goes up before the wait, so a refresh that was started counts even while it is
  // unfinished.
  actions.onRefresh = [&reads, read]() -> QCoro::Task<void> {
    ++reads;
    co_await read->wait();
  };
  channels.setActions(std::move(actions));
  QmlHarness harness;
  ASSERT_TRUE(load(harness, "ChannelList.qml", &channels, QSize(400, 600)));
  settle();
  EXPECT_FALSE(shown(harness, "channel-list-refreshing"));
  channels.pull();
  channels.pull();
  settle();
  EXPECT_EQ(reads, 1);
  EXPECT_TRUE(shown(harness, "channel-list-refreshing"));
  // Lets onRefresh run to its end; the model drops its refreshing state when that task is done,
  // not when the pull was made.
  read->complete(true);
  ASSERT_TRUE(ravok::test::waitUntil([&] { return !channels.refreshing(); }, 5000));
  settle();
  EXPECT_FALSE(shown(harness, "channel-list-refreshing"));
  // A wide window's list is not pulled, and draws no mark.
  input.wide = true;
  // The same model and loaded view are switched to wide in place, so the view has to follow the
  // new input.
  channels.setInput(input);
  read = std::make_shared<Completer<bool>>();
  channels.pull();
  settle();
  EXPECT_FALSE(shown(harness, "channel-list-refreshing"));
  read->complete(true);
}

TEST_F(ServerListsViewTest, TheServersColumnsOwnMenuJoinsOrCreates) {
  // The rows' own menus go to the window's overlay layer.
  design::QmlOverlayPresenter layer{stage.clock};
  design::QmlOverlayPresenter::install(&layer);
  // A shared_ptr built with a deleter runs it even for a null pointer, so this is a scope guard
  // that also covers an early return from an ASSERT. Declared after the layer and before the
  // harness, it runs once the view is gone and while the layer still exists.
  const std::shared_ptr<void> uninstall(nullptr, [](void*) { design::QmlOverlayPresenter::install(nullptr); });
  ServerListViewModel servers(ports(), list.get(), nullptr, true, QStringLiteral("support@ravok.example"));
  // Rows with verbs of their own, as every server row has.
  ServerListViewActions actions;
  actions.rowVerbs = [](const ServerRow&) {
    design::RowAction invite;
    invite.label = QStringLiteral("Invite");
    invite.icon = QStringLiteral("person_add_alt");
    invite.onSelected = [] {};
    return QList<design::RowAction>{invite};
  };
  servers.setActions(std::move(actions));
  QmlHarness harness;
  ASSERT_TRUE(load(harness, "ServerListView.qml", &servers, QSize(240, 600)));
  settle();
  auto* rows = harness.find<QQuickItem>("server-list");
  ASSERT_TRUE(rows && rows->isVisible());
  // The point is 40 pixels above the list's bottom edge, where two rows leave the column empty.
  // mouseClick wants window coordinates, hence mapToScene.
  QTest::mouseClick(harness.window(), Qt::RightButton, {},
                    rows->mapToScene(QPointF(rows->width() / 2, rows->height() - 40)).toPoint());
  // The column's menu goes through the environment's recording presenter, while a row's menu goes
  // to the installed layer. That split is how the test tells which of the two answered.
  ASSERT_TRUE(ravok::test::waitUntil([this] { return overlays.calls.contains("actions"); }, 2000));
  QStringList labels;
  for (const design::RowAction& action : overlays.lastRowActions.actions) labels << action.label;
  EXPECT_EQ(labels, (QStringList{"Join a server", "Create a server"}));
  EXPECT_TRUE(overlays.lastRowActions.at.has_value()) << "at the pointer";

  // On a row the row's own menu answers, not the column's.
  overlays.calls.clear();
  auto* row = harness.find<QQuickItem>("s1");
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(harness.window(), Qt::RightButton, {},
                    row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
  settle();
  EXPECT_FALSE(overlays.calls.contains("actions"));
  QTest::mouseMove(harness.window(), QPoint(120, 596));
}

}  // namespace
}  // namespace ravok::servers::test
