// Other people's profiles: a dialog, a page or in place, the hand-back (dropped when the opener is
// gone), late replies dropped, the verbs of the own, a bot's, a deleted and a blocked profile, the
// 429 notice without "Retry", the card's rules, the mutuals' totals and remainder, leaving for a
// mutual server in compact and wide windows, what the face directory is told, and the strip's tint
// only from a picture already in memory.

#include "features/people/user_profile_body.h"

#include "features/people/profile_frames.h"
#include "profile_fakes.h"
#include "support/model_checker.h"

namespace ravok::people::test {
namespace {

using ravok::test::await;
using ravok::test::waitUntil;

// Fixture that drives the profile models without any view. Navigation, doors, server selection and
// network replies are fakes that record, and a test reads the records in order. The one profile
// known from the start is u-bo; tests add others as they need them.
struct UserProfileTest : PeopleScreen, ::testing::Test {
  UserProfileTest() {
    profiles.profiles.insert("u-bo", personProfile("u-bo", "Bora", "bora"));
    faces.handles.insert("u-bo", "bora");
  }
  // Built anew on each call from the fixture's present state. The friends pointer stays null until
  // makeFriends() has run, so that must come before the kit is made.
  PeopleServices services() {
    PeopleServices s = fakeServices(blocks, reports, faces, profiles, &stage.services);
    s.servers = &selection;
    s.friends = friends.get();
    // Each navigation call becomes one line in moves, verb first, so a test can compare both what
    // was called and in which order.
    s.navigation.push = [this](const QString& location, const QVariant& extra) {
      moves << "push " + location;
      pushed = extra;
    };
    // Shares pushed with push, so the extra of the latest of the two calls is the one kept.
    s.navigation.go = [this](const QString& location, const QVariant& extra) {
      moves << "go " + location;
      pushed = extra;
    };
    s.navigation.pop = [this] { moves << "pop"; };
    s.navigation.openSettingsCategory = [this](const QString& id, const QString& route) {
      moves << "settings " + id + " " + route;
    };
    return s;
  }
  ProfileKit kit() { return ProfileKit{heldEnv, services(), &doors}; }
  navigation::UserProfileArgs argsOf(const QString& id, bool fromConversation = false) {
    navigation::UserProfileArgs args;
    args.userId = id;
    args.fromConversation = fromConversation;
    return args;
  }
  // A page's body, loaded (unless its reply is held).
  UserProfileBodyModel& page(navigation::UserProfileArgs args) {
    // Read before args is moved into the model on the next line. A gate that has already been
    // completed does not count as held.
    const bool held = profiles.gates.contains(args.userId) && !profiles.gates.value(args.userId).isCompleted();
    // Replaces the page of an earlier call and destroys it, so a body reference returned before
    // must not be used after another page() call.
    pageModel = std::make_unique<UserProfilePageModel>(kit(), std::move(args));
    // Loading starts when asked, not on construction. Tests that skip this look at the state
    // before a reply.
    pageModel->body()->start();
    // facts() is the state of the lower part: 2 while loading, 3 for a loaded profile, 1 for a
    // deleted account and 0 for a failure. The wait ends on any of the last three.
    if (!held) waitUntil([&] { return pageModel->body()->facts() != 2; });
    return *pageModel->body();
  }
  void makeFriends() {
    // Made from the database, the verbs and the sync, which are declared before it and therefore
    // outlive it when the fixture is destroyed.
    friends = std::make_unique<FriendsCubit>(blocks.database, verbs, sync);
    storeFriends(blocks.database, {{"u-bo", "bora"}});
    sync.settle();
    // A fatal failure here leaves this helper but not the test that called it.
    ASSERT_TRUE(waitUntil([&] { return friends->state().loaded(); }));
  }

