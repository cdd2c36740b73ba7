// Start chat, new chat, group creation in both forms, and opening what they made.

#include "conversations_fakes.h"
#include "core/network/api_exception.h"
#include "core/sync/conversation_creation.h"
#include "features/conversations/new_conversation_flows.h"
#include "features/conversations/new_conversation_view_models.h"
#include "shared/design/overlays/qml_overlay_presenter.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace ravok::conversations::test {
namespace {

using ravok::test::QmlHarness;

// Finds users and makes conversations from the test's script. Each call is recorded before it may
// fail, so calls lists attempts and not successes. Look-ups and creations fail separately, through
// their own exception pointers, and a null pointer means success.
class FakeMaking final : public ConversationMaking {
 public:
  QCoro::Task<network::UserProfile> findByUsername(QString username) override {
    calls << "find " + username;
    if (lookupError) std::rethrow_exception(lookupError);
    network::UserProfile p;
    // The id is derived from the name, so "ada" becomes "u-ada" and a test can tell whether a
    // username or an id was passed on.
    p.userId = "u-" + username;
    // One fixed username is the bot, and every other name is a person.
    p.isBot = username == "helperbot";
    co_return p;
  }
  QCoro::Task<void> rememberUser(network::UserProfile profile) override {
    calls << "remember " + profile.userId;
    co_return;
  }
  QCoro::Task<QString> ensureDirectConversation(QString id) override {
    calls << "ensure " + id;
    if (createError) std::rethrow_exception(createError);
    // Adds a second prefix: a chat made from a look-up of "ada" ends as "d-u-ada", while one made
    // from the id "ada" is "d-ada".
    co_return QStringLiteral("d-") + id;
  }
  QCoro::Task<QString> createGroupConversation(QStringList ids, QString name) override {
    calls << "group " + ids.join(',') + " " + name;
    if (createError) std::rethrow_exception(createError);
    co_return QStringLiteral("g-new");
  }
  QStringList calls;
  std::exception_ptr lookupError;
  std::exception_ptr createError;
};

// Builds the exception from a reply body, as the network layer would see it. With 404 and
// "NOT_FOUND" the body is {"code":"NOT_FOUND","message":"x"}. The code goes in unescaped, so it
// must not hold quotes or backslashes.
std::exception_ptr apiError(int status, const char* code) {
  return std::make_exception_ptr(
      network::ApiException::fromReply(status, QByteArray(R"({"code":")") + code + R"(","message":"x"})", QString()));
}

struct NewConversationTest : ScreenBase, ::testing::Test {
  FakeMaking making;
  QStringList submitted;
  // Declared after submitted and making, which it uses, so it is also destroyed before them.
  StartChatViewModel start{env, making, true, [this](QString id) { submitted << id; }};
};

TEST_F(NewConversationTest, StartChatEdgeCases) {
  // Only spaces are left out by trimming, so this counts as no username and no look-up is made.
  start.submit("   ");
  EXPECT_EQ(start.errorLine(), "Enter a username.");
  EXPECT_TRUE(making.calls.isEmpty());

  // The spaces are trimmed and the letters lowered before the id is handed on. The callback has
  // run by the time submit() returns, so no settle() is needed here.
  start.submit(" 0123ABCD-89ab-CDEF-0123-456789ABCDEF ");
  EXPECT_EQ(submitted, QStringList{"0123abcd-89ab-cdef-0123-456789abcdef"}) << "an id skips the look-up";
  EXPECT_TRUE(making.calls.isEmpty());
  EXPECT_FALSE(start.busy());

  // The look-up succeeds, but a bot is refused with a line of its own and nothing is submitted.
  start.submit("helperbot");
  settle();
  EXPECT_EQ(start.errorLine(), "Bots can't be in direct chats or groups.");

  // A 404 reply means there is no such user. The "offline" exception below carries no such reply
  // and gets the general line, so the two cases must stay apart.
  making.lookupError = apiError(404, "NOT_FOUND");
  start.submit("nobody");
  settle();
  EXPECT_EQ(start.errorLine(), "No user with that username.");
  making.lookupError = std::make_exception_ptr(network::ApiException("offline"));
  start.submit("nobody");
  settle();
  EXPECT_EQ(start.errorLine(), "Lookup failed.");

  // A null pointer turns the failure off. The success also has to clear the line left by the
  // attempt before it.
  making.lookupError = nullptr;
  start.submit("ada");
  settle();
  EXPECT_EQ(start.errorLine(), "");
  EXPECT_EQ(submitted.last(), "u-ada");
  EXPECT_TRUE(making.calls.contains("remember u-ada"));
}

TEST_F(NewConversationTest, NewChatGivesTheIdOrOneLine) {
  auto id = ravok::test::await(runNewChat(env, making, "ada"));
  // The result is read by position: index 0 holds the new conversation's id and index 1 the line
  // to show. The argument is taken as an id, so no look-up comes first and the result is "d-ada".
  EXPECT_EQ(std::get<0>(id), "d-ada");
  making.createError = std::make_exception_ptr(std::runtime_error("?"));
  auto failed = ravok::test::await(runNewChat(env, making, "ada"));
  EXPECT_EQ(std::get<1>(failed), "Couldn't start the chat.");
}

// Compact: start chat, then new chat, then the created conversation: both pushed pages are gone.
TEST_F(NewConversationTest, OpeningAMadeConversationLeavesTheStackAsBeforePlusIt) {
  // Traced: two pops take away "/chat/new/ada" and "/chat/start", then the push puts "/chat/d-ada"
  // on "/home". The second stack holds one page and can't be popped, so it is replaced by "/home"
  // before the push.
  QStringList stack{"/home", "/chat/start", "/chat/new/ada"};
  ConversationsNavigation nav{[&](const QString& l) { stack << l; }, [&](const QString& l) { stack = {l}; },
                              [&] { stack.removeLast(); }, [&] { return stack.size() > 1; }};
  openCreatedConversation(nav, "d-ada");
  EXPECT_EQ(stack, (QStringList{"/home", "/chat/d-ada"}));
  stack = {"/somewhere"};
  openCreatedConversation(nav, "g1");
  EXPECT_EQ(stack, (QStringList{"/home", "/chat/g1"})) << "from the shell root it goes home first";
}

// Drives the group form in both of its forms. The harness is declared last, so the QML is
// destroyed before the model it shows.
struct CreateGroupTest : ScreenBase, ::testing::Test {
  FakeMaking making;
  QStringList created;
  std::unique_ptr<CreateGroupViewModel> model;
  QmlHarness harness;
  // Must run before people.pickInBody(): only a built model can have asked for the picker's body,
  // and picks made before that are lost.
  void make(bool dialog) {
    model = std::make_unique<CreateGroupViewModel>(env, making, dialog, [this](QString id) { created << id; });
    settle();
  }
};

TEST_F(CreateGroupTest, PageFormChecksPeopleAndName) {
  make(false);
  EXPECT_EQ(model->title(), "Members");
  // One other person is too few. The form stays on step 0 with a line, and the same next() goes on
  // once two are picked.
  people.pickInBody({"ada"});
  model->next();
  EXPECT_EQ(model->errorLine(), "Pick at least two other members");
  EXPECT_EQ(model->step(), 0);
  people.pickInBody({"ada", "bo"});
  model->next();
  EXPECT_EQ(model->step(), 1);
  EXPECT_EQ(model->title(), "Group name");
  // A name of spaces alone counts as none. It is refused by the form, so nothing is sent.
  model->setName("   ");
  model->create();
  EXPECT_EQ(model->errorLine(), "Name required");
  EXPECT_TRUE(making.calls.isEmpty());
  // Going back also clears the line, which belonged to the name step.
  model->back();
  EXPECT_EQ(model->step(), 0);
  EXPECT_EQ(model->errorLine(), "");
}

TEST_F(CreateGroupTest, DialogFormLeavesTheChecksToTheGroupService) {
  make(true);
  // With a single pick the page form would stop here. The dialog sends the request anyway, and the
  // refusal comes back as an exception that is turned into the same line.
  people.pickInBody({"ada"});
  making.createError = std::make_exception_ptr(sync::GroupFormException(sync::GroupFormRefusal::tooFewMembers));
  model->submit();
  settle();
  EXPECT_EQ(model->errorLine(), "Pick at least two other members");
  EXPECT_FALSE(model->busy());
  making.createError = std::make_exception_ptr(sync::GroupFormException(sync::GroupFormRefusal::noName));
  model->submit();
  settle();
  EXPECT_EQ(model->errorLine(), "Group name required");
  // An API error with a known code gets its own sentence, in place of a general failure.
  making.createError = apiError(429, "GROUP_CREATES_LIMITED");
  model->submit();
  settle();
  EXPECT_EQ(model->errorLine(), QString::fromUtf8("You've made a lot of groups today — try again tomorrow."));
  EXPECT_EQ(model->picked(), QStringList{"ada"}) << "the picked people stay";

  // After success the model stays busy. The form is about to close, and a second press must not
  // make a second group.
  making.createError = nullptr;
  people.pickInBody({"ada", "bo"});
  model->setName("Trip");
  model->submit();
  settle();
  EXPECT_EQ(created, QStringList{"g-new"});
  EXPECT_TRUE(model->busy()) << "the form is leaving";
}

TEST_F(CreateGroupTest, EnterInTheDialogsNameSubmits) {
  make(true);
  ASSERT_NE(harness.load(QUrl("qrc:/qt/qml/Ravok/Features/Conversations/CreateGroupDialog.qml"),
                         {{"viewModel", QVariant::fromValue(model.get())}}, QSize(480, 560)),
            nullptr);
  // The picker reports the whole selection each time, not the change. The second list replaces the
  // first, which is why the request below reads "ada,cem" and not "ada,ada,cem".
  people.pickInBody({"ada"});
  people.pickInBody({"ada", "cem"});
  // The creation fails on purpose: the recorded call proves that Enter submitted, and the form
  // stays open so its error line can be read.
  making.createError = apiError(409, "GROUP_FULL");
  stage.directory.setName("cem", "Cem Yıldız");
  auto* field = harness.find<QQuickItem>("create-group-name");
  ASSERT_TRUE(field);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(harness.window()));
  // The keyed item wraps the actual input and exposes it as "field". The input itself needs the
  // focus, or the keys below would go elsewhere.
  field->property("field").value<QQuickItem*>()->forceActiveFocus();
  for (const char key : {'T', 'r', 'i', 'p'}) QTest::keyClick(harness.window(), key);
  QTest::keyClick(harness.window(), Qt::Key_Return);
  settle();
  EXPECT_TRUE(making.calls.contains("group ada,cem Trip"));
  EXPECT_EQ(textOf(harness, "create-group-error"),
            QString::fromUtf8("This group is full. A group holds up to 256 people."));
}

TEST_F(CreateGroupTest, Shots) {
  make(true);
  ASSERT_NE(harness.load(QUrl("qrc:/qt/qml/Ravok/Features/Conversations/CreateGroupDialog.qml"),
                         {{"viewModel", QVariant::fromValue(model.get())}}, QSize(480, 640)),
            nullptr);
  stage.directory.setName("cem", "Cem Yıldız");
  people.pickInBody({"ada"});
  people.pickInBody({"ada", "cem"});
  model->setName("Trip");
  // The failure is part of the picture: the dialog is shot with its picked people, a name and the
  // error line.
  making.createError = apiError(409, "GROUP_FULL");
  model->submit();
  settle();
  stage.shoot(harness, "conversations-new-group");
}

TEST_F(NewConversationTest, FlowsOpenPagesOnCompactWindowsAndSheetsElsewhere) {
  // The flows ask the callback at each opening, so flipping this flag switches the same flows
  // object from pages to sheets.
  bool desktop = false;
  QObject context;
  NewConversationFlows flows{env, making, [&] { return desktop; }};
  ravok::test::await(showStartChat(flows, &context));
  ravok::test::await(showNewChat(flows, &context, "ada"));
  ravok::test::await(showCreateGroup(flows, &context));
  EXPECT_EQ(moves.lines, (QStringList{"push /chat/start", "push /chat/new/ada", "push /group/create"}));
  EXPECT_TRUE(overlays.calls.isEmpty());

  desktop = true;
  moves.lines.clear();
  // Nothing to pop stands for the shell's root, so opening the made chat goes to "/home" first.
  moves.poppable = false;
  // The new-chat sheet answers with a map: "id" opens that conversation, while "line" is shown as
  // a failure toast and opens nothing.
  overlays.sheetAnswer = QVariantMap{{"id", "d-ada"}};
  ravok::test::await(showNewChat(flows, &context, "ada"));
  EXPECT_EQ(moves.lines, (QStringList{"go /home", "push /chat/d-ada"}));
  overlays.sheetAnswer = QVariantMap{{"line", "Couldn't start the chat."}};
  ravok::test::await(showNewChat(flows, &context, "ada"));
  EXPECT_TRUE(overlays.calls.contains("toast Couldn't start the chat. failure"));
  moves.lines.clear();
  overlays.sheetAnswer.reset();  // dismissed: nothing opens
  ravok::test::await(showNewChat(flows, &context, "ada"));
  ravok::test::await(showCreateGroup(flows, &context));
  EXPECT_TRUE(moves.lines.isEmpty());
  // The group sheet answers with the bare id, not with a map as the new-chat sheet does.
  overlays.sheetAnswer = QVariant("g-new");
  ravok::test::await(showCreateGroup(flows, &context));
  EXPECT_EQ(moves.lines, (QStringList{"go /home", "push /chat/g-new"}));
}

TEST_F(NewConversationTest, Shots) {
  // Local to the test, so the QML is gone before the fixture's start model, which it shows.
  QmlHarness harness;
  ASSERT_NE(harness.load(QUrl("qrc:/qt/qml/Ravok/Features/Conversations/StartChatBody.qml"),
                         {{"viewModel", QVariant::fromValue(&start)}}, QSize(420, 260)),
            nullptr);
  harness.root()->setProperty("width", 420);
  making.lookupError = apiError(404, "NOT_FOUND");
  start.submit("nobody");
  settle();
  EXPECT_EQ(textOf(harness, "start-chat-field", "errorText"), "No user with that username.");
  stage.shoot(harness, "conversations-start-chat");
}

// The new-chat and new-group dialogs as the flows open them, over the app's real overlay layer.
struct NewConversationDialogTest : NewConversationTest {
  // The real presenter, next to the fake one inherited from ScreenBase. Only dialogEnv uses it,
  // and the inherited env still records into overlays, so these tests must go through the flows
  // below.
  design::QmlOverlayPresenter presenter{stage.clock};
  ConversationsEnv dialogEnv{stage.clock, stage.translations, presenter, moves.navigation(), peers,
                             people,      presence,           true};
  // Always answers desktop, so the flows open dialogs and not pages.
  NewConversationFlows flows{dialogEnv, making, [] { return true; }};
  QObject context;
  // Held by pointer so the destructor can take the window down before the presenter is
  // uninstalled.
  std::unique_ptr<QmlHarness> harness = std::make_unique<QmlHarness>();

