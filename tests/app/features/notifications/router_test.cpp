// Where a toast leads and what is on screen: conversations only by UUID and never again on top,
// channels over their server on a compact shell, the viewing tests, the channel lookup and the
// window raise.
#include <gtest/gtest.h>
#include <QCoreApplication>

#include "features/notifications/notification_router.h"
#include "support/fake_window_manager.h"
#include "support/log_capture.h"
#include "support/task_helpers.h"

namespace ravok::notifications {
namespace {

using test::await;

// takenDown stays unset, so a server made here counts as openable until a test sets it.
network::ServerSummary server(const QString& id, network::ServerRole role, const QString& name) {
  network::ServerSummary summary;
  summary.id = id;
  summary.role = role;
  summary.name = name;
  return summary;
}

// Upper and lower case hex digits are mixed on purpose: both have to pass the UUID check, and the
// location keeps the spelling it was given.
const QString kId = "0a1B2c3d-0000-4000-8000-00000000abcd";

class RouterTest : public ::testing::Test {
 protected:
  NotificationRouter make() {
    NotificationRouter::Parts parts;
    // The router and the shell's width are asked for through functions at the time of use, so a
    // test can change compact after the NotificationRouter has been made.
    parts.router = [this] { return &router; };
    parts.panes = &panes;
    parts.compactShell = [this] { return compact; };
    parts.openChannelOverServer = [this](const navigation::ServerRouteArgs& s, const navigation::ChannelRouteArgs& c) {
      overServer << s.serverId + "/" + c.channelId + "/" + c.channelName;
    };
    return NotificationRouter(parts);
  }
  QString top() const { return navigation::topLocationOf(router); }
  // An opening finishes on a later turn of the event loop, so the tests run the queued events
  // before they look at the result.
  void settle() { QCoreApplication::processEvents(); }

