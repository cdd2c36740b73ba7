// The bot screens' view models over fakes: "Your bots" (the list's states, the new-bot form's
// normalisation and readiness, a create still running when its dialog closed), a bot's page (its
// text fields, status, asks round trips, the key box's lifetime, deletion in place, pushed and
// refused), the add body's stages and foot, and a server's Bots tab and bot page (what each
// permission shows, read-all off at once and on after the question, the role line, removal).
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <qcoro/qcorosignal.h>

#include "bots_fakes.h"
#include "core/base/completer.h"
#include "core/base/task.h"
#include "core/navigation/router.h"
#include "features/bots/bot_add_model.h"
#include "features/bots/bot_page_model.h"
#include "features/bots/your_bots_models.h"
#include "support/task_helpers.h"

namespace ravok::bots::test {
namespace {

using network::Permission;
using network::Permissions;
using ravok::test::FakeOverlayPresenter;
using ravok::test::waitUntil;

l10n::AppLocalizations en() { return l10n::AppLocalizations::lookup("en"); }
l10n::AppLocalizations tr() { return l10n::AppLocalizations::lookup("tr"); }

// A few turns of the event loop, with the deletions they left behind.
void turns() {
  for (int i = 0; i < 4; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

struct YourBotsFixture : ::testing::Test {
  YourBotsFixture() { translations.install("en"); }
  YourBotsParts parts(bool withPictures = true) {
    YourBotsParts p{botsEnv(translations, overlays, &copied),
                    [this] {
                      return std::make_unique<YourBotsCubit>(
                          YourBotsCubit::Services{&api, {}, {}, [this] { return QByteArray(32, char('a' + ++keys)); }});
                    },
                    {},
                    QStringLiteral("https://example.test/bots")};
    if (withPictures) {
      p.pictures = [this](QPointer<QObject>, std::function<QCoro::Task<void>(QByteArray)> upload) -> QCoro::Task<bool> {
        ++picked;
        co_await upload("jpeg");
        co_return true;
      };
    }
    return p;
  }
  l10n::Translations translations;
  FakeOverlayPresenter overlays;
  InstantMaker api;
  QStringList copied;
  int picked = 0;
  int keys = 0;
};

TEST(YourBotsLines, CountsUsernamesAndServersInBothLanguages) {
  EXPECT_EQ(botCountLine(en(), 3, 5), "3 of 5");
  EXPECT_EQ(botCountLine(tr(), 3, 5), "3/5");
  EXPECT_EQ(serversCountLine(en(), 1), "in 1 server");
  EXPECT_EQ(serversCountLine(en(), 0), "in 0 servers");
  EXPECT_EQ(serversCountLine(tr(), 4), "4 sunucuda");
  EXPECT_EQ(normalisedUsername("My Bot"), "mybot");
  EXPECT_EQ(normalisedUsername("A B_1"), "ab_1");
  EXPECT_EQ(normalisedUsername(" \tx\ny "), "xy");
  EXPECT_EQ(botAddLinkFor("dice_bot"), "ravok://bot/dice_bot");
}

TEST_F(YourBotsFixture, TheListByPhaseCountAndLimits) {
  api.mineFails = refusal("X");
  YourBotsBodyModel failed(parts(), false);
  turns();
  EXPECT_EQ(failed.shown(), "failed");
  EXPECT_EQ(failed.failureLine(), network::apiFailureLine(en(), api.mineFails));
  api.mineFails = nullptr;
  api.list = network::MakerBots{3, false, {makerBot("b1", "One"), makerBot("b2", "Two"), makerBot("b3", "Three")}};
  api.list.bots[0].servers = 1;
  api.list.bots[1].connected = true;
  failed.retry();
  turns();
  EXPECT_EQ(failed.shown(), "list");
  EXPECT_EQ(failed.countLine(), "3 of 3");
  EXPECT_FALSE(failed.canMake());
  EXPECT_EQ(failed.limitLine(), "You've reached the limit of 3 bots");
  const QVariantList rows = failed.bots();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].toMap()["line"], "@b1 · in 1 server");
  EXPECT_EQ(rows[1].toMap()["status"], "Connected");
  EXPECT_EQ(rows[2].toMap()["statusKind"], "muted");
  // Revoked: the notice instead of the limit line, and no new bot.
  api.list.revoked = true;
  api.list.limit = 5;
  failed.retry();
  turns();
  EXPECT_TRUE(failed.revoked());
  EXPECT_EQ(failed.limitLine(), "");
  EXPECT_FALSE(failed.canMake());
  // A failed reload while bots are known keeps them without a notice.
  api.mineFails = refusal("X");
  failed.retry();
  turns();
  EXPECT_EQ(failed.shown(), "list");
}

TEST_F(YourBotsFixture, TheNewBotFormNormalisesAndIsReadyByItsRules) {
  YourBotsBodyModel body(parts(), false);
  turns();
  api.list.bots = {makerBot("a", "A"), makerBot("b", "B")};
  body.retry();
  turns();
  NewBotFormModel form(botsEnv(translations, overlays), body.cubit());
  EXPECT_EQ(form.countLine(), "3 of 5");
  struct Row {
    const char* name;
    const char* username;
    bool ready;
  };
  for (const Row& row : std::initializer_list<Row>{{"Dice", "ab", false},
                                                   {"Dice", "abc", true},
                                                   {"Dice", "abcdefghijklmnopqrstu", false},
                                                   {"Dice", "abc-d", false},
                                                   {"   ", "dice", false},
                                                   {"123456789012345678901234567890123", "dice", false},
                                                   {" Two  words ", "dice_2", true}}) {
    form.setDisplayName(QString::fromUtf8(row.name));
    form.setUsername(QString::fromUtf8(row.username));
    EXPECT_EQ(form.canCreate(), row.ready) << row.name << " / " << row.username;
  }
  form.setUsername("My Bot");
  EXPECT_EQ(form.username(), "mybot");

  // A taken name goes under the field; any other refusal above the buttons; an edit clears both.
  api.createFails = refusal("USERNAME_TAKEN");
  form.submit();
  turns();
  EXPECT_EQ(form.usernameError(), "@mybot is taken. Try another.");
  EXPECT_FALSE(form.busy());
  form.setDisplayName("Dice!");
  EXPECT_EQ(form.usernameError(), "");
  api.createFails = refusal("BOT_LIMIT_REACHED", {{"limit", 1}});
  form.submit();
  turns();
  EXPECT_EQ(form.failure(), "You've reached the limit of 1 bot");
  QSignalSpy created(&form, &NewBotFormModel::created);
  form.submit();
  turns();
  EXPECT_EQ(created.size(), 1);
  EXPECT_TRUE(form.busy());  // the dialog closes
  EXPECT_TRUE(api.calls.contains("create mybot"));
}

TEST_F(YourBotsFixture, ACreateStillRunningWhenTheDialogClosesOpensTheBot) {
  YourBotsBodyModel body(parts(), false);
  turns();
  // The fake sheet closes at once, before the form sent anything: nothing is made.
  EXPECT_EQ(ravok::test::await(showNewBot(botsEnv(translations, overlays), &body.cubit())), std::nullopt);
  // A create that is still running when the dialog closes is waited for.
  struct Slow final : MakerBotsPort {
    QCoro::Task<network::MakerBots> mine() override { co_return network::MakerBots{5, false, {}}; }
    QCoro::Task<network::MakerBot> create(QString, QString, QString username) override {
      co_await gate.wait();
      co_return makerBot(username, "Dice");
    }
    QCoro::Task<network::MakerBot> update(QString, network::BotUpdate) override { co_return {}; }
    QCoro::Task<void> setPicture(QString, QByteArray) override { co_return; }
    QCoro::Task<network::MakerBot> newSecretKey(QString, QString) override { co_return {}; }
    QCoro::Task<void> remove(QString) override { co_return; }
    Completer<void> gate;
  } slow;
  YourBotsCubit cubit(YourBotsCubit::Services{&slow, {}, {}, {}});
  ravok::test::await(cubit.load());
  NewBotFormModel form(botsEnv(translations, overlays), cubit);
  form.setDisplayName("Dice");
  form.setUsername("dice");
  form.submit();
  EXPECT_TRUE(form.running());
  bool done = false;
  std::optional<network::MakerBot> made;
  auto wait = [&]() -> QCoro::Task<void> {
    if (form.running()) co_await qCoro(&form, &NewBotFormModel::finished);
    made = form.made();
    done = true;
  };
  runDetached(QStringLiteral("wait"), wait());
  EXPECT_FALSE(done);
  slow.gate.complete();
  ASSERT_TRUE(waitUntil([&] { return done; }));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->userId, "dice");
  EXPECT_TRUE(cubit.state().keyFor("dice"));
}

TEST(BotTextField, CleaningCounterDirtyAndSave) {
  QStringList sent;
  std::exception_ptr failing;
  QStringList failures;
  BotTextFieldModel::Setting setting;
  setting.fieldKey = "f";
  setting.clean = identity::cleanDisplayName;
  setting.maxLength = 32;
  BotTextFieldModel name(
      setting, "Dice", true,
      [&](QString cleaned) -> QCoro::Task<void> {
        sent << cleaned;
        if (failing) std::rethrow_exception(std::exchange(failing, nullptr));
        co_return;
      },
      [&](std::exception_ptr) { failures << "toast"; });
  EXPECT_FALSE(name.saveShown());
  name.setText("   ");
  EXPECT_TRUE(name.dirty());
  EXPECT_FALSE(name.ready());  // empty is not allowed
  name.setText(QString(33, 'x'));
  EXPECT_EQ(name.counter(), "33/32");
  EXPECT_TRUE(name.over());
  EXPECT_FALSE(name.ready());
  name.setText(QString(31, 'x') + QString::fromUtf8("🎲"));
  EXPECT_EQ(name.counter(), "32/32");  // an emoji counts once
  EXPECT_TRUE(name.ready());
  name.setText("  Dice   Roller ");
  name.save();
  turns();
  EXPECT_EQ(sent, QStringList{"Dice Roller"});  // cleaned, not typed
  // The reply's value replaces the field; an edited field keeps its edits through a reload.
  name.setInitial("Dice Roller");
  EXPECT_EQ(name.text(), "Dice Roller");
  EXPECT_FALSE(name.dirty());
  name.setText("Dice Master");
  name.setInitial("Renamed elsewhere");
  EXPECT_EQ(name.text(), "Dice Master");
  name.setText("Renamed elsewhere");
  name.setInitial("Third");
  EXPECT_EQ(name.text(), "Third");
  // A failed save tells, and keeps the edits.
  name.setText("Other");
  failing = refusal("X");
  name.save();
  turns();
  EXPECT_EQ(failures, QStringList{"toast"});
  EXPECT_EQ(name.text(), "Other");
  EXPECT_FALSE(name.saving());
  // Not editable: no save.
  name.setEditable(false);
  EXPECT_FALSE(name.saveShown());

  BotTextFieldModel::Setting about;
  about.fieldKey = "a";
  about.clean = identity::cleanBio;
  about.maxLength = 190;
  about.allowEmpty = true;
  about.multiline = true;
  BotTextFieldModel bio(about, "Rolls dice", true, [&](QString) -> QCoro::Task<void> { co_return; }, {});
  bio.setText("");
  EXPECT_TRUE(bio.ready());  // the about text may be cleared
}

TEST(BotStatus, FirstMatchWins) {
  const auto status = [](bool offByRavok, bool off, bool connected) {
    network::MakerBot b;
    if (offByRavok) b.switchOff = network::BotSwitchOff{};
    b.switchedOff = off;
    b.connected = connected;
    return botStatusOf(b);
  };
  EXPECT_EQ(status(true, true, true), BotStatus::switchedOffByRavok);
  EXPECT_EQ(status(false, true, true), BotStatus::switchedOff);
  EXPECT_EQ(status(false, false, true), BotStatus::connected);
  EXPECT_EQ(status(false, false, false), BotStatus::notConnected);
  EXPECT_EQ(botStatusLabel(en(), BotStatus::switchedOffByRavok), "Switched off by Ravok");
  EXPECT_EQ(botStatusLabel(tr(), BotStatus::switchedOffByRavok), "Ravok tarafından kapatıldı");
  EXPECT_EQ(botStatusLabel(tr(), BotStatus::notConnected), "Bağlı değil");
  EXPECT_EQ(botStatusKind(BotStatus::switchedOff), "danger");
  EXPECT_EQ(botStatusKind(BotStatus::connected), "success");
}

TEST_F(YourBotsFixture, TheKeyBoxLivesUntilSavedOrLeft) {
  YourBotsBodyModel body(parts(), false);
  turns();
  ravok::test::await(body.cubit().create("Dice", "dice"));
  body.openBot("dice");
  BotPageModel* page = body.page();
  ASSERT_NE(page, nullptr);
  const QString key = page->keyText();
  EXPECT_TRUE(key.startsWith("ravok-bot-v1:dice:"));  // shown at once, without a scroll
  page->copyKey();
  EXPECT_EQ(copied, QStringList{key});
  EXPECT_TRUE(page->keyCopied());
  // A new key while the page is open: the box scrolls into view and its copy icon is back.
  QSignalSpy scrolled(page, &BotPageModel::scrollToKey);
  page->makeNewKey();
  turns();
  EXPECT_EQ(scrolled.size(), 1);
  EXPECT_NE(page->keyText(), key);
  EXPECT_FALSE(page->keyCopied());
  EXPECT_EQ(page->fingerprint(), "•••• ee:ff");
  // Leaving the page forgets it; coming back shows none.
  body.closePage();
  turns();
  EXPECT_FALSE(body.cubit().state().shownKey);
  body.openBot("dice");
  EXPECT_EQ(body.page()->keyText(), "");
  // "I've saved it" forgets a newer one at once.
  body.page()->makeNewKey();
  turns();
  EXPECT_NE(body.page()->keyText(), "");
  body.page()->keySaved();
  EXPECT_EQ(body.page()->keyText(), "");
  EXPECT_FALSE(body.cubit().state().shownKey);
}

TEST_F(YourBotsFixture, AsksAndTheAddingRuleRoundTrip) {
  api.list.bots = {makerBot("dice", "Dice")};
  api.list.bots[0].ask.permissions = Permissions{Permission::administrator, Permission::sendMessages};
  YourBotsBodyModel body(parts(), false);
  turns();
  body.openBot("dice");
  BotPageModel& page = *body.page();
  EXPECT_EQ(page.asks().size(), 14);  // every permission but administrator
  page.tickAsk("kick_members");
  turns();
  // The others go along unchanged, administrator too, in the fixed order.
  EXPECT_EQ(api.calls.last(),
            R"(update dice {"ask":{"permissions":["administrator","kick_members","send_messages"]}})");
  page.tickAsk("kick_members");
  turns();
  page.tickAsk("send_messages");
  turns();
  EXPECT_EQ(api.calls.last(), R"(update dice {"ask":{"permissions":["administrator"]}})");
  page.setAskReadAll(true);
  turns();
  EXPECT_TRUE(page.askReadAll());
  page.reason()->setText("  Keeps   score ");
  page.reason()->save();
  turns();
  EXPECT_EQ(api.calls.last(), R"(update dice {"ask":{"reason":"Keeps score"}})");
  // The row already chosen sends nothing; a refused change springs back with a toast.
  const qsizetype before = api.calls.size();
  page.setWhoCanAdd("anyone");
  EXPECT_EQ(api.calls.size(), before);
  api.updateFails = refusal("MAKER_REVOKED");
  page.setWhoCanAdd("only_me");
  turns();
  EXPECT_EQ(page.whoCanAdd(), "anyone");
  EXPECT_TRUE(overlays.calls.contains(QString("toast ") + en().text("botMakerRevoked") + " failure"));
  // Copying the link, and the picture through the flow.
  page.copyLink();
  EXPECT_EQ(copied.last(), "ravok://bot/dice");
  EXPECT_TRUE(page.linkCopied());
  page.changePicture();
  turns();
  EXPECT_EQ(picked, 1);
  EXPECT_TRUE(api.calls.contains("picture dice"));
  EXPECT_FALSE(page.uploading());
}

TEST_F(YourBotsFixture, DeletionInPlacePushedAndRefused) {
  api.list.bots = {makerBot("dice", "Dice"), makerBot("coin", "Coin")};
  YourBotsBodyModel inPlace(parts(), false);
  turns();
  inPlace.openBot("dice");
  BotPageModel* page = inPlace.page();
  // Not confirmed: nothing.
  page->deleteBot();
  turns();
  EXPECT_EQ(overlays.lastConfirm.title, "Delete Dice?");
  EXPECT_EQ(overlays.lastConfirm.confirmKey, "bot-page-delete-confirm");
  EXPECT_FALSE(api.calls.contains("delete dice"));
  // Refused: the page stays and the button is usable again.
  overlays.confirmAnswer = true;
  api.removeFails = refusal("X");
  page->deleteBot();
  turns();
  EXPECT_EQ(inPlace.page(), page);
  EXPECT_FALSE(page->deleting());
  // Deleted in place: back to the list.
  page->deleteBot();
  turns();
  EXPECT_EQ(inPlace.page(), nullptr);
  EXPECT_EQ(inPlace.bots().size(), 1);
  // Pushed: the page closes the same way (its host pops it).
  YourBotsBodyModel pushed(parts(), true);
  turns();
  pushed.openBot("coin");
  EXPECT_FALSE(pushed.page()->inPlace());
  pushed.page()->deleteBot();
  turns();
  EXPECT_EQ(pushed.page(), nullptr);
}

struct AddBodyFixture : ::testing::Test {
  AddBodyFixture() { translations.install("en"); }
  struct Adds final : BotAddService {
    QCoro::Task<QJsonObject> botAddScreen(QString) override {
      if (fails) std::rethrow_exception(fails);
      co_return QJsonObject(screen);
    }
    QCoro::Task<void> addBot(QString serverId, QString, Permissions, std::optional<bool>) override {
      added << serverId;
      co_return;
    }
    QCoro::Task<void> unbanMember(QString, QString) override { co_return; }
    QJsonObject screen;
    std::exception_ptr fails;
    QStringList added;
  } api;
  std::unique_ptr<BotAddBodyModel> body(bool dialog) {
    auto m = std::make_unique<BotAddBodyModel>(botsEnv(translations, overlays),
                                               std::make_unique<BotAddCubit>(api, "dice", std::nullopt), dialog,
                                               [this](const QString& id) { added << id; });
    turns();
    return m;
  }
  static QJsonObject screen(QJsonArray servers, bool readAll, bool addable = true, bool canAdd = true) {
    return QJsonObject{
        {"bot", QJsonObject{{"user_id", "b1"}, {"display_name", "Dice"}}},
        {"ask", QJsonObject{{"permissions", QJsonArray{"send_messages", "kick_members"}}, {"read_all", readAll}}},
        {"addable", addable},
        {"can_add", canAdd},
        {"servers", servers}};
  }
  l10n::Translations translations;
  FakeOverlayPresenter overlays;
  QStringList added;
};

TEST_F(AddBodyFixture, StagesAndTheFootInDialogAndPageForm) {
  struct Row {
    QJsonObject screen;
    bool fails;
    const char* stage;
    const char* dialogFoot;
    const char* pageFoot;
  };
  const QJsonObject ok{{"id", "s1"}, {"name", "Atlas"}, {"state", "ok"}, {"grantable", QJsonArray{"send_messages"}}};
  for (const Row& row : std::initializer_list<Row>{
           {{}, true, "failed", "close", ""},
           {screen({ok}, false, false), false, "deadEnd", "close", ""},
           {screen({ok}, false, true, false), false, "deadEnd", "close", ""},
           {screen({}, false), false, "deadEnd", "close", ""},
           {screen({ok}, false), false, "choosing", "choose", "choose"},
           {screen({QJsonObject{{"id", "s1"}, {"state", "already_added"}}}, false), false, "choosing", "close", ""}}) {
    api.screen = row.screen;
    api.fails = row.fails ? refusal("BOT_NOT_FOUND") : nullptr;
    for (const bool dialog : {true, false}) {
      auto model = body(dialog);
      EXPECT_EQ(model->stage(), row.stage);
      EXPECT_EQ(model->foot(), dialog ? row.dialogFoot : row.pageFoot) << row.stage;
      if (row.fails) {
        EXPECT_EQ(model->deadEndLine(), "No bot goes by @dice.");
        EXPECT_FALSE(model->retryShown());  // no "Try again" for a name no bot has
      }
    }
  }
  api.fails = nullptr;
  api.screen = screen({}, false);
  EXPECT_EQ(body(true)->deadEndLine(), "To add a bot, you need Manage Server in a server.");
}

TEST_F(AddBodyFixture, TheReadAllStepAndThePermissionRows) {
  api.screen = screen(
      {QJsonObject{{"id", "s1"}, {"name", "Atlas"}, {"state", "ok"}, {"grantable", QJsonArray{"send_messages"}}}},
      true);
  auto model = body(true);
  EXPECT_EQ(model->title(), "Dice wants to join a server");
  EXPECT_EQ(model->summary(), "Dice will get 1 of the 2 permissions it asks for.");
  const QVariantList rows = model->permissions();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].toMap()["wire"], "kick_members");  // the fixed order
  EXPECT_FALSE(rows[0].toMap()["grantable"].toBool());
  EXPECT_EQ(rows[0].toMap()["lockLine"], "You don't hold L:kick_members");
  model->toggle("kick_members");  // inert
  EXPECT_EQ(model->cubit().state().ticked, Permissions{Permission::sendMessages});
  EXPECT_TRUE(model->readAllNote());
  // A bot asking to read all never adds from the permissions step.
  EXPECT_EQ(model->primaryText(), "Continue");
  model->primary();
  EXPECT_EQ(model->stage(), "readAll");
  EXPECT_EQ(model->foot(), "readAll");
  EXPECT_TRUE(model->chooseFirst());
  EXPECT_FALSE(model->primaryEnabled());
  EXPECT_EQ(model->primaryText(), "Add Dice");
  model->readAll()->answerWith(false);  // "Don't allow" is an answer
  EXPECT_EQ(model->readAll()->answer(), 0);
  EXPECT_TRUE(model->primaryEnabled());
  model->primary();
  turns();
  EXPECT_EQ(added, QStringList{"s1"});
  EXPECT_EQ(api.added, QStringList{"s1"});
  model->primary();
  turns();
  EXPECT_EQ(added, QStringList{"s1"});  // the added callback runs once

  // The same lines in Turkish, worded when read.
  translations.install("tr");
  EXPECT_EQ(model->title(), "Dice bir sunucuya katılmak istiyor");
  EXPECT_EQ(model->summary(), "Dice, istediği 2 izinden 1 tanesini alacak.");
  EXPECT_EQ(model->primaryText(), "Dice botunu ekle");
  EXPECT_EQ(model->permissions()[0].toMap()["lockLine"], "L:kick_members iznin yok");
  EXPECT_EQ(model->readAll()->title(), "Her mesajı okusun mu?");
}