  // Everything the models point to is declared before pageModel, which is destroyed first because
  // it comes last.
  BlockStage blocks{stage.clock};
  FakeProfiles profiles;
  RecordingFaces faces;
  FakeReports reports;
  FakeDoors doors;
  FakeServerSelection selection;
  FakeVerbs verbs;
  FakeSync sync;
  std::unique_ptr<FriendsCubit> friends;
  HeldPresenter held;
  bool wideWindow = true;
  // The window question is answered by a callback that reads wideWindow each time, so a test can
  // change the width after the environment was built.
  PeopleEnv heldEnv{stage.clock, stage.translations, held, [this] { return wideWindow; }};
  QStringList moves;
  QVariant pushed;
  // The context a dialog hands its action back to. It outlives the test body; tests that need it
  // to vanish create their own.
  QObject opener;
  std::unique_ptr<UserProfilePageModel> pageModel;
};

TEST_F(UserProfileTest, ADialogOnWideWindowsAPageOnCompactOnesInPlaceFromADialog) {
  // A null scope means the request does not come from inside a dialog. The flow stays open until
  // held is answered.
  auto flow = showUserProfile(kit(), &opener, nullptr, argsOf("u-bo"));
  ASSERT_EQ(held.open.size(), 1u);
  ProfileDialogModel* dialog = held.model<ProfileDialogModel>();
  ASSERT_NE(dialog, nullptr);
  dialog->body()->start();
  ASSERT_TRUE(waitUntil([&] { return dialog->body()->facts() == 3; }));

  // A mutual friend from inside: the same dialog shows them.
  await(showUserProfile(kit(), dialog->body(), dialog->scope(), argsOf("u-cy")));
  EXPECT_EQ(held.open.size(), 1u) << "no second dialog";
  EXPECT_EQ(dialog->body()->userId(), "u-cy");
  ASSERT_TRUE(waitUntil([&] { return profiles.calls.contains("profile u-cy"); }));
  held.answer(std::nullopt);
  await(std::move(flow));
  EXPECT_TRUE(doors.opened.isEmpty()) << "closed by its button: nothing runs afterwards";

  wideWindow = false;
  // The id becomes one path segment. "a/b?c" would otherwise split the path and start a query, and
  // ".." would be read as a step up, so even its dots are written as %2E.
  for (const auto& [id, location] : std::vector<std::pair<QString, QString>>{
           {"u-bo", "/users/u-bo"}, {"a/b?c", "/users/a%2Fb%3Fc"}, {"..", "/users/%2E%2E"}}) {
    moves.clear();
    await(showUserProfile(kit(), &opener, nullptr, argsOf(id, true)));
    EXPECT_EQ(moves, QStringList{"push " + location}) << "one encoded segment";
    // The extra keeps the id as it was, unencoded, next to the encoded path.
    EXPECT_EQ(pushed.value<navigation::UserProfileArgs>().userId, id);
    EXPECT_TRUE(pushed.value<navigation::UserProfileArgs>().fromConversation);
  }
  // An extra that is not the expected type, here a number, is passed over and the id from the path
  // is used.
  EXPECT_EQ(userProfileArgsFrom("u-z", QVariant(42)).userId, "u-z") << "an extra of another type is ignored";
  EXPECT_FALSE(userProfileArgsFrom("u-z", QVariant()).fromConversation);
}

TEST_F(UserProfileTest, TheDialogHandsBackToItsOpenerOnlyWhileItLives) {
  // "Message" from a profile opened elsewhere: the dialog closes, then the new chat opens from the opener.
  auto flow = showUserProfile(kit(), &opener, nullptr, argsOf("u-bo"));
  ProfileDialogModel* dialog = held.model<ProfileDialogModel>();
  bool handsBack = false;
  // The signal's flag tells whether something is to run after closing. It is true for a new chat
  // and false when closing is itself the answer.
  QObject::connect(dialog, &ProfileDialogModel::closeRequested, [&](bool back) { handsBack = back; });
  dialog->body()->message();
  EXPECT_TRUE(handsBack);
  EXPECT_TRUE(doors.opened.isEmpty()) << "not before the dialog has gone";
  // True lets the flow run the action that was set aside when "Message" was pressed.
  held.answer(true);
  await(std::move(flow));
  EXPECT_EQ(doors.opened, QStringList{"new chat u-bo"});

  // The opener went meanwhile: the action is dropped.
  auto gone = std::make_unique<QObject>();
  auto dropped = showUserProfile(kit(), gone.get(), nullptr, argsOf("u-bo"));
  held.model<ProfileDialogModel>()->body()->editProfile();
  // The opener must go after the action was chosen and before the answer, as that is the gap the
  // flow has to check for.
  gone.reset();
  held.answer(true);
  await(std::move(dropped));
  EXPECT_EQ(doors.opened.size(), 1);
  EXPECT_TRUE(moves.isEmpty());

  // From the conversation itself "Message" only closes; "Edit profile" asks for the settings category.
  auto fromChat = showUserProfile(kit(), &opener, nullptr, argsOf("u-bo", true));
  dialog = held.model<ProfileDialogModel>();
  QObject::connect(dialog, &ProfileDialogModel::closeRequested, [&](bool back) { handsBack = back; });
  // handsBack still holds true from the first dialog, so the false below can only come from this
  // press.
  dialog->body()->message();
  EXPECT_FALSE(handsBack);
  held.answer(false);
  await(std::move(fromChat));
  // The profile of the signed-in person, where "Edit profile" belongs. With a living opener the
  // same action that was dropped above now reaches navigation.
  auto own = showUserProfile(kit(), &opener, nullptr, argsOf("u-me"));
  held.model<ProfileDialogModel>()->body()->editProfile();
  held.answer(true);
  await(std::move(own));
  EXPECT_EQ(moves, QStringList{"settings profile /settings/profile"});

  // A page runs a hand-back at once, with itself as the context.
  UserProfileBodyModel& body = page(argsOf("u-bo"));
  body.message();
  EXPECT_EQ(doors.opened.last(), "new chat u-bo");
  // Replaces the page above, so body is no longer valid from here on. Opened from the
  // conversation, "Message" goes back to it instead of opening a new chat.
  page(argsOf("u-bo", true)).message();
  EXPECT_EQ(moves.last(), "pop");
}

TEST_F(UserProfileTest, AReplyForAPersonNoLongerShownIsDropped) {
  profiles.profiles.insert("u-cy", personProfile("u-cy", "Cy", "cy"));
  // Holds the reply for u-bo, so that the person can be swapped while it is on its way.
  profiles.gates.insert("u-bo", Completer<void>());
  UserProfileBodyModel& body = page(argsOf("u-bo"));
  EXPECT_EQ(body.facts(), 2) << "loading";
  // The swap starts the load for the new id by itself; no second start() is needed.
  body.setArgs(argsOf("u-cy"));
  ASSERT_TRUE(waitUntil([&] { return body.facts() == 3; }));
  profiles.gates["u-bo"].complete();
  // Waits for the late reply's write to the face directory, which proves that the reply was
  // handled before the name is checked. Without it the test could pass simply because nothing had
  // arrived yet.
  waitUntil([&] { return faces.writes.filter("u-bo").size() == 1; });
  EXPECT_EQ(body.displayName(), "Cy") << "the late reply never shows";
  EXPECT_EQ(faces.writes.filter("user u-bo").size(), 1) << "what it wrote stays written";
  // A repeated id must not lead to another request, so the count of calls for u-cy stays at one.
  body.setArgs(argsOf("u-cy"));
  EXPECT_EQ(profiles.calls.filter("u-cy").size(), 1) << "the same id again does nothing";
}

TEST_F(UserProfileTest, TheVerbsByWhoThePersonIs) {
  makeFriends();
  // Both flags are set to show which wins: the table expects the full facts with no verbs, as for
  // a bot, and not the deleted state.
  network::ProfileDoor bot = personProfile("u-bot", "Dice", "dice");
  bot.isBot = true;
  bot.deleted = true;  // a deleted bot still reads as a bot
  network::ProfileDoor deleted = personProfile("u-gone", "Gone", "gone");
  deleted.deleted = true;
  profiles.profiles.insert("u-bot", bot);
  profiles.profiles.insert("u-gone", deleted);
  profiles.profiles.insert("u-me", personProfile("u-me", "Me", "me"));
  blocks.blockedElsewhere("u-blocked", "blk");
  // verbs is 1 for the own profile, 2 for another person and 0 where nothing can be done. A
  // blocked person keeps the verbs and "More", which holds the unblock row, but loses the friend
  // button.
  const struct {
    const char* id;
    int verbs;
    bool friendShown;
    bool more;
    int facts;
  } cases[] = {
      {"u-me", 1, false, false, 3},     {"u-bot", 0, false, false, 3}, {"u-gone", 0, false, false, 1},
      {"u-blocked", 2, false, true, 3}, {"u-bo", 2, true, true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    UserProfileBodyModel& body = page(argsOf(c.id));
    // Who is signed in may not be known the moment the page has loaded, so the own profile is
    // waited for. For the other ids this holds from the start.
    ASSERT_TRUE(waitUntil([&] { return body.ownProfile() == (QString(c.id) == "u-me"); }));
    EXPECT_EQ(body.verbs(), c.verbs);
    EXPECT_EQ(body.friendShown(), c.friendShown);
    EXPECT_EQ(body.moreShown(), c.more);
    EXPECT_EQ(body.facts(), c.facts);
    // Mutuals belong to other living people, so of these five just u-bo and the blocked one have
    // them.
    EXPECT_EQ(body.mutualsShown(), QString(c.id) == "u-bo" || QString(c.id) == "u-blocked");
  }
  EXPECT_TRUE(faces.writes.contains("deleted u-gone")) << "the face directory learns of the deleted account";
  EXPECT_EQ(page(argsOf("u-bo")).friendLabel(), "Friends");

  // A key that no row carries: the menu is recorded and no action runs.
  held.chooseKey = "none";
  page(argsOf("u-blocked")).more(nullptr);
  EXPECT_EQ(held.menu, (QStringList{"user-profile-report", "row-unblock"}));
  page(argsOf("u-bo")).more(nullptr);
  // The same menu with the last row turned round, depending on whether the person is blocked.
  EXPECT_EQ(held.menu, (QStringList{"user-profile-report", "row-block"}));
  // Neither a report client nor a block list: no "More".
  PeopleServices bare = services();
  bare.reports = nullptr;
  bare.blocks = nullptr;
  // Built directly, as page() would use the full services. It is not started, so the answer comes
  // from the services and the id alone.
  UserProfilePageModel plain(ProfileKit{heldEnv, bare, &doors}, argsOf("u-bo"));
  EXPECT_FALSE(plain.body()->moreShown());

  // Before its profile has come, a member card's bot flag shows; a person the directory knows as
  // deleted has no verbs.
  navigation::UserProfileArgs fromCard = argsOf("u-dice");
  navigation::ProfileServerContext server{"s-1", "Atlas", network::ServerMember{}, {}};
  server.member->isBot = true;
  fromCard.server = server;
  // Not started, so no reply can have set the flag; the bot mark can only come from the member in
  // the arguments.
  UserProfilePageModel waiting(kit(), fromCard);
  EXPECT_TRUE(waiting.body()->bot());
  // Here the deleted state comes from the face directory, which answers before any profile has
  // been asked for.
  faces.deleted.insert("u-ghost");
  UserProfilePageModel ghost(kit(), argsOf("u-ghost"));
  EXPECT_EQ(ghost.body()->verbs(), 0);
}

TEST_F(UserProfileTest, AFriendRefusalShowsAboveTheNames) {
  // Stores u-bo as a friend, so the friend button means "unfriend" in this test.
  makeFriends();
  UserProfileBodyModel& body = page(argsOf("u-bo"));
  // Set before the press, as the refusal is to come from the request that follows the
  // confirmation.
  verbs.failure = apiError(403, "PEER_BLOCKED");
  body.friendAction();
  EXPECT_EQ(held.calls.last(), "confirm Unfriend") << "the Friends page's confirmation";
  ASSERT_TRUE(waitUntil([&] { return !body.refusalLine().isEmpty(); }));
  EXPECT_EQ(body.refusalLine(), "You blocked this person.") << "an unfriend refused from here shows here";
  // A refused request must release the button, or it could not be pressed again.
  EXPECT_FALSE(body.friendBusy());
  body.setArgs(argsOf("u-cy"));
  EXPECT_TRUE(body.refusalLine().isEmpty()) << "another person clears it";
}

TEST_F(UserProfileTest, ALoadFailureAndTheRateLimit) {
  // The reply asks for a wait of 60 seconds, which the line gives as a minute. Asking again sooner
  // would be refused too, hence no retry.
  profiles.failures.insert("u-bo", apiError(429, "RATE_LIMITED", R"({"retry_after_seconds":60})"));
  UserProfileBodyModel& limited = page(argsOf("u-bo"));
  EXPECT_EQ(limited.facts(), 0);
  EXPECT_EQ(limited.failureLine(), "Too many profile lookups, try again in a minute");
  EXPECT_FALSE(limited.failureRetries());
  EXPECT_EQ(limited.verbs(), 2) << "the head stays";

  profiles.failures.insert("u-bo", std::make_exception_ptr(std::runtime_error("offline")));
  // A new page, after which limited is no longer valid. A failure that is not a server reply gets
  // the general line and can be retried.
  UserProfileBodyModel& failed = page(argsOf("u-bo"));
  EXPECT_EQ(failed.failureLine(), "Couldn't load this profile");
  EXPECT_TRUE(failed.failureRetries());
  profiles.failures.remove("u-bo");
  // The gate keeps the second attempt under way, so the loading state after retry() can be seen
  // before the profile arrives.
  profiles.gates.insert("u-bo", Completer<void>());
  failed.retry();
  EXPECT_EQ(failed.facts(), 2) << "the skeleton again";
  profiles.gates["u-bo"].complete();
  ASSERT_TRUE(waitUntil([&] { return failed.facts() == 3; }));
}

TEST_F(UserProfileTest, TheCardShowsWhatIsThere) {
  const QDateTime since = QDateTime::fromString("2023-11-14T22:13:20Z", Qt::ISODate);
  const QDateTime joined = QDateTime::fromString("2024-02-03T10:00:00Z", Qt::ISODate);
  // The card needs a bio or a member-since date; a join date alone does not bring it up. Outside a
  // server the date is a line of text. With a server the line is empty and serverDates() takes
  // over, so the same date is not shown twice.
  const struct {
    const char* name;
    std::optional<QString> bio;
    std::optional<QDateTime> since;
    bool server;
    std::optional<QDateTime> joined;
    bool card;
    const char* line;
    const char* joinDate;
  } cases[] = {
      {"bio only", QStringLiteral("Sails"), std::nullopt, false, std::nullopt, true, "", ""},
      {"since", std::nullopt, since, false, std::nullopt, true, "Member since 14 Nov 2023", ""},
      {"server and join", std::nullopt, since, true, joined, true, "", "3 Feb 2024"},
      {"server without join", std::nullopt, since, true, std::nullopt, true, "", ""},
      {"join alone", std::nullopt, std::nullopt, true, joined, false, "", "3 Feb 2024"},
      {"nothing", std::nullopt, std::nullopt, false, std::nullopt, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    network::ProfileDoor p = personProfile("u-bo", "Bora", "bora");
    p.bio = c.bio;
    p.memberSince = c.since;
    profiles.profiles.insert("u-bo", p);
    navigation::UserProfileArgs args = argsOf("u-bo");
    if (c.server) {
      network::ServerMember member;
      // Inserted even when the join date is missing, which separates "in a server without a date"
      // from "not in a server".
      member.joinedAt = c.joined;
      args.server = navigation::ProfileServerContext{"s-1", "Atlas", member, {}};
    }
    UserProfileBodyModel& body = page(args);
    EXPECT_EQ(body.cardShown(), c.card);
    EXPECT_EQ(body.memberSinceLine(), c.line);
    // Two dates side by side need both the server and the member-since date. "join alone" has a
    // server and a join date and still expects false.
    EXPECT_EQ(body.serverDates(), c.server && c.since.has_value());
    EXPECT_EQ(body.joinDate(), c.joinDate);
  }
  // Installed before the next page is built. Turkish puts the date first and the words after it,
  // so the line has to come from a whole translated sentence and not from joined pieces.
  stage.translations.install("tr");
  EXPECT_EQ(page(argsOf("u-bo")).facts(), 3);
  network::ProfileDoor p = personProfile("u-bo", "Bora", "bora");
  p.memberSince = since;
  profiles.profiles.insert("u-bo", p);
  EXPECT_EQ(page(argsOf("u-bo")).memberSinceLine(), "14 Kas 2023 tarihinden beri üye");
  stage.translations.install("en");
}

TEST_F(UserProfileTest, MutualsShowTheTotalsAndWhatIsLeft) {
  network::ProfileDoor p = personProfile("u-bo", "Bora", "bora");
  // Two servers are listed out of a total of five, and one friend out of one. The second server
  // has neither name nor icon.
  p.mutualServers = {{"s-1", "Atlas", QStringLiteral("i1")}, {"s-2", "", std::nullopt}};
  p.mutualServersTotal = 5;
  p.mutualFriends = {{"u-cy", QStringLiteral("cy"), std::nullopt, QStringLiteral("a2")}};
  p.mutualFriendsTotal = 1;
  profiles.profiles.insert("u-bo", p);
  UserProfileBodyModel& body = page(argsOf("u-bo"));
  MutualsTabsModel& tabs = *body.mutuals();
  // Attached before the first change, so that it watches the tab changes and the swap to another
  // person as well.
  ravok::test::ModelChecker check(&tabs);
  EXPECT_EQ(tabs.tab(), 0) << "servers first";
  EXPECT_EQ(tabs.serversLabel(), "Mutual servers 5");
  EXPECT_EQ(tabs.friendsLabel(), "Mutual friends 1");
  EXPECT_EQ(tabs.rowCount(), 2);
  EXPECT_EQ(tabs.data(tabs.index(1), MutualsTabsModel::NameRole).toString(), "") << "a server without a name";
  EXPECT_EQ(tabs.data(tabs.index(0), MutualsTabsModel::KeyRole).toString(), "mutual-server-s-1");
  // Five in total less two listed leaves three. The labels above show the total, not the number of
  // rows.
  EXPECT_EQ(tabs.remainder(), "and 3 more");
  EXPECT_EQ(tabs.actionsFor(0), nullptr) << "server rows have no menu";
  tabs.setTab(1);
  // This friend has no display name, so the row shows the handle.
  EXPECT_EQ(tabs.data(tabs.index(0), MutualsTabsModel::NameRole).toString(), "cy");
  EXPECT_TRUE(tabs.remainder().isEmpty()) << "the total is what is listed";
  // The caller owns the returned list, so it is put into a unique_ptr at once.
  std::unique_ptr<design::RowActionList> menu(tabs.actionsFor(0));
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->actions().at(0).key, "mutual-friend-view-profile");
  EXPECT_EQ(menu->actions().at(1).key, "mutual-friend-message");
  EXPECT_EQ(faces.writes, (QStringList{"user u-bo - Bora bora", "friends u-cy=a2/-/cy", "servers s-1=i1 s-2=-"}))
      << "the person, then the mutual friends, then the servers";

  profiles.profiles.insert("u-cy", personProfile("u-cy", "Cy", "cy"));
  // tabs was taken from this body before the swap and stays valid: the swap refills the same model
  // and does not make a new one. The tab was left on friends above, so the reset to servers can be
  // seen.
  body.setArgs(argsOf("u-cy"));
  ASSERT_TRUE(waitUntil([&] { return body.facts() == 3; }));
  EXPECT_EQ(tabs.tab(), 0) << "servers first after a swap too";
  EXPECT_EQ(tabs.emptyLine(), "No servers in common");
  EXPECT_TRUE(tabs.remainder().isEmpty());
  tabs.setTab(1);
  EXPECT_EQ(tabs.emptyLine(), "No friends in common");
  // A total of two with three listed would leave minus one; the line stays empty instead of
  // showing a negative number.
  EXPECT_EQ(remainderLine(env.texts(), 2, 3), "");
}

TEST_F(UserProfileTest, AMutualServerFromADialogOrAPage) {
  network::ProfileDoor p = personProfile("u-bo", "Bora", "bora");
  p.mutualServers = {{"s-1", "Atlas", std::nullopt}};
  p.mutualServersTotal = 1;
  profiles.profiles.insert("u-bo", p);

  auto flow = showUserProfile(kit(), &opener, nullptr, argsOf("u-bo"));
  ProfileDialogModel* dialog = held.model<ProfileDialogModel>();
  dialog->body()->start();
  ASSERT_TRUE(waitUntil([&] { return dialog->body()->facts() == 3; }));
  bool closed = false;
  // Becomes true only if the signal arrives with a false flag, so it checks both that the dialog
  // closes and that it hands nothing back.
  QObject::connect(dialog, &ProfileDialogModel::closeRequested, [&](bool back) { closed = !back; });
  // On wide windows the server is selected first and the route is the general one, so the
  // selection has to carry which server to show.
  dialog->body()->mutuals()->open(0);
  EXPECT_EQ(selection.selected, QStringList{"s-1 Atlas member"});
  EXPECT_TRUE(closed) << "the dialog closes itself, handing nothing back";
  EXPECT_EQ(moves, QStringList{"go /servers"});
  held.answer(false);
  await(std::move(flow));

  wideWindow = false;
  moves.clear();
  page(argsOf("u-bo")).mutuals()->open(0);
  // The order matters: the profile page is taken off before the server's own route is opened. Here
  // the path names the server, and the name travels as the extra.
  EXPECT_EQ(moves, (QStringList{"pop", "go /servers/s-1"}));
  EXPECT_EQ(pushed.value<navigation::ServerRouteArgs>().name, "Atlas");
  // Still the single entry from the dialog above.
  EXPECT_EQ(selection.selected.size(), 1) << "no selection on compact windows";
}

TEST_F(UserProfileTest, TheStripIsTintedOnlyByAPictureInMemory) {
  EXPECT_FALSE(primaryFromMemory(&stage.services, "u-bo")) << "no stamp";
  // Gives u-bo a current stamp. The cache calls below differ in the stamp and in the last flag,
  // which says whether the picture is also kept in memory; both have to fit before a colour comes
  // back.
  stage.directory.setStamp(design::FaceKind::user, "u-bo", QStringLiteral("s1"));
  stage.cache.put(design::FaceKind::user, "u-bo", "s1", ravok::test::solidPng(qRgb(200, 40, 40)), false);
  EXPECT_FALSE(primaryFromMemory(&stage.services, "u-bo")) << "on disk only: nothing is loaded for the tint";
  stage.cache.put(design::FaceKind::user, "u-bo", "s0", ravok::test::solidPng(qRgb(200, 40, 40)), true);
  EXPECT_FALSE(primaryFromMemory(&stage.services, "u-bo")) << "held under another stamp";
  stage.cache.put(design::FaceKind::user, "u-bo", "s1", ravok::test::solidPng(qRgb(200, 40, 40)), true);
  const std::optional<QRgb> red = primaryFromMemory(&stage.services, "u-bo");
  ASSERT_TRUE(red);
  EXPECT_GT(qRed(*red), qGreen(*red) + 100);
  // The flag picks the dark theme. The tone keeps the picture's hue and moves only far enough in
  // lightness to serve as a background in that theme.
  const QColor light = QColor::fromRgb(containerTone(*red, false));
  const QColor dark = QColor::fromRgb(containerTone(*red, true));
  EXPECT_NEAR(light.hslHueF(), QColor::fromRgb(*red).hslHueF(), 0.02);
  EXPECT_GT(light.lightnessF(), 0.8);
  EXPECT_LT(dark.lightnessF(), 0.4);

  // A colourful patch outweighs a larger grey ground.
  QImage mixed(40, 40, QImage::Format_RGB32);
  // 480 of the 1600 pixels are blue, the rest grey. A plain average would come to about 99 red and
  // 156 blue, a gap of 57, so the check for more than 80 fails unless colourful pixels weigh more.
  mixed.fill(qRgb(128, 128, 128));
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 40; ++x) mixed.setPixel(x, y, qRgb(30, 90, 220));
  const QColor primary = QColor::fromRgb(*primaryColourOf(mixed));
  EXPECT_GT(primary.blue(), primary.red() + 80);

  // Uses the picture left in memory under the current stamp by the steps above.
  UserProfileBodyModel& body = page(argsOf("u-bo"));
  EXPECT_TRUE(body.strip()->tinted());
  // No stamp was set for u-cy, so there is no picture to take a colour from, and the tint of the
  // person before must not stay.
  body.setArgs(argsOf("u-cy"));
  EXPECT_FALSE(body.strip()->tinted()) << "another person: the default colour";
}

}  // namespace
}  // namespace ravok::people::test
