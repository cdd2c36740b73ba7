/*
 * Checks which screens a location leads to and what navigating does to the page stacks.
 * authRedirect decides from the session whether a location may be shown, matchLocation turns a
 * location and its extra into pages, a branch or a redirect, and Router keeps a root stack and a
 * stack for each branch of the shell. The table tests call the functions directly; the fixture's
 * tests set the session and then navigate, because the router reads it through a callback. The
 * remaining tests cover view models, panes, the pending settings category and the answers of sheet
 * pages.
 */
#include "core/navigation/router.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>

#include "core/navigation/content_panes.h"
#include "core/navigation/page_stack_model.h"
#include "core/navigation/route_args.h"
#include "core/navigation/settings_category.h"
#include "core/navigation/sheet_page_push.h"
#include "support/task_helpers.h"

// GoogleTest finds PrintTo through the namespace of the argument's type. QString is in the global
// namespace, so this has to stand outside ravok for failed checks to show the text. It may be
// called from templates alone, hence the attribute.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace ravok::navigation {
namespace {

enum class Session { restoring, signedOut, signedIn };

// Turns a state into the two flags of authRedirect: restoring gives false and true, signedIn gives
// true and false, and signedOut gives false for both.
std::optional<QString> redirectOf(Session s, const char* location) {
  return authRedirect(s == Session::signedIn, QString::fromLatin1(location), s == Session::restoring);
}

TEST(RouteArgs, ChannelNamesManagementAndHash) {
  ChannelRouteArgs args{"s",
                        "c",
                        "general",
                        network::ServerRole::member,
                        ChannelKind::text,
                        network::Permissions{network::Permission::administrator},
                        QStringLiteral("Club")};
  EXPECT_EQ(args.withChannelName("general"), args);
  ChannelRouteArgs renamed = args.withChannelName("talk");
  EXPECT_EQ(renamed.channelName, "talk");
  // Putting the old name back makes the two equal again, which shows that the copy changed no
  // other field.
  renamed.channelName = "general";
  EXPECT_EQ(renamed, args);
  // Administrator implies nothing here; unknown permissions allow nothing.
  EXPECT_FALSE(args.mayManageMessages());
  args.permissions.reset();
  EXPECT_FALSE(args.mayManageMessages());
  args.permissions = network::Permissions{network::Permission::manageMessages};
  EXPECT_TRUE(args.mayManageMessages());
  // The hash covers all seven fields.
  QSet<ChannelRouteArgs> seen{args};
  EXPECT_TRUE(seen.contains(args));
  ChannelRouteArgs other = args;
  other.serverName.reset();
  // Unequal values may share a hash in general. These checks show that the optional server name
  // and the kind do go into it.
  EXPECT_NE(qHash(other), qHash(args));
  other = args;
  other.kind = ChannelKind::secret;
  EXPECT_NE(qHash(other), qHash(args));
}

TEST(AuthRedirect, TheSessionStateDecidesWhereANavigationEnds) {
  struct Case {
    Session session;
    const char* location;
    const char* to;  // null: stays
  };
  // Close names show how paths are matched: /authors and /homework are not taken for /auth and
  // /home, while /serversX still counts as guarded. While restoring, a guarded location goes to /
  // instead of the sign-in page. An unknown location such as /nowhere is left as it is.
  const Case cases[] = {
      {Session::restoring, "/", nullptr},
      {Session::signedIn, "/", "/home"},
      {Session::signedOut, "/", "/auth"},
      {Session::signedIn, "/auth", "/home"},
      {Session::signedIn, "/auth/forgot", "/home"},
      {Session::signedIn, "/authors", nullptr},
      {Session::signedIn, "/chat/abc", nullptr},
      {Session::signedOut, "/auth/forgot", nullptr},
      {Session::restoring, "/auth", nullptr},
      {Session::signedOut, "/chat/abc", "/auth"},
      {Session::restoring, "/chat/abc", "/"},
      {Session::signedOut, "/users/abc", nullptr},
      {Session::signedOut, "/calls/active", nullptr},
      {Session::signedOut, "/home", "/auth"},
      {Session::signedOut, "/homework", nullptr},
      {Session::signedOut, "/serversX", "/auth"},
      {Session::signedOut, "/profile", "/auth"},
      {Session::restoring, "/settings/about", "/"},
      {Session::signedOut, "/voice/room", "/auth"},
      {Session::signedOut, "/group/create", "/auth"},
      {Session::signedOut, "/friends", "/auth"},
      {Session::signedOut, "/nowhere", nullptr},
  };
  for (const Case& c : cases) {
    // A null target means no redirect, which authRedirect reports as nullopt and not as the same
    // location again.
    const std::optional<QString> expected = c.to ? std::optional<QString>(QString::fromLatin1(c.to)) : std::nullopt;
    EXPECT_EQ(redirectOf(c.session, c.location), expected) << c.location << " in state " << int(c.session);
  }
}

// Matches locations without an extra, so pages that need one, such as a server's members, come out
// as their fallback here.
TEST(RouteTable, LocationsMatchTheirScreensInOrder) {
  struct Case {
    const char* location;
    const char* page;
    // Index of the shell's branch, or -1 for a page that belongs on the root stack.
    int branch;
    const char* param;  // "name=value" of the top page, or null
  };
  // Fixed paths win over those with a parameter: /servers/create and /chat/start are pages of
  // their own, not a server or a conversation with that id. Parameters are percent-decoded, so
  // helper%20bot gives helper bot, and the query ?from=toast does not become part of the id.
  const Case cases[] = {
      {"/", "LaunchPage", -1, nullptr},
      {"/auth", "SignInPage", -1, nullptr},
      {"/auth/register", "CreateAccountPage", -1, nullptr},
      {"/auth/forgot", "ForgotPasswordPage", -1, nullptr},
      {"/servers/create", "CreateServerPage", -1, nullptr},
      {"/servers/join", "JoinServerPage", -1, nullptr},
      {"/servers/join/ABC-DEFG", "JoinServerPage", -1, "code=ABC-DEFG"},
      {"/servers/add-bot/helper%20bot", "BotAddPage", -1, "name=helper bot"},
      {"/home", "ConversationListPage", 0, nullptr},
      {"/friends", "FriendsPage", 1, nullptr},
      {"/servers", "ServerListPage", 2, nullptr},
      {"/servers/abc", "ServerListPage", 2, "serverId=abc"},
      {"/settings", "SettingsPage", 3, nullptr},
      {"/servers/abc/invite", "ServerListPage", -1, "serverId=abc"},
      {"/servers/abc/members", "ServerListPage", -1, nullptr},
      {"/servers/abc/roles", "ServerListPage", -1, nullptr},
      {"/servers/abc/channels/x/permissions", "ServerListPage", -1, "channelId=x"},
      {"/servers/abc/channels/x", "ChannelPlaceholderPage", -1, "channelId=x"},
      {"/settings/profile", "ProfilePage", -1, nullptr},
      {"/settings/devices", "DeviceListPage", -1, nullptr},
      {"/settings/voice-video", "VoiceVideoSettingsPage", -1, nullptr},
      {"/settings/delete-account", "DeleteAccountPage", -1, nullptr},
      {"/settings/bots", "YourBotsPage", -1, nullptr},
      {"/group/create", "CreateGroupPage", -1, nullptr},
      {"/group/g1/info", "GroupInfoPage", -1, "id=g1"},
      {"/users/u1", "UserProfilePage", -1, "id=u1"},
      {"/chat/start", "StartChatPage", -1, nullptr},
      {"/chat/new/u2", "NewChatPage", -1, "participantId=u2"},
      {"/chat/c1?from=toast", "ChatPage", -1, "conversationId=c1"},
      {"/voice/room", "VoiceChannelRoomPage", -1, nullptr},
      {"/calls/outgoing", "OutgoingCallPage", -1, nullptr},
      {"/calls/incoming", "IncomingCallPage", -1, nullptr},
      {"/calls/active", "ActiveCallPage", -1, nullptr},
      {"/homework", "NotFoundPage", -1, nullptr},
      {"/servers/abc/extra/deep", "NotFoundPage", -1, nullptr},
      {"/settings/unknown", "NotFoundPage", -1, nullptr},
  };
  for (const Case& c : cases) {
    const RouteMatch match = matchLocation(QString::fromLatin1(c.location));
    ASSERT_FALSE(match.pages.isEmpty()) << c.location;
    // A match can hold several pages, lowest first, and the last one is on top.
    EXPECT_EQ(match.pages.last().page, QString::fromLatin1(c.page)) << c.location;
    EXPECT_EQ(match.branch, c.branch) << c.location;
    if (c.param) {
      const QString param = QString::fromLatin1(c.param);
      // The text is split at its first equals sign: code=ABC-DEFG gives the name code and the
      // value ABC-DEFG.
      EXPECT_EQ(match.pages.last().params.value(param.section('=', 0, 0)).toString(), param.section('=', 1))
          << c.location;
    }
  }
  const RouteMatch calls = matchLocation(QStringLiteral("/calls/active"));
  EXPECT_TRUE(calls.pages.last().fullScreenDialog);
}

// An extra is a typed value passed along with a location. With the type a route expects, the real
// page is chosen; with another type the route falls back to a page that can do without it.
TEST(RouteTable, ExtrasChooseThePageOrTheFallback) {
  ServerRouteArgs server{QStringLiteral("abc"), QStringLiteral("Club"), network::ServerRole::owner, std::nullopt};
  ChannelRouteArgs text;
  text.serverId = QStringLiteral("abc");
  text.channelId = QStringLiteral("x");
  text.channelName = QStringLiteral("general");
  ChannelRouteArgs secret = text;
  secret.kind = ChannelKind::secret;
  QObject form;  // a sheet's page carries its form and its end
  const QVariant sheetPage = QVariant::fromValue(SheetPagePush{&form, nullptr});
  struct Case {
    const char* location;
    QVariant extra;
    const char* page;
  };
  // A bare form pointer is not enough for a sheet page: it has to come wrapped in a SheetPagePush.
  // A channel is accepted as ChannelRouteArgs or inside a ChannelPush. A plain string is neither,
  // so it gives the placeholder.
  const Case cases[] = {
      {"/override-form", sheetPage, "OverrideFormPage"},
      {"/override-form", QVariant::fromValue(&form), "ServerListPage"},
      {"/servers/abc/secret-channels/new", sheetPage, "CreateSecretChannelPage"},
      {"/servers/abc/channels/x/info", sheetPage, "SecretChannelInfoPage"},
      {"/servers/abc/channels/x/info", QVariant::fromValue(text), "ServerListPage"},
      {"/servers/abc/channels/x/readers/add", sheetPage, "AddReadersPage"},
      {"/servers/abc", QVariant::fromValue(server), "ServerPage"},
      {"/servers/abc/invite", QVariant::fromValue(server), "ServerInvitePage"},
      {"/servers/abc/members", QVariant::fromValue(server), "ServerMembersPage"},
      {"/servers/abc/roles", QVariant::fromValue(server), "ServerRolesPage"},
      {"/servers/abc/roles", QVariant::fromValue(text), "ServerListPage"},
      {"/servers/abc/channels/x/permissions", QVariant::fromValue(text), "ChannelOverridesPage"},
      {"/servers/abc/channels/x", QVariant::fromValue(text), "ChannelPage"},
      {"/servers/abc/channels/x", QVariant::fromValue(secret), "SecretChannelPage"},
      {"/servers/abc/channels/x", QVariant::fromValue(ChannelPush{secret, nullptr}), "SecretChannelPage"},
      {"/servers/abc/channels/x", QVariant(QStringLiteral("x")), "ChannelPlaceholderPage"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchLocation(QString::fromLatin1(c.location), c.extra).pages.last().page, QString::fromLatin1(c.page))
        << c.location;
  }

  // Prefills: a text only fills the e-mail; anything else gives empty ones.
  const auto prefillOf = [](const QVariant& extra) {
    return matchLocation(QStringLiteral("/auth/register"), extra).pages.last().extra.value<CreateAccountPrefill>();
  };
  EXPECT_EQ(prefillOf(QStringLiteral("a@b.c")), (CreateAccountPrefill{"a@b.c", "", ""}));
  EXPECT_EQ(prefillOf(QVariant::fromValue(CreateAccountPrefill{"a", "b", "c"})), (CreateAccountPrefill{"a", "b", "c"}));
  EXPECT_EQ(prefillOf(42), CreateAccountPrefill{});
  EXPECT_EQ(matchLocation(QStringLiteral("/auth"), QStringLiteral("a@b.c")).pages.last().extra.toString(), "a@b.c");
  // A QVariant holding 7 would read as "7", so the empty text shows that the route dropped an
  // extra that was no text.
  EXPECT_EQ(matchLocation(QStringLiteral("/auth/forgot"), 7).pages.last().extra.toString(), "");
  // Without an extra, the profile's arguments are made from the id in the path.
  EXPECT_EQ(matchLocation(QStringLiteral("/users/u9")).pages.last().extra.value<UserProfileArgs>().userId, "u9");

  // The account routes without their extra redirect.
  EXPECT_EQ(matchLocation(QStringLiteral("/auth/verify")).redirect, QStringLiteral("/auth/register"));
  EXPECT_EQ(matchLocation(QStringLiteral("/auth/reset")).redirect, QStringLiteral("/auth/forgot"));
  EXPECT_EQ(matchLocation(QStringLiteral("/auth/devices")).redirect, QStringLiteral("/auth"));
  // With the extra present the route keeps its own page instead of leading back to an earlier
  // step.
  EXPECT_FALSE(matchLocation(QStringLiteral("/auth/verify"), QVariant::fromValue(RegisterSuccess{})).redirect);
}

// A shell location is a branch root or a single id under /servers. The words create and join are
// not ids, an empty id does not count, and a path that goes deeper is not one either.
TEST(ShellLocations, OnlyTheBranchRootsAndOneServersWorkspace) {
  const std::pair<const char*, bool> cases[] = {
      {"/home", true},
      {"/friends", true},
      {"/servers", true},
      {"/settings", true},
      {"/servers/abc", true},
      {"/servers/create", false},
      {"/servers/join", false},
      {"/servers/", false},
      {"/servers/abc/members", false},
      {"/home/x", false},
      {"/chat/c1", false},
      {"/settings/about", false},
      {"/", false},
  };
  for (const auto& [location, shell] : cases)
    EXPECT_EQ(isShellLocation(QString::fromLatin1(location)), shell) << location;
}

class RouterTest : public ::testing::Test {
 protected:
  // The router asks for the session through this callback, so a test changes the field and the
  // next refresh or navigation sees the new state.
  Router router{[this] { return session; }};
  RouteSession session;  // restoring at first
  QStringList rootPages() const {
    QStringList out;
    for (const StackPage& p : router.rootStack()) out << p.route.page;
    return out;
  }
  // Pages of one branch, bottom first. Branch 0 is home, 1 is friends, 2 is servers and 3 is
  // settings.
  QStringList branchPages(int branch) const {
    QStringList out;
    for (const StackPage& p : router.branchStack(branch)) out << p.route.page;
    return out;
  }
};

TEST_F(RouterTest, RefreshHoldsTheLaunchPageWhileRestoringThenFollowsTheSession) {
  // Nothing has been opened yet, so the first refresh has to put the launch page up itself.
  router.refresh();
  EXPECT_EQ(topLocationOf(router), "/");
  EXPECT_EQ(rootPages(), QStringList{"LaunchPage"});
  router.refresh();
  EXPECT_EQ(topLocationOf(router), "/");

  // The two flags are signed in and restoring, in that order, so false for both means signed out.
  session = {false, false};
  router.refresh();
  EXPECT_EQ(topLocationOf(router), "/auth");
  router.push(QStringLiteral("/auth/forgot"), QStringLiteral("a@b.c"));
  EXPECT_EQ(rootPages(), (QStringList{"SignInPage", "ForgotPasswordPage"}));
  router.refresh();  // nothing to redirect: the stack stays
  EXPECT_EQ(rootPages(), (QStringList{"SignInPage", "ForgotPasswordPage"}));

  session = {true, false};
  // Now the location on top does redirect: /auth/forgot leads a signed-in user to /home.
  router.refresh();
  EXPECT_EQ(topLocationOf(router), "/home");
  EXPECT_TRUE(router.shellOnTop());
  EXPECT_EQ(branchPages(0), QStringList{"ConversationListPage"});

  session = {false, false};
  router.refresh();
  EXPECT_EQ(topLocationOf(router), "/auth");
}

TEST_F(RouterTest, BranchesKeepTheirStacksAndRootPagesGoAboveTheShell) {
  session = {true, false};
  const ServerRouteArgs server{QStringLiteral("abc"), QStringLiteral("Club"), network::ServerRole::member,
                               std::nullopt};
  // One call fills the branch with the list and the server page above it, so going back later
  // leads to the list.
  router.go(QStringLiteral("/servers/abc"), QVariant::fromValue(server));
  EXPECT_EQ(branchPages(2), (QStringList{"ServerListPage", "ServerPage"}));
  EXPECT_EQ(router.currentBranch(), 2);
  // Branch 0 has not been opened before, so it shows its root.
  router.goBranch(0);
  EXPECT_EQ(topLocationOf(router), "/home");
  router.push(QStringLiteral("/friends"));  // a shell location from the shell: onto that branch
  EXPECT_EQ(router.currentBranch(), 1);
  router.goBranch(2);
  EXPECT_EQ(topLocationOf(router), "/servers/abc");  // remembered
  router.push(QStringLiteral("/chat/c1"));
  EXPECT_EQ(rootPages(), (QStringList{"NavigationShellPage", "ChatPage"}));
  EXPECT_EQ(topLocationOf(router), "/chat/c1");
  ASSERT_TRUE(router.canPop());
  // Pages above the shell go first. The next pop takes a page from the current branch, and at the
  // root of a branch there is nothing left to pop.
  router.pop();
  EXPECT_EQ(topLocationOf(router), "/servers/abc");
  router.pop();
  EXPECT_EQ(topLocationOf(router), "/servers");
  EXPECT_FALSE(router.canPop());
  router.goBranch(2, true);
  EXPECT_EQ(branchPages(2), QStringList{"ServerListPage"});
  // The shell is the top page of the root stack at this point, so it is what gets replaced.
  router.pushReplacement(QStringLiteral("/settings/profile"));
  EXPECT_EQ(rootPages(), QStringList{"ProfilePage"});
}

// The key tells one page from another made later under the same name. The shell must keep its key
// through branch changes and pages above it.
TEST_F(RouterTest, TheShellStaysOnePageWhileItShows) {
  session = {true, false};
  router.go(QStringLiteral("/home"));
  const quint64 shell = router.rootStack().first().key;
  router.go(QStringLiteral("/friends"));
  router.push(QStringLiteral("/chat/c1"));
  router.goBranch(0);  // from a page above the shell
  EXPECT_EQ(rootPages(), QStringList{"NavigationShellPage"});
  EXPECT_EQ(router.rootStack().first().key, shell);
  // The page is the same one, but its location follows the branch that is shown.
  EXPECT_EQ(router.rootStack().first().route.location, "/home");
  // This location lies outside the shell, and go replaces the root stack, so the shell goes away
  // here.
  router.go(QStringLiteral("/settings/profile"));
  router.go(QStringLiteral("/home"));
  EXPECT_NE(router.rootStack().first().key, shell) << "a shell made again after it went is a new page";
}

TEST_F(RouterTest, RedirectsAndTheNotFoundPage) {
  session = {false, false};
  // This route lacks its extra and leads to /auth/register, which brings the sign-in page with it
  // underneath.
  router.go(QStringLiteral("/auth/verify"));
  EXPECT_EQ(topLocationOf(router), "/auth/register");
  EXPECT_EQ(rootPages(), (QStringList{"SignInPage", "CreateAccountPage"}));
  router.go(QStringLiteral("/auth/devices"));
  EXPECT_EQ(topLocationOf(router), "/auth");
  router.go(QStringLiteral("/chat/abc"));
  EXPECT_EQ(topLocationOf(router), "/auth");
  // The spy starts after the earlier navigations, so the single signal belongs to the one below.
  QSignalSpy changed(&router, &Router::changed);
  router.go(QStringLiteral("/nowhere/at/all"));
  EXPECT_EQ(rootPages(), QStringList{"NotFoundPage"});
  EXPECT_EQ(router.topPage()->route.location, "/nowhere/at/all");
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(RouterTest, AStackModelKeepsEveryPageThatStaysAndDropsTheViewModelOfOneThatGoes) {
  session = {true, false};
  router.go(QStringLiteral("/home"));
  // Counts the view models made, which tells a page that was kept from one that was made again.
  int made = 0;
  // The model gets the stack through a function and makes a view for a page through the factory.
  // It deletes the factory's view model once the page has left.
  PageStackModel pages(
      router, [this]() -> const QList<StackPage>& { return router.rootStack(); },
      [&made](const RoutePage& page) {
        ++made;
        auto* viewModel = new QObject;
        viewModel->setObjectName(page.location);
        return PageView{QUrl(QStringLiteral("qrc:/") + page.page), viewModel};
      });
  const auto at = [&pages](int row, int role) { return pages.data(pages.index(row), role); };
  ASSERT_EQ(pages.rowCount(), 1);
  EXPECT_TRUE(at(0, PageStackModel::ShownRole).toBool());
  const QObject* shell = at(0, PageStackModel::ViewModelRole).value<QObject*>();

  router.push(QStringLiteral("/chat/c1"));
  router.push(QStringLiteral("/chat/c2"));
  ASSERT_EQ(pages.rowCount(), 3);
  EXPECT_EQ(at(0, PageStackModel::ViewModelRole).value<QObject*>(), shell) << "kept, not made again";
  EXPECT_FALSE(at(0, PageStackModel::ShownRole).toBool());
  EXPECT_TRUE(at(2, PageStackModel::ShownRole).toBool());
  EXPECT_EQ(at(2, PageStackModel::LocationRole).toString(), "/chat/c2");
  EXPECT_EQ(made, 3);

  // QPointer turns null when its object is destroyed, so the moment of deletion can be seen.
  QPointer<QObject> top = at(2, PageStackModel::ViewModelRole).value<QObject*>();
  router.pop();
  ASSERT_EQ(pages.rowCount(), 2);
  EXPECT_TRUE(at(1, PageStackModel::ShownRole).toBool());
  ASSERT_TRUE(top) << "it goes after its view, on the next turn";
  // No event loop is running here, so the deferred deletion is carried out by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(top);

  // Replacing the whole stack makes every page afresh.
  router.go(QStringLiteral("/settings/profile"));
  ASSERT_EQ(pages.rowCount(), 1);
  EXPECT_EQ(at(0, PageStackModel::LocationRole).toString(), "/settings/profile");
  EXPECT_EQ(made, 4);
}

TEST(ContentPanes, PanesRecordWhatTheyShowUntilTheyGo) {
  ContentPanes panes;
  QSignalSpy changed(&panes, &ContentPanes::changed);
  // A pane is known by its address alone; the values of these variables do not matter.
  int a = 0, b = 0;
  panes.record(&a, PaneKind::conversation, QStringLiteral("c1"));
  panes.record(&a, PaneKind::conversation, QStringLiteral("c1"));  // the same pair: nobody told
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(panes.showsConversation(QStringLiteral("c1")));
  EXPECT_FALSE(panes.showsChannel(QStringLiteral("c1")));
  panes.record(&b, PaneKind::conversation, QStringLiteral("c1"));
  panes.record(&a, PaneKind::conversation, QStringLiteral("c2"));  // the pane shows another one
  EXPECT_EQ(changed.count(), 3);
  panes.remove(&b);
  // The first pane has moved on to c2 and the second is gone, so no pane shows c1 any more.
  EXPECT_FALSE(panes.showsConversation(QStringLiteral("c1")));
  EXPECT_TRUE(panes.showsConversation(QStringLiteral("c2")));
  panes.remove(&b);  // no entry: nobody told
  // The four signals are a with c1, b with c1, a moving to c2 and the removal of b. The repeated
  // record and the second removal send none.
  EXPECT_EQ(changed.count(), 4);
}

// Wide windows ask the settings branch to open the category; compact ones push its page.
TEST_F(RouterTest, AnAskedSettingsCategoryGoesToTheBranchOrIsPushed) {
  session = {true, false};
  router.refresh();
  // The wide window goes to /settings and leaves the category waiting for that branch to take.
  openSettingsCategory(&router, /*compactWindow=*/false, QStringLiteral("devices"),
                       QStringLiteral("/settings/devices"));
  EXPECT_EQ(pendingSettingsCategory().value(),
            (SettingsCategoryAsk{QStringLiteral("devices"), QStringLiteral("/settings/devices")}));
  EXPECT_EQ(topLocationOf(router), "/settings");
  EXPECT_EQ(pendingSettingsCategory().value()->toString(), "SettingsCategoryAsk(devices, /settings/devices)");
  // take hands out the ask and empties its place. The place is not part of the fixture, so an ask
  // left in it could still be there for later checks.
  EXPECT_TRUE(pendingSettingsCategory().take());
  EXPECT_FALSE(pendingSettingsCategory().take()) << "taken once";

  openSettingsCategory(&router, /*compactWindow=*/true, QStringLiteral("voice-video"),
                       QStringLiteral("/settings/voice-video"));
  EXPECT_FALSE(pendingSettingsCategory().value());
  EXPECT_EQ(topLocationOf(router), "/settings/voice-video");
  openSettingsCategory(nullptr, false, QStringLiteral("profile"), QStringLiteral("/settings/profile"));
  EXPECT_FALSE(pendingSettingsCategory().value()) << "nothing without a router";
}

// A sheet's page answers its opener once: the first answer holds, a page gone without one answers
// nothing, and a push that lands elsewhere (signed out: the sign-in page) answers nothing at once.
TEST_F(RouterTest, ASheetPageAnswersItsOpenerOnce) {
  // This router hides the fixture's own. It reads signedIn by reference, so the test can sign out
  // halfway.
  bool signedIn = true;
  Router router{[&] { return RouteSession{signedIn, false}; }};
  router.go(QStringLiteral("/servers"));
  QObject form;
  // Does the part of an opened page: it takes the push from the extra of the top page and ties the
  // given page object to it.
  auto linkOnTop = [&](QObject* page) {
    return std::make_unique<SheetPageLink>(page, &router, router.topPage()->route.extra.value<SheetPagePush>());
  };

  // The push takes effect at once while the returned task waits for the answer, so the location
  // can be checked before the task is awaited.
  auto answered = pushSheetPage(&router, QStringLiteral("/override-form"), &form);
  ASSERT_EQ(topLocationOf(router), "/override-form");
  QObject page;
  auto link = linkOnTop(&page);
  link->answer(QVariant(true));
  link->answer(QVariant(false));
  const std::optional<QVariant> answer = ravok::test::await(std::move(answered));
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->toBool());
  // The page may leave the stack only some time after the answer has arrived, so the test waits
  // for up to 5 seconds.
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return topLocationOf(router) == "/servers"; }, 5000)) << "then it pops";
  link.reset();

  auto dropped = pushSheetPage(&router, QStringLiteral("/override-form"), &form);
  // The link is destroyed without having answered, and that has to end the opener's wait with
  // nullopt.
  linkOnTop(&page).reset();
  EXPECT_FALSE(ravok::test::await(std::move(dropped)).has_value());

  router.pop();
  signedIn = false;
  // Signed out, this location leads to /auth. No sheet page opens that could answer, so the task
  // has to end by itself, and the limit of 2000 keeps the test from waiting for ever if it does
  // not.
  auto elsewhere = pushSheetPage(&router, QStringLiteral("/servers/s1/secret-channels/new"), &form);
  EXPECT_EQ(topLocationOf(router), "/auth");
  EXPECT_FALSE(ravok::test::await(std::move(elsewhere), 2000).has_value());
}

}  // namespace
}  // namespace ravok::navigation