// On a compact window the add flow pushes its page with its body: an add pops the page with the
// server's id, so the members holder reads again and the field clears; Back yields nothing. The
// read-all question and a server's bot page are pushed pages too, and the bot page, once its bot
// leaves the list, closes only while it is the top page.
TEST_F(AddBodyFixture, CompactWindowsPushThePagesAndTheAddPopsWithTheServer) {
  navigation::Router router{[] { return navigation::RouteSession{true, false}; }};
  router.go(QStringLiteral("/servers"));
  const auto top = [&] { return navigation::topLocationOf(router); };
  const auto pushed = [&] { return router.topPage()->route.extra.value<navigation::SheetPagePush>(); };
  BotsEnv env = botsEnv(translations, overlays, nullptr, false);
  env.router = &router;
  const auto server = [](const char* id, const char* name) {
    return QJsonObject{{"id", id}, {"name", name}, {"state", "ok"}, {"grantable", QJsonArray{"send_messages"}}};
  };
  api.screen = screen({server("s2", "Beacon"), server("s1", "Atlas")}, false);
  const BotAddCubitMaker make = [this](QString name, std::optional<QString> preferred) {
    return std::make_unique<BotAddCubit>(api, std::move(name), std::move(preferred));
  };
  FakeServerBots port;
  port.set({}, Permissions{Permission::manageServer});
  ServerBotsParts parts{env, "Atlas", {}, {}, {}, {}};
  parts.showBotAdd = [env, make](QString name) {
    return showBotAddScreen(env, make, std::move(name), QStringLiteral("s1"));
  };
  BotsTabModel tab(parts, &port, false);
  tab.field()->setText("@dice");
  tab.field()->submit();
  turns();
  ASSERT_EQ(top(), "/servers/add-bot/dice");
  {
    BotAddPageModel page(&router, pushed());
    ASSERT_NE(page.body(), nullptr);
    EXPECT_FALSE(page.body()->inDialog());
    EXPECT_EQ(page.body()->selectedServerId(), "s1") << "the members page's server is preferred";
    page.body()->primary();
    turns();
    EXPECT_EQ(api.added, QStringList{"s1"});
    EXPECT_EQ(top(), "/servers");
  }
  turns();
  EXPECT_EQ(port.sent, QStringList{"nudge"});
  EXPECT_EQ(tab.field()->text(), "");
  EXPECT_FALSE(overlays.calls.contains("sheet")) << "no sheet on a compact window";
  // Back: nothing added, the text stays.
  tab.field()->setText("dice");
  tab.field()->submit();
  turns();
  {
    BotAddPageModel page(&router, pushed());
    page.body()->close();
    turns();
    EXPECT_EQ(top(), "/servers");
  }
  turns();
  EXPECT_EQ(port.sent, QStringList{"nudge"});
  EXPECT_EQ(tab.field()->text(), "dice");

  // The read-all question: the bot's name over the question; an answer pops with it.
  network::ServerMember coin = botMember("b2", "Coin");
  coin.asksReadAll = true;
  port.set({coin}, Permissions{Permission::manageServer});
  tab.switchReadAll("b2", true);
  turns();
  ASSERT_EQ(top(), "/read-all");
  {
    ReadAllPageModel question(&router, pushed());
    ASSERT_NE(question.question(), nullptr);
    EXPECT_EQ(question.question()->botName(), "Coin");
    EXPECT_FALSE(question.question()->inDialog());
    question.question()->answerWith(true);
    turns();
    EXPECT_EQ(top(), "/servers");
  }
  turns();
  EXPECT_EQ(port.sent.last(), "read-all b2 1");

  // The bot page: pushed in page form; under another page its bot's leaving closes nothing.
  runDetached(QStringLiteral("the bot page"), showServerBotPage(parts, &port, QStringLiteral("b2")));
  turns();
  ASSERT_EQ(top(), "/servers/s1/bots/b2");
  ServerBotRouteModel botPage(&router, pushed());
  ASSERT_NE(botPage.page(), nullptr);
  EXPECT_FALSE(botPage.page()->inDialog());
  router.push(QStringLiteral("/servers/s1/roles"));
  port.remove(QStringLiteral("b2"));
  turns();
  EXPECT_EQ(top(), "/servers/s1/roles");
  router.pop();
  botPage.page()->close();
  turns();
  EXPECT_EQ(top(), "/servers");
  EXPECT_FALSE(overlays.calls.contains("sheet"));
}

