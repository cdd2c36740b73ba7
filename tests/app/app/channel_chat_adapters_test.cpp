// Which channel the screens show, until the notification router answers it: the channel's route on
// top, or "/servers" while a content pane of the workspace shows the channel. Text channels and
// community unread both ask it.

#include <gtest/gtest.h>

#include "app/channel_chat_adapters.h"

namespace ravok::app {
namespace {

TEST(PanesChannelsOnScreen, TheChannelsRouteOrAPaneOfTheServersWorkspace) {
  navigation::Router router([] { return navigation::RouteSession{true, false}; });
  navigation::ContentPanes panes;
  PanesChannelsOnScreen screen(panes, router);
  int changes = 0;
  Subscription listening = screen.onScreenChanges([&] { ++changes; });
  const int pane = 0;

  router.go("/home");
  panes.record(&pane, navigation::PaneKind::channel, "c1");
  EXPECT_FALSE(screen.isViewingChannel("c1")) << "the pane is not on screen away from the servers";
  router.go("/servers");
  EXPECT_TRUE(screen.isViewingChannel("c1"));
  EXPECT_FALSE(screen.isViewingChannel("c2"));
  EXPECT_FALSE(screen.isViewingChannel(""));
  panes.remove(&pane);
  EXPECT_FALSE(screen.isViewingChannel("c1"));
  router.go("/servers/s1/channels/c2");
  EXPECT_TRUE(screen.isViewingChannel("c2"));
  EXPECT_FALSE(screen.isViewingChannel("c1"));
  router.go("/servers/s1/channels/c2/permissions");
  EXPECT_FALSE(screen.isViewingChannel("c2"));
  EXPECT_GE(changes, 6);

  // Found late: before the router exists nothing is on screen.
  navigation::Router* late = nullptr;
  PanesChannelsOnScreen early(panes, [&] { return late; });
  EXPECT_FALSE(early.isViewingChannel("c2"));
  late = &router;
  router.go("/servers/s1/channels/c2");
  EXPECT_TRUE(early.isViewingChannel("c2"));
}

}  // namespace
}  // namespace ravok::app
