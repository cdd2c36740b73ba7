// The bot screens offscreen (failing on any QML warning), driven by their keyed controls: the list
// and a bot's page in its place, the new-bot dialog, the key box, the add dialog by stage, the
// read-all question, the Bots tab and the server bot page; and their pictures.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest/QTest>

#include "bots_fakes.h"
#include "features/bots/bot_add_model.h"
#include "features/bots/your_bots_models.h"
#include "features/servers/role_texts.h"
#include "shared/design/overlays/qml_overlay_presenter.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/view_probes.h"
#include "support/view_stage.h"

namespace ravok::bots::test {
namespace {

using network::Permission;
using network::Permissions;
using ravok::test::click;
using ravok::test::FakeOverlayPresenter;
using ravok::test::QmlHarness;
using ravok::test::shown;
using ravok::test::textOf;
using ravok::test::waitUntil;

// Takes the bare file name of a view in the bots module. A name that does not resolve makes the
// harness load return null, which the tests assert on.
QUrl view(const char* file) { return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Bots/") + QLatin1String(file)); }

// The condition never turns true, so only the limit of 40 ends the wait. It suits moments with
// nothing definite to watch for, such as after a load or a scroll; where a step has a visible
// result, waitUntil ends sooner and can be asserted.
void settle() {
  ravok::test::sleepUntil([] { return false; }, 40);
}

// The bots environment with the servers room's permission words, as the app composes it.
BotsEnv viewEnv(l10n::Translations& translations, FakeOverlayPresenter& overlays, QStringList* copied = nullptr) {
  // botsEnv labels a permission with its wire name behind "L:" or "D:". Both functions are
  // replaced here so the views draw real wording, while the clock, the clipboard and the overlays
  // stay fake.
  BotsEnv env = botsEnv(translations, overlays, copied);
  env.permissions.label = servers::permissionLabel;
  env.permissions.description = servers::permissionDescription;
  return env;
}

// Key presses into the focused item of the harness's window, one character at a time.
void typeInto(QmlHarness& harness, const char* text) {
  // Each character is its own press and release, so a field that rewrites its text while typing
  // gets to do so after every one. The caller must give the field active focus first, or the keys
  // go elsewhere. The text has to be plain ASCII, as one char is one key.
  for (const char* c = text; *c; ++c) QTest::keyClick(harness.window(), *c);
}

// Holds everything a view borrows: models and cubits keep pointers into this fixture (the api, the
// copied list, the key counter), so it has to outlive them. A test fills the fake service, loads a
// view over a model, drives it by control keys, and then checks either the view or what the fakes
// recorded.
class BotViews : public ::testing::Test {
 protected:
  // The tests compare against English sentences, so the language is fixed before any model is
  // built.
  BotViews() {
    stage.translations.install("en");
    stage.directory.setName(QStringLiteral("dice"), QStringLiteral("Dice Roller"));
    design::QmlOverlayPresenter::install(&presenter);
  }
  // The order matters. The harness goes first because its QML reads the models, then the models
  // themselves, then the events they posted while going are delivered. Only after that is the
  // presenter taken out, which must happen before the member it points to is destroyed.
  ~BotViews() override {
    harness.reset();
    body.reset();
    add.reset();
    QCoreApplication::sendPostedEvents();
    design::QmlOverlayPresenter::install(nullptr);
  }
  // Every call gives a fresh set of parts over the same fake service, so what one cubit creates
  // stays in api.list for the test to see.
  YourBotsParts parts() {
    return YourBotsParts{viewEnv(stage.translations, overlays, &copied),
                         [this] {
                           // The byte source returns 32 equal bytes, filled with 1 on its first
                           // call and 2 on its second. Two keys made in one test therefore differ,
                           // yet each run gives the same ones.
                           return std::make_unique<YourBotsCubit>(
                               YourBotsCubit::Services{&api, {}, {}, [this] { return QByteArray(32, char(++keys)); }});
                         },
                         {},
                         QStringLiteral("https://example.test/bots")};
  }
  // Three bots for three looks of a row: a connected one with commands, an ask and a key, a plain
  // one, and one switched off with a reason. Call it before loadBody, since the service hands out
  // copies of its list and a bot put in later does not reach a copy already taken.
  void someBots() {
    network::MakerBot dice = makerBot("dice", "Dice Roller");
    dice.connected = true;
    dice.servers = 3;
    dice.about = QStringLiteral("Rolls dice for your table.");
    dice.ask.permissions = Permissions{Permission::sendMessages, Permission::attachFiles};
    dice.ask.readAll = true;
    dice.ask.reason = QStringLiteral("To keep score across games");
    dice.commands = {BotCommand("roll",
                                {CommandBlank{"sides", "", BlankKind::wholeNumber, true, {}},
                                 CommandBlank{"label", "", BlankKind::text, false, {}}},
                                "Rolls a die"),
                     BotCommand("flip", {}, "Flips a coin")};
    dice.commandCount = 2;
    // A fixed moment 38 hours before the environment's fixed now (1'700'100'000'000 less
    // 1'699'963'200'000 is 136'800'000 ms), so any age worked out from the two is the same on
    // every run.
    dice.secretKey =
        network::BotSecretKeyStamp{"3f:9a:c2:10", QDateTime::fromMSecsSinceEpoch(1'699'963'200'000, Qt::UTC)};
    network::MakerBot quiz = makerBot("quizzer", "Quiz Master");
    quiz.servers = 1;
    network::MakerBot off = makerBot("offbot", "Old Helper");
    // The reason and the flag are separate fields, so both are set to describe one switched-off
    // bot.
    off.switchOff = network::BotSwitchOff{QStringLiteral("Too many reports")};
    off.switchedOff = true;
    // The 5 is how many bots the maker may have; with the three given here the count reads "3 of
    // 5" and there is room for two more.
    api.list = network::MakerBots{5, false, {dice, quiz, off}};
  }
  // The one flag picks both the model's mode and the QML file, so the two cannot disagree. It
  // returns void because the ASSERT inside needs that.
  void loadBody(bool pushes = false) {
    body = std::make_unique<YourBotsBodyModel>(parts(), pushes);
    harness = std::make_unique<QmlHarness>();
    // The view gets a bare pointer to the model, which stays owned by the fixture. The model must
    // exist before the load, because the QML binds to it as it is created.
    ASSERT_NE(harness->load(view(pushes ? "YourBotsPage.qml" : "YourBotsBody.qml"),
                            {{"viewModel", QVariant::fromValue(body.get())}}, QSize(640, 760)),
              nullptr);
    settle();
  }

  // Declared first because the presenter below is built from its clock; members are also destroyed
  // in reverse, so the clock outlives the presenter.
  ravok::test::ViewStage stage;
  // What the views close themselves through; the flows' own answers come from the fake.
  design::QmlOverlayPresenter presenter{stage.clock};
  FakeOverlayPresenter overlays;
  InstantMaker api;
  // Collects each text the views copy, in order, in place of the real clipboard.
  QStringList copied;
  // Counts the keys asked for and doubles as the fill value of the next one.
  int keys = 0;
  std::unique_ptr<YourBotsBodyModel> body;
  std::unique_ptr<BotAddBodyModel> add;
  std::unique_ptr<QmlHarness> harness;
};

// The list and the page share one place, so each step checks both that the new one shows and that
// the other has gone.
TEST_F(BotViews, TheListOpensABotsPageInPlaceAndBack) {
  someBots();
  loadBody();
  EXPECT_EQ(textOf(*harness, "your-bots-count"), "3 of 5");
  EXPECT_TRUE(shown(*harness, "your-bots-row-dice"));
  EXPECT_FALSE(shown(*harness, "your-bots-limit"));
  click(*harness, "your-bots-row-quizzer");
  ASSERT_TRUE(waitUntil([this] { return shown(*harness, "bot-page-quizzer"); }));
  EXPECT_FALSE(shown(*harness, "your-bots-list"));
  click(*harness, "bot-page-back");
  ASSERT_TRUE(waitUntil([this] { return shown(*harness, "your-bots-list"); }));
  // Looks for the item itself rather than its visibility: going back has to destroy the page, not
  // just hide it.
  EXPECT_EQ(harness->find("bot-page-quizzer"), nullptr);
}

TEST_F(BotViews, TheKeyBoxCopiesAndGoesOnceSaved) {
  loadBody();
  // Created through the cubit the view already watches, so the new key is in its state when the
  // page opens. The fake uses the username "dice" as the id too, which is why openBot takes the
  // same word.
  ravok::test::await(body->cubit().create("Dice", "dice"));
  body->openBot("dice");
  ASSERT_TRUE(waitUntil([this] { return shown(*harness, "secret-key-box"); }));
  const QString key = textOf(*harness, "secret-key-text");
  // Only the prefix is checked. It names the format and the bot, and what follows depends on the
  // generated bytes.
  EXPECT_TRUE(key.startsWith("ravok-bot-v1:dice:"));
  settle();
  click(*harness, "secret-key-copy");
  // Compared with the whole list, so this also proves that one click copies once and that the
  // copied text is exactly the one on show.
  EXPECT_EQ(copied, QStringList{key});
  EXPECT_NE(harness->find("copy-done"), nullptr);
  click(*harness, "secret-key-saved");
  ASSERT_TRUE(waitUntil([this] { return !shown(*harness, "secret-key-box"); }));
  // Once the key itself is put away, its fingerprint is what remains on the page.
  EXPECT_TRUE(shown(*harness, "bot-page-fingerprint"));
  EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join('\n').toStdString();
}

// Leaving a page: its rows, which go a turn after it, never read it as it goes; a key that shows
// is forgotten.
TEST_F(BotViews, LeavingAPageLetsItsRowsGoQuietlyAndForgetsItsKey) {
  someBots();
  loadBody();
  // Goes back and then forces the delayed deletions through. Qt holds a deleteLater until control
  // returns to an event loop, so without the explicit DeferredDelete delivery the old rows might
  // still be alive when the test ends. The settle after it gives a binding that reads the departed
  // page time to raise its warning.
  const auto leave = [this] {
    click(*harness, "bot-page-back");
    ASSERT_TRUE(waitUntil([this] { return shown(*harness, "your-bots-list"); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
  };
  click(*harness, "your-bots-row-quizzer");
  ASSERT_TRUE(waitUntil([this] { return shown(*harness, "bot-page-quizzer"); }));
  leave();
  // The second round leaves a page whose key box is still open, without pressing saved, so leaving
  // alone has to drop the key.
  ravok::test::await(body->cubit().create("Newbie", "newbie"));
  body->openBot("newbie");
  ASSERT_TRUE(waitUntil([this] { return shown(*harness, "secret-key-box"); }));
  leave();
  EXPECT_EQ(body->cubit().state().keyFor("newbie"), std::nullopt);
}

TEST_F(BotViews, TheNewBotDialogTakesTheUsernameAsItIsNormalised) {
  loadBody();
  // The form works on the cubit of the loaded body, so a submit ends up in the same api.calls the
  // test reads.
  NewBotFormModel form(viewEnv(stage.translations, overlays), body->cubit());
  QmlHarness dialog;
  ASSERT_NE(dialog.load(view("NewBotDialog.qml"), {{"viewModel", QVariant::fromValue(&form)}}, QSize(460, 520)),
            nullptr);
  settle();
  // The inner text field has the same object name in both inputs, so each is looked up from its
  // own keyed control; a search from the root could return the other one.
  auto* name = dialog.find<QQuickItem>("new-bot-display-name")->findChild<QQuickItem*>("input-field-text");
  auto* user = dialog.find<QQuickItem>("new-bot-username")->findChild<QQuickItem*>("input-field-text");
  ASSERT_TRUE(name && user);
  name->forceActiveFocus();
  typeInto(dialog, "Dice");
  user->forceActiveFocus();
  typeInto(dialog, "My Bot");
  // "My Bot" loses its capitals and its space while it is typed, so the field already shows the
  // name that will be sent.
  EXPECT_EQ(user->property("text").toString(), "mybot");
  EXPECT_TRUE(dialog.find("new-bot-create")->property("enabled").toBool());
  // Return is pressed while the username field has focus, which shows that the keyboard alone can
  // submit the form.
  QTest::keyClick(dialog.window(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([this] { return api.calls.contains("create mybot"); }));
}

TEST_F(BotViews, AsksSendOneChangeAtATime) {
  someBots();
  loadBody();
  body->openBot("dice");
  ASSERT_TRUE(waitUntil([this] { return shown(*harness, "bot-page-ask-kick_members"); }));
  // The window is 760 tall and the ask rows lie further down the page. They are scrolled up first
  // because a click has to land inside the window.
  harness->find<QQuickItem>("bot-page-scroll")->setProperty("contentY", 900);
  settle();
  click(*harness, "bot-page-ask-kick_members");
  ASSERT_TRUE(waitUntil([this] { return !api.calls.isEmpty(); }));
  // The body carries just the permissions part of the ask: read-all and the reason are left out,
  // though the bot has both. The list is the full new set, not a difference, and the newly ticked
  // kick_members comes first, so the order is not that of the clicks.
  EXPECT_EQ(api.calls.last(), R"(update dice {"ask":{"permissions":["kick_members","send_messages","attach_files"]}})");
  EXPECT_TRUE(shown(*harness, "bot-page-ask-reason"));
}

// Answers the add dialog from one prepared screen and notes what was added and unbanned. Its
// failure stays set until it is cleared, so every later read of the screen fails as well.
struct AddService final : BotAddService {
  QCoro::Task<QJsonObject> botAddScreen(QString) override {
    if (fails) std::rethrow_exception(fails);
    co_return QJsonObject(screen);
  }
  QCoro::Task<void> addBot(QString serverId, QString, Permissions permissions, std::optional<bool>) override {
    // Noted as the server id, a space and the permissions joined by commas, for example "s1
    // send_messages,attach_files".
    added << serverId + ' ' + permissions.wire().join(',');
    co_return;
  }
  QCoro::Task<void> unbanMember(QString serverId, QString) override {
    unbanned << serverId;
    co_return;
  }
  QJsonObject screen;
  std::exception_ptr fails;
  QStringList added, unbanned;
};

// One server for each state the dialog tells apart: open to the bot, already joined, and banned
// with the right to unban. The ask and the grantable list differ on purpose: kick_members is asked
// for but cannot be granted, and add_reactions can be granted but is not asked for.
QJsonObject addScreen(bool readAll) {
  const auto server = [](const char* id, const char* name, const char* state, bool canUnban = false) {
    return QJsonObject{{"id", id},
                       {"name", name},
                       {"state", state},
                       {"grantable", QJsonArray{"send_messages", "attach_files", "add_reactions"}},
                       {"can_unban", canUnban}};
  };
  return QJsonObject{{"bot", QJsonObject{{"user_id", "dice"},
                                         {"username", "dicebot"},
                                         {"display_name", "Dice Roller"},
                                         {"about", "Rolls dice for your table, keeps score and settles ties."}}},
                     {"ask", QJsonObject{{"permissions", QJsonArray{"send_messages", "attach_files", "kick_members"}},
                                         {"read_all", readAll},
                                         {"reason", "To keep score across games"}}},
                     {"addable", true},
                     {"can_add", true},
                     {"servers", QJsonArray{server("s1", "Board games", "ok"), server("s2", "Atlas", "already_added"),
                                            server("s3", "Night owls", "banned", true)}}};
}

TEST_F(BotViews, TheAddDialogPicksTicksAndAdds) {
  AddService service;
  // With no read-all in the ask, the primary button adds the bot directly instead of putting the
  // question first.
  service.screen = addScreen(false);
  QStringList addedTo;
  add = std::make_unique<BotAddBodyModel>(viewEnv(stage.translations, overlays),
                                          std::make_unique<BotAddCubit>(service, "dicebot", std::nullopt), true,
                                          [&](const QString& id) { addedTo << id; });
  harness = std::make_unique<QmlHarness>();
  ASSERT_NE(harness->load(view("BotAddDialog.qml"), {{"viewModel", QVariant::fromValue(add.get())}}, QSize(560, 760)),
            nullptr);
  settle();
  EXPECT_EQ(textOf(*harness, "bot-add-title"), "Dice Roller wants to join a server");
  EXPECT_TRUE(shown(*harness, "bot-add-permission-kick_members"));
  click(*harness, "bot-add-permission-attach_files");
  // Three permissions are asked for. kick_members cannot be granted and the click has just
  // unticked attach_files, which leaves send_messages: 1 of 3.
  ASSERT_TRUE(waitUntil([&] { return add->summary() == "Dice Roller will get 1 of the 3 permissions it asks for."; }));
  click(*harness, "bot-add-server-s3");
  ASSERT_TRUE(waitUntil([this] { return shown(*harness, "bot-add-unban"); }));
  click(*harness, "bot-add-unban");
  // Picking the banned server offers an unban in place of an add, and the request must name that
  // server, s3.
  ASSERT_TRUE(waitUntil([&] { return service.unbanned == QStringList{"s3"}; }));
  click(*harness, "bot-add-server-s1");
  ASSERT_TRUE(waitUntil([this] { return shown(*harness, "bot-add-primary"); }));
  EXPECT_EQ(textOf(*harness, "bot-add-primary"), "Add Dice Roller");
  click(*harness, "bot-add-primary");
  ASSERT_TRUE(waitUntil([&] { return addedTo == QStringList{"s1"}; }));
  // attach_files is back although it was unticked above: the tick was changed before other servers
  // were picked, and it does not carry over to this choice. kick_members stays out because s1
  // cannot grant it.
  EXPECT_EQ(service.added, QStringList{"s1 send_messages,attach_files"});
}

TEST_F(BotViews, TheReadAllQuestionAnswersAndTheTabAndPageAct) {
  ReadAllModel question(stage.translations, "Dice Roller", QStringLiteral("  To keep score "), true);
  QmlHarness local;
  ASSERT_NE(local.load(view("ReadAllDialog.qml"), {{"viewModel", QVariant::fromValue(&question)}}, QSize(560, 480)),
            nullptr);
  settle();
  // The reason was given with spaces around it; the view trims them and adds the quotation marks
  // itself.
  EXPECT_EQ(textOf(local, "read-all-reason"), "“To keep score”");
  QSignalSpy answered(&question, &ReadAllModel::answered);
  click(local, "read-all-allow");
  // Asserted rather than expected, because the next line reads the first signal's argument.
  ASSERT_EQ(answered.size(), 1);
  EXPECT_TRUE(answered[0][0].toBool());

  FakeServerBots port;
  network::ServerMember dice = botMember("dice", "Dice Roller");
  dice.readAll = true;
  dice.commandCount = 2;
  dice.botRoleId = "r-dice";
  // manageServer or kickMembers would each be enough for the fake to allow a removal, which the
  // page further down relies on.
  port.set({person("me", "Ada"), dice}, Permissions{Permission::manageServer, Permission::kickMembers});
  QStringList opened;
  ServerBotsParts botParts{viewEnv(stage.translations, overlays), "Board games", {}, {}, {}, {}};
  botParts.openBot = [&](const QString& id) { opened << id; };
  BotsTabModel tab(botParts, &port, true);
  QmlHarness tabView;
  ASSERT_NE(tabView.load(view("BotsTab.qml"), {{"viewModel", QVariant::fromValue(&tab)}}, QSize(560, 400)), nullptr);
  settle();
  click(tabView, "bots-tab-read-all-dice");
  ASSERT_TRUE(waitUntil([&] { return port.sent.contains("read-all dice 0"); }));
  // The fake notes the request but leaves the member as it was, so the switch has to keep showing
  // the old value.
  EXPECT_TRUE(tabView.find("bots-tab-read-all-dice")->property("checked").toBool()) << "until the members say so";
  click(tabView, "bots-tab-dice");
  EXPECT_EQ(opened, QStringList{"dice"});

  ServerBotPageModel page(botParts, &port, "dice", true);
  QmlHarness pageView;
  ASSERT_NE(pageView.load(view("ServerBotPage.qml"), {{"viewModel", QVariant::fromValue(&page)}}, QSize(560, 480)),
            nullptr);
  settle();
  EXPECT_TRUE(shown(pageView, "bot-page-read-all"));
  click(pageView, "bot-page-remove");
  // This time the fake does act: it drops the member and signals the change, so the page also has
  // to cope with its bot disappearing under it.
  ASSERT_TRUE(waitUntil([&] { return port.sent.contains("remove dice"); }));
}

TEST_F(BotViews, Shots) {
  someBots();
  loadBody();
  stage.shoot(*harness, "bots-your-list");

  NewBotFormModel form(viewEnv(stage.translations, overlays), body->cubit());
  form.setDisplayName("Quiz Master");
  form.setUsername("quizzer");
  // The refusal is used up by the submit below, so the dialog is drawn with the taken username
  // still in it and the error beside it.
  api.createFails = refusal("USERNAME_TAKEN");
  form.submit();
  settle();
  {
    // The extra scope ends the dialog's window before the main harness is used again.
    QmlHarness dialog;
    ASSERT_NE(dialog.load(view("NewBotDialog.qml"), {{"viewModel", QVariant::fromValue(&form)}}, QSize(460, 480)),
              nullptr);
    settle();
    stage.shoot(dialog, "bots-new-bot");
  }

  // A replaced key counts as a new one to show, so the page opens with the key box on it.
  ravok::test::await(body->cubit().newSecretKey("dice"));
  body->openBot("dice");
  settle();
  stage.shoot(*harness, "bots-page-key");
  // Puts the key box away so the next picture shows the page's ordinary sections.
  body->page()->keySaved();
  harness->find<QQuickItem>("bot-page-scroll")->setProperty("contentY", 820);
  settle();
  stage.shoot(*harness, "bots-page-sections");

  AddService service;
  // Builds a fresh model and window for each picture, so no choice carries over from one to the
  // next. The step runs after the first settle, once the screen has been read and there are
  // servers to pick from. The window is declared after the model and so goes before it.
  const auto addBody = [&](bool readAll, const char* name, const std::function<void(BotAddBodyModel&)>& step) {
    service.screen = addScreen(readAll);
    BotAddBodyModel model(viewEnv(stage.translations, overlays),
                          std::make_unique<BotAddCubit>(service, "dicebot", std::nullopt), true, nullptr);
    QmlHarness dialog;
    ASSERT_NE(dialog.load(view("BotAddDialog.qml"), {{"viewModel", QVariant::fromValue(&model)}}, QSize(560, 760)),
              nullptr);
    settle();
    step(model);
    settle();
    stage.shoot(dialog, QString::fromLatin1(name));
  };
  addBody(true, "bots-add-choosing", [](BotAddBodyModel&) {});
  addBody(true, "bots-add-read-all", [](BotAddBodyModel& m) {
    // With read-all in the ask, this raises the question instead of adding the bot. It has to come
    // first, since the next line answers through the question it creates.
    m.primary();
    m.readAll()->answerWith(true);
  });
  addBody(false, "bots-add-banned", [](BotAddBodyModel& m) { m.pickServer("s3"); });
  // Stays set from here on, so this picture comes after those that need a working screen.
  service.fails = refusal("BOT_NOT_FOUND");
  addBody(false, "bots-add-failed", [](BotAddBodyModel&) {});

  ReadAllModel question(stage.translations, "Dice Roller", QStringLiteral("To keep score across games"), true);
  {
    QmlHarness dialog;
    ASSERT_NE(dialog.load(view("ReadAllDialog.qml"), {{"viewModel", QVariant::fromValue(&question)}}, QSize(560, 460)),
              nullptr);
    settle();
    stage.shoot(dialog, "bots-read-all");
  }

  FakeServerBots port;
  network::ServerMember dice = botMember("dice", "Dice Roller");
  // The three bots differ in read-all: this one has it, with who allowed it and when, the next
  // only asks for it, and the last does neither and is switched off.
  dice.readAll = true;
  dice.readAllBy = "me";
  dice.readAllSince = QDateTime::fromMSecsSinceEpoch(1'699'963'200'000, Qt::UTC);
  dice.commandCount = 2;
  dice.addedBy = "me";
  dice.botRoleId = "r-dice";
  network::ServerMember coin = botMember("coin", "Coin Flipper");
  coin.asksReadAll = true;
  coin.commandCount = 1;
  // Only a username is given here, whereas the first bot was added by "me", an id that is in the
  // member list.
  coin.addedByUsername = "bora";
  network::ServerMember quiet = botMember("quiet", "Quiet Helper");
  quiet.switchedOff = true;
  network::Role diceRole;
  // Must equal the bot's botRoleId, which is how the page can find the role and its permissions.
  diceRole.id = "r-dice";
  diceRole.name = "Dice Roller";
  diceRole.position = 1;
  diceRole.permissions = Permissions{Permission::sendMessages, Permission::attachFiles};
  network::Role everyone;
  everyone.id = "r-all";
  everyone.name = "everyone";
  everyone.isEveryone = true;
  port.set({person("me", "Ada"), dice, coin, quiet}, Permissions{Permission::manageServer, Permission::manageRoles},
           {diceRole, everyone});
  ServerBotsParts botParts{viewEnv(stage.translations, overlays), "Board games", {}, {}, {}, {}};
  botParts.commandsFor = [](QString id) {
    // The loader captures nothing, so its coroutine does not depend on the lambda object still
    // being there when it resumes.
    return std::make_unique<BotCommandsCubit>(std::move(id), [](QString) -> QCoro::Task<network::ProfileDoor> {
      network::ProfileDoor profile;
      // One command is open to everyone and one needs manage_messages, so the page has both kinds
      // to draw.
      profile.commands = {
          QJsonObject{{"name", "roll"}, {"description", "Rolls a die"}},
          QJsonObject{{"name", "reset"}, {"description", "Clears the scores"}, {"permission", "manage_messages"}}};
      profile.commandCount = 2;
      co_return profile;
    });
  };
  BotsTabModel tab(botParts, &port, true);
  {
    QmlHarness tabView;
    ASSERT_NE(tabView.load(view("BotsTab.qml"), {{"viewModel", QVariant::fromValue(&tab)}}, QSize(640, 360)), nullptr);
    settle();
    stage.shoot(tabView, "bots-tab");
  }
  ServerBotPageModel page(botParts, &port, "dice", true);
  QmlHarness pageView;
  ASSERT_NE(pageView.load(view("ServerBotPage.qml"), {{"viewModel", QVariant::fromValue(&page)}}, QSize(560, 420)),
            nullptr);
  settle();
  stage.shoot(pageView, "bots-server-page");
}

}  // namespace
}  // namespace ravok::bots::test