struct ServerBotsFixture : ::testing::Test {
  ServerBotsFixture() { translations.install("en"); }
  ServerBotsParts parts() {
    ServerBotsParts p{botsEnv(translations, overlays), "Atlas", {}, {}, {}, {}};
    p.showBotAdd = [this](QString name) -> QCoro::Task<std::optional<QString>> {
      flows << name;
      co_return std::optional<QString>(addTo);
    };
    p.editRoles = [this] { flows << "roles"; };
    p.openBot = [this](const QString& id) { flows << "open " + id; };
    return p;
  }
  network::ServerMember reader() {
    network::ServerMember b = botMember("b1", "Dice");
    b.readAll = true;
    b.readAllBy = "u1";
    b.readAllSince = QDateTime::fromMSecsSinceEpoch(1'699'963'200'000, Qt::UTC);
    b.addedBy = "u9";
    b.addedByUsername = "gone_person";
    b.commandCount = 1;
    b.botRoleId = "r-bot";
    return b;
  }
  l10n::Translations translations;
  FakeOverlayPresenter overlays;
  FakeServerBots port;
  QStringList flows;
  std::optional<QString> addTo;
};

TEST_F(ServerBotsFixture, WhatEachPermissionShowsInTheTab) {
  network::ServerMember asks = botMember("b2", "Coin");
  asks.asksReadAll = true;
  asks.commandCount = 3;
  asks.addedByDeleted = true;
  const network::ServerMember quiet = botMember("b3", "Quiet");
  struct Row {
    std::optional<Permissions> permissions;
    bool field;
    const char* b1;  // switch / eye / doesNotAsk / nothing
    const char* b2;
    const char* b3;
  };
  const auto show = [](const QVariantMap& r) {
    if (r["switchShown"].toBool()) return QStringLiteral("switch");
    if (r["eyeShown"].toBool()) return QStringLiteral("eye");
    if (r["doesNotAsk"].toBool()) return QStringLiteral("doesNotAsk");
    return QStringLiteral("nothing");
  };
  for (const Row& row :
       std::initializer_list<Row>{{Permissions{Permission::manageServer}, true, "switch", "switch", "doesNotAsk"},
                                  {Permissions{Permission::kickMembers}, false, "eye", "nothing", "nothing"},
                                  {std::nullopt, false, "eye", "nothing", "nothing"}}) {
    port.set({person("u1", "Ada"), reader(), asks, quiet}, row.permissions);
    BotsTabModel tab(parts(), &port, true);
    EXPECT_EQ(tab.manages(), row.field);
    const QVariantList rows = tab.rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(show(rows[0].toMap()), row.b1);
    EXPECT_EQ(show(rows[1].toMap()), row.b2);
    EXPECT_EQ(show(rows[2].toMap()), row.b3);
    EXPECT_EQ(tab.countLine(), "3 of 10 bots");
    EXPECT_EQ(rows[0].toMap()["subtitle"], "1 command · added by gone_person");
    EXPECT_EQ(rows[1].toMap()["subtitle"], "3 commands · added by Deleted account");
    EXPECT_EQ(rows[2].toMap()["subtitle"], "0 commands");
  }
  port.set({person("u1", "Ada")}, Permissions{Permission::manageServer});
  BotsTabModel empty(parts(), &port, true);
  EXPECT_EQ(empty.countLine(), "0 of 10 bots");
  EXPECT_TRUE(empty.manages());
}