  NewConversationDialogTest() {
    // Reduced motion is set before any dialog opens, and the presenter is installed before
    // showLayer() loads the layer that uses it.
    stage.theme.setReducedMotion(true);
    design::QmlOverlayPresenter::install(&presenter);
  }
  ~NewConversationDialogTest() override {
    // The order matters: the window and its QML go first, then the events their teardown posted
    // are delivered, and only then is the presenter taken out. It has to be installed for as long
    // as the layer may still reach it.
    harness.reset();
    QCoreApplication::sendPostedEvents();
    design::QmlOverlayPresenter::install(nullptr);
  }
  // A failed ASSERT returns from this method only, and the calling test goes on. The window must
  // be active, because typed keys depend on the focus.
  void showLayer() {
    ASSERT_NE(harness->loadInline("import QtQuick\nimport Ravok.Design\nItem { OverlayLayer { anchors.fill: parent } }",
                                  {}, QSize(1000, 700)),
              nullptr);
    harness->window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(harness->window()));
  }
  // "New chat" as the chat list's button opens it, its field on screen.
  QCoro::Task<void> openStartChat() {
    showLayer();
    // The task is started but not awaited, since it ends only when the dialog closes. The caller
    // types, closes the dialog and then awaits it. An EXPECT is used below because ASSERT needs a
    // function that returns void.
    QCoro::Task<void> starting = showStartChat(flows, &context);
    EXPECT_TRUE(ravok::test::waitUntil([&] { return shown(*harness, "start-chat-field"); }));
    settle();
    return starting;
  }
  QString fieldText(const char* name) { return textOf(*harness, QString::fromLatin1(name)); }
};

