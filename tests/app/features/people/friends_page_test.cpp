// The Friends page over a real store: placeholders until the friends are known, the empty state,
// request rows and their verbs, friends with live dots and the Online filter, the row menu, the
// refusal toast shown once, the add-friend sheet, and the pull that only compact windows have.

#include "features/people/friends_page_view_model.h"
#include "people_fakes.h"

namespace ravok::people::test {
namespace {

using ravok::test::await;
using ravok::test::QmlHarness;
using ravok::test::waitUntil;

// Puts the real Friends page and the add-friend sheet on screen and checks them by their rows,
// texts and logs. Rows travel from the database through FriendsCubit to FriendsPageViewModel and
// into QML, while presence reaches the view model straight from its store. Taps go the other way,
// into the verbs, the overlays or these doors. Most tests store their rows and presence first,
// then call show(); later database changes need a wait, presence changes do not.
class FakeDoors final : public PeopleDoors {
 public:
  void showNewChat(QPointer<QObject>, QString userId) override { calls << "new chat " + userId; }
  // Logged before it can fail, so a failed attempt still shows. The "d-" prefix lets a test see
  // that the id given back here is the one later opened and called: "ensure ada", then "open
  // d-ada".
  QCoro::Task<QString> ensureDirectConversation(QString userId) override {
    calls << "ensure " + userId;
    if (ensureFailure) std::rethrow_exception(ensureFailure);
    co_return QStringLiteral("d-") + userId;
  }
  void openConversation(QString conversationId) override { calls << "open " + conversationId; }
  QCoro::Task<void> placeCallFromConversation(QPointer<QObject>, QString conversationId, bool video) override {
    calls << QStringLiteral("call %1 %2").arg(conversationId).arg(video ? "video" : "voice");
    // Makes the function a coroutine; with no co_ keyword in the body nothing would produce the
    // task it has to return.
    co_return;
  }
  QStringList calls;
  std::exception_ptr ensureFailure;
};

// Feeds one presence change in the shape the store reads, so the rows react as they would to a
// live one.
void tell(sync::FriendPresenceStore& store, const QString& id, const char* state) {
  store.apply(QJsonObject{{"user_id", id}, {"state", state}});
}

struct FriendsPageTest : storage::test::DatabaseTest, PeopleScreen {
  FriendsPageTest() { storage::test::DatabaseTest::database(); }

  // Settles before loading, so QML starts from rows already delivered, and again afterwards for
  // its own late work. Gives null when the page fails to load, which is why callers assert on it.
  // Meant for one call per test, since a second would replace the cubit under the old page.
  QObject* show(QSize size = QSize(720, 640)) {
    cubit = std::make_unique<FriendsCubit>(*db, verbs, sync);
    page = std::make_unique<FriendsPageViewModel>(env, *cubit, &store, doors);
    settle();
    QObject* view = harness.load(QUrl("qrc:/qt/qml/Ravok/Features/People/FriendsPage.qml"),
                                 {{"viewModel", QVariant::fromValue(page.get())}}, size);
    settle();
    return view;
  }
  // People appear by id and rows without a person by the number of their kind: "0" is the requests
  // header, "3" the friends header with its selector. Headers and order can so be checked in one
  // list.
  QStringList rowNames() const {
    QStringList names;
    for (const FriendRowsModel::Row& row : page->rows()->rows()) {
      names << (row.userId.isEmpty() ? QString::number(int(row.kind)) : row.userId);
    }
    return names;
  }
  // Only ada gets a name in the directory, so her row has a name and a handle, while bo's username
  // serves as the name. Two requests and three friends with their two headers make seven rows.
  void sample() {
    stage.directory.setName("ada", "Ada Lovelace");
    storeFriends(*db, {{"ada", "ada"}, {"bo", "bo"}, {"cem", "cem"}}, {{"dan", "dan", "in"}, {"eve", "eve", "out"}});
  }