TEST_F(ServerBotsFixture, ReadAllOffAtOnceOnAfterTheQuestion) {
  network::ServerMember asks = botMember("b2", "Coin");
  asks.asksReadAll = true;
  port.set({reader(), asks}, Permissions{Permission::manageServer});
  port.ask.reason = "To count votes";
  BotsTabModel tab(parts(), &port, true);
  tab.switchReadAll("b1", false);
  turns();
  EXPECT_EQ(port.sent, QStringList{"read-all b1 0"});  // no question
  // On: the ask first, then the question; "Don't allow" and leaving send nothing.
  overlays.sheetAnswer = false;
  tab.switchReadAll("b2", true);
  turns();
  EXPECT_EQ(port.sent, (QStringList{"read-all b1 0", "ask b2"}));
  overlays.sheetAnswer.reset();
  tab.switchReadAll("b2", true);
  turns();
  EXPECT_EQ(port.sent.size(), 3);
  overlays.sheetAnswer = true;
  tab.switchReadAll("b2", true);
  turns();
  EXPECT_EQ(port.sent.last(), "read-all b2 1");
  // A failed read of the ask is a toast, and nothing is sent.
  port.askFails = refusal("X");
  port.sent.clear();
  tab.switchReadAll("b2", true);
  turns();
  EXPECT_EQ(port.sent, QStringList{"ask b2"});
  EXPECT_TRUE(overlays.calls.last().startsWith("toast ") && overlays.calls.last().endsWith(" failure"));
}