  navigation::Router router{[] { return navigation::RouteSession{true, false}; }};
  navigation::ContentPanes panes;
  bool compact = false;
  QStringList overServer;
};

TEST_F(RouterTest, OpensAConversationOnlyByUuidAndOnlyWhenNotOnTop) {
  // The two channel functions are left empty, so opening a conversation must not call either of
  // them.
  NotificationRouter notifications(NotificationRouter::Parts{[this] { return &router; }, &panes, {}, {}});
  router.go("/friends");
  // The last three have the right core but must match in full: a character too many, a space in
  // front, and 35 good characters followed by "g", which has the right length but is no hex digit.
  for (const QString& bad : {QString("not-a-uuid"), QString(""), kId + "x", " " + kId, kId.left(35) + "g"}) {
    notifications.openConversation(bad);
    settle();
    EXPECT_EQ(top(), "/friends") << bad.toStdString();
  }
  notifications.openConversation(kId);
  settle();
  EXPECT_EQ(top(), "/chat/" + kId);
  router.pop();
  // The opening started from /friends, yet going back gives /home, because the conversation is put
  // on top of home and not on the page that was showing.
  EXPECT_EQ(top(), "/home") << "back leads home";
  router.push("/chat/" + kId);
  int moves = 0;
  // Connected after the push, so the counter sees only what openConversation itself does.
  QObject::connect(&router, &navigation::Router::changed, [&] { ++moves; });
  notifications.openConversation(kId);
  settle();
  EXPECT_EQ(moves, 0) << "already on top: nothing moves";
}

TEST_F(RouterTest, OpensAChannelByRouteOnAWideShellAndOverItsServerOnACompactOne) {
  NotificationRouter notifications = make();
  const ChannelTarget target{"ch1", "general", ChannelKind::text, std::nullopt, network::ServerRole::member,
                             "s1",  "Crew",    std::nullopt};
  notifications.openChannel(target);
  EXPECT_EQ(top(), "/home") << "home first, the channel on the next turn";
  settle();
  EXPECT_EQ(top(), "/servers/s1/channels/ch1");
  EXPECT_TRUE(overServer.isEmpty());
  int moves = 0;
  QObject::connect(&router, &navigation::Router::changed, [&] { ++moves; });
  notifications.openChannel(target);
  settle();
  // The channel is already on top, so not even the step to home may happen; it would close and
  // reopen the channel in front of the user.
  EXPECT_EQ(moves, 0);

  compact = true;
  // Leaves the channel first, since opening one that is already on top does nothing.
  router.go("/friends");
  notifications.openChannel(target);
  settle();
  EXPECT_EQ(overServer, QStringList{"s1/ch1/general"});
  // An empty channel id or server id opens nothing, so the list keeps the single entry from
  // before.
  for (const auto& [channel, server] : {std::pair{"", "s1"}, std::pair{"c", ""}}) {
    ChannelTarget empty = target;
    empty.channelId = channel;
    empty.serverId = server;
    notifications.openChannel(empty);
    settle();
  }
  EXPECT_EQ(overServer.size(), 1);
}

TEST_F(RouterTest, OpensFriendsAndTheVoiceRoomOnce) {
  NotificationRouter notifications = make();
  router.go("/home");
  notifications.openFriends();
  EXPECT_EQ(top(), "/friends");
  notifications.openVoiceRoom();
  EXPECT_EQ(top(), "/voice/room");
  // The location would read the same with the room stacked twice, so the depth of the stack is
  // compared instead.
  const qsizetype depth = router.rootStack().size();
  notifications.openVoiceRoom();
  EXPECT_EQ(router.rootStack().size(), depth);
}

TEST_F(RouterTest, ViewingFollowsTheTopRouteAndThePanes) {
  NotificationRouter notifications = make();
  int changes = 0;
  // The listener lives as long as this object, so it has to be kept in a variable; a dropped
  // result would end the listening at once.
  Subscription listening = notifications.onScreenChanges([&] { ++changes; });
  // Only its address matters: it is the key under which the pane is recorded and removed.
  const int pane = 0;
  struct Case {
    QString location;
    std::optional<std::pair<navigation::PaneKind, QString>> pane;
    bool conversation;  // viewing "c1"
    bool channel;       // viewing "ch1"
  };
  // A route to the conversation or channel counts by itself, and a channel is matched under
  // whatever server its route names. A pane counts only beside its own list: the conversation pane
  // on /home but not on /friends, the channel pane on /servers but not on /home. A page below the
  // channel, such as its permissions, is not viewing it.
  const QList<Case> cases = {
      {"/chat/c1", std::nullopt, true, false},
      {"/home", std::nullopt, false, false},
      {"/home", std::pair{navigation::PaneKind::conversation, QString("c1")}, true, false},
      {"/friends", std::pair{navigation::PaneKind::conversation, QString("c1")}, false, false},
      {"/servers", std::pair{navigation::PaneKind::channel, QString("ch1")}, false, true},
      {"/home", std::pair{navigation::PaneKind::channel, QString("ch1")}, false, false},
      {"/servers/s1/channels/ch1", std::nullopt, false, true},
      {"/servers/s9/channels/ch1", std::nullopt, false, true},
      {"/servers/s1/channels/ch1/permissions", std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    if (c.pane) {
      // Recording under the same key replaces the earlier pane, so the conversation of one row
      // does not linger in the next.
      panes.record(&pane, c.pane->first, c.pane->second);
    } else {
      panes.remove(&pane);
    }
    router.go(c.location);
    EXPECT_EQ(notifications.isViewingConversation("c1"), c.conversation) << c.location.toStdString();
    EXPECT_EQ(notifications.isViewingChannel("ch1"), c.channel) << c.location.toStdString();
    EXPECT_FALSE(notifications.isViewingChannel(""));
  }
  // A lower bound only, since recording or removing a pane may announce a change of its own.
  EXPECT_GE(changes, cases.size());
  // Assigning an empty subscription releases the old one, so the move to /home below is no longer
  // heard.
  listening = Subscription();
  const int before = changes;
  router.go("/home");
  EXPECT_EQ(changes, before);
}

TEST(ChannelTargetsTest, FindsTheChannelAmongOpenableServers) {
  QStringList asked;
  // The taken-down server comes first in the list, so asking it would show up in the recorded
  // order.
  network::ServerSummary gone = server("s0", network::ServerRole::member, "Gone");
  gone.takenDown = network::TakenDown{QDateTime::currentDateTimeUtc(), "x"};
  const network::ServerSummary crew = server("s1", network::ServerRole::owner, "Crew");
  const network::ServerSummary other = server("s2", network::ServerRole::member, "Other");
  ChannelTargets targets(
      [=]() -> QCoro::Task<QList<network::ServerSummary>> {
        co_return QList{gone, crew, other};
      },
      [&asked](QString server) -> QCoro::Task<QList<network::ChannelSummary>> {
        // Noted before the failure, so a server that cannot answer still appears among those
        // asked.
        asked << server;
        if (server == "s2") throw std::runtime_error("offline");
        network::ChannelSummary blank;
        blank.id = "ch1";
        blank.name = "   ";
        blank.kind = ChannelKind::secret;
        co_return QList{blank};
      });
  const auto found = await(targets.of("ch1"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->channelName, "channel");
  EXPECT_EQ(found->kind, ChannelKind::secret);
  EXPECT_EQ(found->serverId, "s1");
  EXPECT_EQ(found->serverName, "Crew");
  EXPECT_EQ(found->role, network::ServerRole::owner);
  // The search also stops at the first match: s2 is not asked once s1 has the channel.
  EXPECT_EQ(asked, QStringList{"s1"}) << "taken-down servers are not asked";
  asked.clear();
  // s1 does not have the channel and s2 throws; the caller gets nullopt and not the error.
  EXPECT_EQ(await(targets.of("missing")), std::nullopt) << "a failure on the way finds nothing";
  EXPECT_EQ(asked, (QStringList{"s1", "s2"}));
  asked.clear();
  // A given server narrows the search to it, so the channel is not found although s1 has it.
  EXPECT_EQ(await(targets.of("ch1", "s2")), std::nullopt);
  EXPECT_EQ(asked, QStringList{"s2"});
}

TEST(WindowRaiserTest, ShowsAndFocusesAndAFailureIsOneLogLine) {
  test::FakeWindowManager window;
  window.minimize();
  // Clears what was recorded so far, so the list below holds only the calls of the raise.
  window.calls.clear();
  WindowManagerRaiser raiser([&] { return &window; });
  await(raiser.raiseToFront());
  EXPECT_EQ(window.calls, (QStringList{"show", "focus"}));
  EXPECT_FALSE(window.minimized);
  // The failure is swallowed after one log line: opening what a toast leads to must not break
  // because the window could not be raised.
  window.failing = [](const QString& operation) { return operation == "show"; };
  test::LogCapture log;
  await(raiser.raiseToFront());
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.lines[0].startsWith("window raise failed: ")) << log.lines[0].toStdString();
  // Without a window manager there is nothing to raise, and the task still has to end.
  WindowManagerRaiser none([]() -> lifecycle::WindowManager* { return nullptr; });
  await(none.raiseToFront());
}

}  // namespace
}  // namespace ravok::notifications