// Typed at once, without a click: the dialog's field has the focus when it opens.
TEST_F(NewConversationDialogTest, TheUsernameTakesTypingAtOnceAndEnterStartsTheChat) {
  auto starting = openStartChat();
  ravok::test::typeKeys(harness->window(), u"ada");
  EXPECT_EQ(fieldText("start-chat-field"), "ada");
  QTest::keyClick(harness->window(), Qt::Key_Return);
  ravok::test::await(std::move(starting));
  // The whole chain in order: the look-up gives "u-ada", the profile is remembered, and the chat
  // made for that id is "d-u-ada", which is then opened.
  EXPECT_EQ(making.calls, (QStringList{"find ada", "remember u-ada", "ensure u-ada"}));
  EXPECT_TRUE(moves.lines.contains("push /chat/d-u-ada")) << moves.lines.join(", ").toStdString();
}

TEST_F(NewConversationDialogTest, TheGroupsNameTakesTypingAtOnce) {
  showLayer();
  auto creating = showCreateGroup(flows, &context);
  ASSERT_TRUE(ravok::test::waitUntil([&] { return shown(*harness, "create-group-name"); }));
  settle();
  ravok::test::typeKeys(harness->window(), u"Trip");
  EXPECT_EQ(fieldText("create-group-name"), "Trip");
  // Closes the dialog without creating anything, so that the task awaited next can end.
  QTest::keyClick(harness->window(), Qt::Key_Escape);
  ravok::test::await(std::move(creating));
}