TEST_F(ServerBotsFixture, TheBotPageItsLinesAndRemoval) {
  const auto role = [](const char* id, const char* name, qint64 position, Permissions permissions = {}) {
    network::Role r;
    r.id = id;
    r.name = name;
    r.position = position;
    r.permissions = std::move(permissions);
    return r;
  };
  network::Role bot = role("r-bot", "Dice", 1, Permissions{Permission::sendMessages});
  network::Role mods = role("r-mods", "Mods", 2);
  network::Role everyone = role("r-all", "everyone", 0);
  everyone.isEveryone = true;
  port.set({person("u1", "Ada"), reader()}, Permissions{Permission::manageServer, Permission::manageRoles},
           {mods, bot, everyone});
  ServerBotPageModel page(parts(), &port, "b1", true);
  EXPECT_EQ(page.inServer(), "In Atlas");
  EXPECT_EQ(page.readAllLine(),
            "Dice reads every message in the channels it can see, since 14 Nov, when Ada turned this on. Nothing "
            "from before reaches it, and every member can see that it reads.");
  EXPECT_TRUE(page.switchShown() && page.switchEnabled() && page.offNote());
  EXPECT_EQ(page.roleLine(), "Its own role · at the bottom, just above Everyone · 1 permission");
  EXPECT_TRUE(page.editRolesShown());
  EXPECT_EQ(page.skeletonRows(), 1);
  // A role at or below the bot's: not at the bottom.
  mods.position = 1;
  EXPECT_EQ(botRoleLine(en(), bot, {mods, bot, everyone}), "Its own role · 1 permission");
  EXPECT_EQ(botRoleLine(tr(), bot, {bot, everyone}), "Kendi rolü · en altta, everyone rolünün hemen üstünde · 1 izin");

  // Lines of a bot that does not read all.
  network::ServerMember quiet = botMember("b3", "Quiet");
  quiet.joinedAt = QDateTime::fromMSecsSinceEpoch(1'600'000'000'000, Qt::UTC);
  EXPECT_EQ(readAllStateLine(en(), quiet, std::nullopt, QDateTime::currentDateTimeUtc(), "en"),
            "Quiet doesn't ask to read every message, so this stays off.");
  quiet.readAll = true;
  EXPECT_EQ(
      readAllStateLine(tr(), quiet, std::nullopt, QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC), "tr"),
      "Quiet, gördüğü kanallardaki her mesajı 13 Eyl 2020 tarihinden beri okuyor. Öncesindeki hiçbir mesaj ona "
      "ulaşmaz ve her üye onun okuduğunu görebilir.");

  // "Edit in Roles" and removal close the page first; a bot that leaves closes it too.
  QSignalSpy closed(&page, &ServerBotPageModel::closeRequested);
  page.editRoles();
  turns();
  EXPECT_EQ(closed.size(), 1);
  EXPECT_EQ(flows, QStringList{"roles"});
  EXPECT_TRUE(page.removeShown());
  page.remove();
  turns();
  EXPECT_EQ(port.sent, QStringList{"remove b1"});
  EXPECT_EQ(closed.size(), 3);  // asked once, and once more as the list lost the bot
  EXPECT_FALSE(page.shown());

  // Without Manage Server: the eye, no switch, no note; no removal without kick or manage.
  port.set({reader()}, Permissions{});
  ServerBotPageModel member(parts(), &port, "b1", true);
  EXPECT_FALSE(member.switchShown());
  EXPECT_TRUE(member.eyeShown());
  EXPECT_FALSE(member.offNote());
  EXPECT_FALSE(member.removeShown());
  EXPECT_FALSE(member.editRolesShown());
}