  FakeVerbs verbs;
  FakeSync sync;
  sync::FriendPresenceStore store;
  FakeDoors doors;
  std::unique_ptr<FriendsCubit> cubit;
  std::unique_ptr<FriendsPageViewModel> page;
  // Declared last, so the QML view is destroyed first, then the page it shows, then the cubit
  // below that.
  QmlHarness harness;
};

TEST_F(FriendsPageTest, PlaceholdersUntilTheFirstPullThenTheEmptyState) {
  ASSERT_NE(show(), nullptr);
  EXPECT_TRUE(shown(harness, "friends-loading"));
  EXPECT_FALSE(shown(harness, "friends-empty"));
  // Nothing is stored, so the end of the first pull is the one thing that can turn the
  // placeholders into the empty state.
  sync.settle();
  ASSERT_TRUE(waitUntil([&] { return page->phase() == 1; }));
  EXPECT_TRUE(shown(harness, "friends-empty"));
  EXPECT_FALSE(shown(harness, "friends-loading"));
  click(harness, "friends-empty-add");
  EXPECT_EQ(overlays.calls, QStringList{"sheet"}) << "the add-friend sheet";
}

TEST_F(FriendsPageTest, RowsAndTheOnlineFilterFollowPresenceLive) {
  sample();
  tell(store, "ada", "online");
  tell(store, "dan", "online");  // not a friend: the request row shows no dot
  ASSERT_NE(show(), nullptr);
  ASSERT_EQ(page->phase(), 2);
  EXPECT_EQ(rowNames(), (QStringList{"0", "dan", "eve", "3", "ada", "bo", "cem"}));
  EXPECT_EQ(textOf(harness, "friend-row-ada", "title"), "Ada Lovelace");
  EXPECT_EQ(textOf(harness, "friend-row-ada", "subtitle"), "@ada");
  EXPECT_EQ(textOf(harness, "friend-row-ada", "detail"), "Online");
  EXPECT_EQ(textOf(harness, "friend-row-bo", "subtitle"), "Offline") << "no handle when it is the name";
  EXPECT_EQ(textOf(harness, "friend-request-out-eve", "subtitle"), QString::fromUtf8("Pending — sent by you"));

  // The filter narrows the friends alone: bo and cem go, the requests of dan and eve stay.
  page->showOnline(true);
  EXPECT_EQ(rowNames(), (QStringList{"0", "dan", "eve", "3", "ada"}));
  // Read back on the next line without a wait, so the store has to reach the rows within this
  // call.
  tell(store, "bo", "away");
  EXPECT_EQ(rowNames(), (QStringList{"0", "dan", "eve", "3", "ada", "bo"})) << "away counts as online";
  EXPECT_EQ(page->rows()->rows().back().word, "Away");
  tell(store, "ada", "offline");
  EXPECT_EQ(rowNames(), (QStringList{"0", "dan", "eve", "3", "bo"})) << "gone at once";
  store.clear();
  // With the filter on and nobody online, the "3" row must remain, since it holds the selector
  // that switches back to everybody.
  EXPECT_EQ(rowNames(), (QStringList{"0", "dan", "eve", "3"})) << "the header and the selector stay";
  page->showOnline(false);
  EXPECT_EQ(rowNames().size(), 7);

  // The language changes under a page that is already loaded, so its texts must be worded again
  // without a reload.
  stage.translations.install("tr");
  EXPECT_EQ(textOf(harness, "friend-row-bo", "subtitle"), QString::fromUtf8("Çevrimdışı"));

  // Only outgoing requests: the header and the row, no friends section.
  storeFriends(*db, {}, {{"eve", "eve", "out"}});
  ASSERT_TRUE(waitUntil([&] { return rowNames() == QStringList{"0", "eve"}; }));
  // Only friends: no "Requests" header.
  storeFriends(*db, {{"bo", "bo"}});
  // storeFriends replaces both tables: with no requests given, eve's row from the step before goes
  // away as well.
  ASSERT_TRUE(waitUntil([&] { return rowNames() == QStringList{"3", "bo"}; }));
}

TEST_F(FriendsPageTest, APendingRowIsHeldAndARefusalIsShownOnce) {
  sample();
  sync.settle();
  ASSERT_NE(show(), nullptr);
  // Set before the tap, so the accept hangs and the held row can be looked at.
  verbs.gate.emplace();
  click(harness, "friend-accept-dan");
  ASSERT_TRUE(waitUntil([&] { return !harness.find("friend-accept-dan")->property("enabled").toBool(); }));
  EXPECT_FALSE(harness.find("friend-decline-dan")->property("enabled").toBool());
  EXPECT_TRUE(harness.find("friend-cancel-eve")->property("enabled").toBool()) << "only that row waits";
  // Asked of the view model directly, because the disabled button would swallow a click. It shows
  // that the hold does not rest on the button.
  page->accept("dan");
  EXPECT_EQ(verbs.calls, QStringList{"accept dan"}) << "a second tap does nothing";
  // Set while the verb waits at the gate; the fake looks at it once the gate opens, so this same
  // accept is refused.
  verbs.failure = apiError(403, "PEER_BLOCKED");
  verbs.gate->complete();
  ASSERT_TRUE(waitUntil([&] { return !cubit->state().pending.contains("dan"); }));
  EXPECT_EQ(overlays.calls, QStringList{"toast You blocked this person. failure"});
  EXPECT_FALSE(cubit->state().actionError) << "cleared once shown";
  // Time for a second toast to turn up, if clearing the error or the state change after it caused
  // one.
  settle();
  EXPECT_EQ(overlays.calls.size(), 1);
}

TEST_F(FriendsPageTest, TheFriendMenuMessagesCallsAndUnfriendsAfterAsking) {
  sample();
  sync.settle();
  ASSERT_NE(show(), nullptr);
  const QList<design::RowAction> actions = page->friendActions("ada", "Ada Lovelace");
  QStringList keys;
  for (const design::RowAction& a : actions) keys << a.key;
  EXPECT_EQ(keys, (QStringList{"friend-message", "friend-call", "friend-video-call", "friend-unfriend"}));
  EXPECT_TRUE(actions[3].destructive);

  // A tap on the row and the menu's first action do the same thing, hence "new chat ada" twice in
  // the log.
  click(harness, "friend-row-ada");
  actions[0].onSelected();
  // The conversation must exist before it can be opened, and it is opened before the call is
  // placed, so the log reads ensure, open, call.
  actions[2].onSelected();
  settle();
  EXPECT_EQ(doors.calls, (QStringList{"new chat ada", "new chat ada", "ensure ada", "open d-ada", "call d-ada video"}));

  doors.calls.clear();
  doors.ensureFailure = apiError(503, "SERVICE_UNAVAILABLE");
  // The voice call uses the same steps and stops at the first one, which throws; the failure
  // becomes a toast.
  actions[1].onSelected();
  settle();
  EXPECT_EQ(doors.calls, QStringList{"ensure ada"}) << "no chat opened, no call placed";
  EXPECT_EQ(overlays.calls.last(), "toast Something went wrong. Try again. failure");

  overlays.confirmAnswer = false;
  actions[3].onSelected();
  settle();
  EXPECT_EQ(overlays.lastConfirm.message, "Remove Ada Lovelace from your friends?");
  EXPECT_EQ(overlays.lastConfirm.confirmLabel, "Remove");
  EXPECT_TRUE(overlays.lastConfirm.destructive);
  EXPECT_FALSE(verbs.calls.contains("unfriend ada")) << "dismissed: the friend stays";
  overlays.confirmAnswer = true;
  actions[3].onSelected();
  settle();
  EXPECT_TRUE(verbs.calls.contains("unfriend ada"));
}

// Reuses the page fixture's database, fakes and cubit but shows no page. The pull is settled
// before the cubit is made, so it starts synced. The model is destroyed before the cubit it was
// given, and the sheet's harness before the model.
struct AddFriendSheetTest : FriendsPageTest {
  AddFriendSheetTest() {
    sync.settle();
    cubit = std::make_unique<FriendsCubit>(*db, verbs, sync);
    model = std::make_unique<AddFriendSheetModel>(env, *cubit);
  }
  QObject* showSheet() {
    return sheetHarness.load(QUrl("qrc:/qt/qml/Ravok/Features/People/AddFriendSheet.qml"),
                             {{"viewModel", QVariant::fromValue(model.get())}}, QSize(420, 260));
  }
  std::unique_ptr<AddFriendSheetModel> model;
  QmlHarness sheetHarness;
};

TEST_F(AddFriendSheetTest, SendsTheNameAsTypedAndKeepsARefusal) {
  ASSERT_NE(showSheet(), nullptr);
  AddFriendSheetModel& sheet = *model;
  // Hides the base's harness of the same name, in which nothing was loaded; the lookups below must
  // search the sheet.
  QmlHarness& harness = sheetHarness;
  int sent = 0;
  QObject::connect(&sheet, &AddFriendSheetModel::sent, [&] { ++sent; });
  sheet.submit("   ");
  EXPECT_TRUE(verbs.calls.isEmpty()) << "a blank name does nothing";
  // Key events go to the window, so it has to be on screen before anything is typed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(harness.window()));
  // The sheet's surface hands its content the focus; the field takes it.
  qobject_cast<QQuickItem*>(harness.root())->forceActiveFocus();
  EXPECT_TRUE(harness.find<QQuickItem>("add-friend-username")->hasActiveFocus()) << "focus on open";
  EXPECT_TRUE(shown(harness, "add-friend-prefix"));

  verbs.failure = apiError(404, "NOT_FOUND");
  // Typed key by key and ended with Return, so the text passes through the field itself. The later
  // submit(" ada ") goes past the field to the model.
  for (const char key : {'n', 'o', 'b', 'o', 'd', 'y'}) QTest::keyClick(harness.window(), key);
  QTest::keyClick(harness.window(), Qt::Key_Return);
  settle();
  EXPECT_EQ(verbs.calls, QStringList{"send nobody"});
  EXPECT_EQ(textOf(harness, "add-friend-username", "errorText"), "No one by that name.");
  EXPECT_EQ(sent, 0) << "the sheet stays with the text";
  EXPECT_EQ(textOf(harness, "add-friend-username"), "nobody");

  verbs.failure = nullptr;
  sheet.submit(" ada ");
  settle();
  EXPECT_EQ(sent, 1);
  // Two spaces in front, one from the log and one typed: the name is trimmed for the blank check
  // alone.
  EXPECT_EQ(verbs.calls.last(), "send  ada ");
}

TEST_F(AddFriendSheetTest, Shots) {
  ASSERT_NE(showSheet(), nullptr);
  verbs.failure = apiError(409, "FRIEND_OUTBOUND_FULL");
  model->submit("ada_lovelace");
  settle();
  auto* field = sheetHarness.find<QQuickItem>("add-friend-username");
  ASSERT_TRUE(field);
  // submit() went to the model and left the field empty, so the name is written in by hand to
  // stand beside its refusal.
  field->setProperty("text", "ada_lovelace");
  stage.shoot(sheetHarness, "friends-add-refused");
}

TEST_F(FriendsPageTest, OnlyCompactWindowsPullToRefresh) {
  sync.settle();
  ASSERT_NE(show(QSize(400, 640)), nullptr);
  EXPECT_TRUE(page->pullableAt(400, 640));
  EXPECT_FALSE(page->pullableAt(720, 480));
  ASSERT_TRUE(waitUntil([&] { return page->phase() == 1; }));
  harness.window()->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
  // The pull is taken on the root's own window size, which the harness's window gives.
  auto* area = harness.find<QQuickItem>("friends-empty-area");
  ASSERT_TRUE(area);
  // Compared with a count taken now, so pulls asked for while the page opened do not pass for the
  // gesture.
  const int before = sync.refreshes;
  // Halfway across and 40 down from the top of the empty area, turned into scene coordinates
  // because the mouse events are sent to the window.
  const QPoint start = area->mapToScene(QPointF(area->width() / 2, 40)).toPoint();
  QTest::mousePress(harness.window(), Qt::LeftButton, {}, start);
  // Twelve moves of 20 make a drag of 240, with 16 ms before each, so the page sees a movement and
  // not one jump. The button is let go at the same point, 240 below the start.
  for (int step = 1; step <= 12; ++step) {
    QTest::mouseMove(harness.window(), start + QPoint(0, step * 20), 16);
  }
  QTest::mouseRelease(harness.window(), Qt::LeftButton, {}, start + QPoint(0, 240), 16);
  ASSERT_TRUE(waitUntil([&] { return sync.refreshes > before; }));
}

TEST_F(FriendsPageTest, Shots) {
  sample();
  tell(store, "ada", "online");
  tell(store, "cem", "away");
  sync.settle();
  ASSERT_NE(show(), nullptr);
  stage.shoot(harness, "friends-page");
  // Shows the empty state and not the placeholders because the first pull was settled before the
  // page was made.
  storeFriends(*db, {});
  ASSERT_TRUE(waitUntil([&] { return page->phase() == 1; }));
  stage.shoot(harness, "friends-empty");
}

}  // namespace
}  // namespace ravok::people::test