TEST_F(NewConversationDialogTest, Shots) {
  // A steady caret: the picture never falls between two blinks.
  QGuiApplication::styleHints()->setCursorFlashTime(0);
  auto starting = openStartChat();
  ravok::test::typeKeys(harness->window(), u"ad");
  stage.shoot(*harness, "conversations-new-chat-dialog");
  // Escape ends the dialog, and with it the task that is still waiting for an answer.
  QTest::keyClick(harness->window(), Qt::Key_Escape);
  ravok::test::await(std::move(starting));
}

TEST_F(NewConversationTest, NewChatClosesItsSheetWithTheIdOrTheLine) {
  // The last argument picks the form: true is the sheet, which reports through closeRequested, and
  // false is the page, which moves the router itself.
  NewChatViewModel model(env, making, "ada", true);
  QVariantList closes;
  QObject::connect(&model, &NewChatViewModel::closeRequested, [&](const QVariant& v) { closes << v; });
  model.start();
  // The second start() must be ignored, or the chat would be asked for twice and the sheet closed
  // twice.
  model.start();
  settle();
  ASSERT_EQ(closes.size(), 1) << "one attempt";
  EXPECT_EQ(closes[0].toMap().value("id").toString(), "d-ada");

  // The page opens the conversation over the pages before it, or toasts and goes back.
  NewChatViewModel page(env, making, "ada", false);
  page.start();
  settle();
  // poppable stays true throughout, yet there are exactly two pops: the new-chat page and the one
  // before it. The steps are not repeated until the root is reached.
  EXPECT_EQ(moves.lines, (QStringList{"pop", "pop", "push /chat/d-ada"}));
  moves.lines.clear();
  making.createError = std::make_exception_ptr(std::runtime_error("?"));
  // A new model, because the one above has already used its single attempt. On failure it goes
  // back one page only, and the reason is shown as a toast.
  NewChatViewModel failing(env, making, "ada", false);
  failing.start();
  settle();
  EXPECT_EQ(moves.lines, QStringList{"pop"});
  EXPECT_TRUE(overlays.calls.contains("toast Couldn't start the chat. failure"));
}

}  // namespace
}  // namespace ravok::conversations::test