TEST_F(ServerBotsFixture, TheFieldOpensTheFlowAndNudgesOnlyItsServer) {
  port.set({}, Permissions{Permission::manageServer});
  BotsTabModel tab(parts(), &port, true);
  tab.field()->setText("  @dice ");
  EXPECT_TRUE(tab.field()->canSubmit());
  addTo = "s1";
  tab.field()->submit();
  turns();
  EXPECT_EQ(flows, QStringList{"dice"});
  EXPECT_EQ(port.sent, QStringList{"nudge"});
  EXPECT_EQ(tab.field()->text(), "");  // added: the field clears
  // To another server: no nudge, cleared all the same; none: kept.
  addTo = "s2";
  tab.field()->setText("coin");
  tab.field()->submit();
  turns();
  EXPECT_EQ(port.sent, QStringList{"nudge"});
  EXPECT_EQ(tab.field()->text(), "");
  addTo.reset();
  tab.field()->setText("coin");
  tab.field()->submit();
  turns();
  EXPECT_EQ(tab.field()->text(), "coin");
  for (const char* blank : {"@", "   ", ""}) {
    tab.field()->setText(QString::fromLatin1(blank));
    EXPECT_FALSE(tab.field()->canSubmit()) << blank;
  }
  // The prompt hands back the submitted name and opens the flow with it.
  overlays.sheetAnswer = QStringLiteral("dice");
  flows.clear();
  ravok::test::await(promptBotAdd(parts(), &port));
  EXPECT_EQ(flows, QStringList{"dice"});
}

}  // namespace
}  // namespace ravok::bots::test
