// Bots between two app processes and the test bot's program, against the loopback service in a
// process of its own; each window is driven by mouse and keys (controls found by objectName). This
// process runs Ayşe's app, a maker approved by a service control: on "/settings/bots" she creates
// "dicebot", ticks two asks and read-all, and copies its key from the key box. Bora's app (this
// program again in peer mode, "BotsPeer.Run") owns a server: he taps "ravok://bot/dicebot" in their
// direct chat, picks his server, allows read-all and adds the bot; in its channel "/" shows nothing
// until ravok-testbot starts with the copied text and declares its commands, which the open
// channel then lists; Tab picks "/roll", he fills the blank and sends, and the bot's answer takes
// the asker line's place; "/ponder" shows the bot thinking until the test bot lets its answer go;
// "/whisper" answers Bora alone (Ayşe, in the same server, hears nothing of it); a new command list
// is read once; a stopped bot makes the asker line say it is offline; the server's Bots tab lists
// the bot. Pictures of each step, in both themes and languages, go to build/<preset>/view-shots
// ("e2e-bots-...").

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include "app/desktop_app.h"
#include "app_driver.h"
#include "core/network/server_invite_api.h"
#include "core/network/ws_manager.h"
#include "core/settings/language.h"
#include "core/settings/simple_settings.h"
#include "support/temp_dir.h"
#include "window_test_helpers.h"

namespace ravok::app {
namespace {

using ravok::test::waitUntil;
using test::Driver;
using test::shown;

// The window in the light and dark theme, in English and Turkish; it ends light and in English.
void looks(Driver& d, const QString& name) {
  auto& theme = d.app->registry().ref<settings::ThemeModeService>(QStringLiteral("ThemeModeService"));
  auto& language = d.app->registry().ref<settings::LanguageChoiceService>(QStringLiteral("LanguageChoiceService"));
  d.picture(name + QStringLiteral("-light-en"));
  ravok::test::await(theme.setMode(settings::ThemeMode::dark));
  d.picture(name + QStringLiteral("-dark-en"));
  ravok::test::await(language.setChoice(settings::LanguageChoice::tr));
  QTest::qWait(400);
  d.picture(name + QStringLiteral("-dark-tr"));
  ravok::test::await(theme.setMode(settings::ThemeMode::light));
  d.picture(name + QStringLiteral("-light-tr"));
  ravok::test::await(language.setChoice(settings::LanguageChoice::en));
  QTest::qWait(400);
}

// A visible text item (a message's text, a line) that holds `part`.
QQuickItem* textWith(QQuickItem* item, const QString& part) {
  if (!item || !item->isVisible()) return nullptr;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = textWith(child, part)) return found;
  const QVariant text = item->property("text");
  return text.typeId() == QMetaType::QString && text.toString().contains(part) ? item : nullptr;
}

// A message's text in the chat on screen that holds `part`.
QQuickItem* linkText(QQuickItem* item, const QString& part) {
  if (!item) return nullptr;
  if (item->objectName() == QLatin1String("link-text") && item->isVisible() &&
      item->property("text").toString().contains(part)) {
    return item;
  }
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = linkText(child, part)) return found;
  return nullptr;
}

// Brings `item` into view in the nearest Flickable it sits in.
void reveal(QQuickItem* item) {
  for (QQuickItem* up = item ? item->parentItem() : nullptr; up; up = up->parentItem()) {
    if (!up->inherits("QQuickFlickable")) continue;
    QQuickItem* content = up->property("contentItem").value<QQuickItem*>();
    const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
    const qreal most = qMax<qreal>(0, up->property("contentHeight").toReal() - up->height());
    up->setProperty("contentY", qBound<qreal>(0, y - up->height() / 3, most));
    QTest::qWait(200);
    return;
  }
}

bool clickShown(Driver& d, const QString& name) {
  QQuickItem* item = d.await(name);
  reveal(item);
  return d.clickItem(item);
}

// The states of the asker lines the channel's thread holds, newest first (rows its list keeps for
// reuse are not asked: they stay visible, only culled).
QList<int> askerStates(Driver& d) {
  QList<int> states;
  QQuickItem* thread = d.item(QStringLiteral("channel-thread"));
  auto* model = thread ? thread->property("model").value<QAbstractItemModel*>() : nullptr;
  if (!model) return states;
  const int kind = model->roleNames().key("kind", -1);
  const int state = model->roleNames().key("askerState", -1);
  for (int i = 0; i < model->rowCount(); ++i) {
    const QModelIndex at = model->index(i, 0);
    if (model->data(at, kind).toString() == QLatin1String("asker")) states << model->data(at, state).toInt();
  }
  return states;
}

// Bora's process: commands on standard input, "peer: ok|fail <command> [value]" on its output.
TEST(BotsPeer, Run) {
  const QString base = qEnvironmentVariable("RAVOK_PEER_BASE");
  if (base.isEmpty()) GTEST_SKIP() << "run by the two-process test";
  Driver bora(base, QStringLiteral("bots-bora"));
  ASSERT_TRUE(bora.ok);
  test::servePeer(bora, [&bora](test::PeerCommand& command) {
    const QString& name = command.name;
    const QStringList& words = command.words;
    QQuickWindow* window = bora.app->window();
    if (name == QLatin1String("looks")) {
      looks(bora, words.value(1));
      return true;
    }
    // "create <name>": a server from the rail; its id once its tile shows (the step that did
    // not come, when it failed).
    if (name == QLatin1String("create")) {
      QString stoppedAt;
      command.value = bora.createServer(words.value(1), &stoppedAt);
      if (command.value.isEmpty()) command.value = stoppedAt.replace(QLatin1Char(' '), QLatin1Char('_'));
      return stoppedAt.isEmpty();
    }
    // "tap <link>": the link in the direct chat; the add page opens.
    if (name == QLatin1String("tap")) {
      bora.click(QStringLiteral("rail-chats"));
      bora.chat();
      // The message may still settle into its place: the tap is tried again until the page opens.
      bool opened = false;
      for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
        QQuickItem* text = nullptr;
        waitUntil([&] { return (text = linkText(window->contentItem(), words.value(1))); });
        if (!text) break;
        QTest::qWait(300);
        window->requestActivate();
        QTest::mouseClick(window, Qt::LeftButton, {}, text->mapToScene(QPointF(8, text->height() / 2)).toPoint());
        opened = bora.await(QStringLiteral("bot-add-page"), 4000) != nullptr;
      }
      if (!opened) bora.picture(QStringLiteral("tap-failed"));
      return opened;
    }
    // "pick <serverId>": the server in the add page, its permissions shown.
    if (name == QLatin1String("pick")) {
      return bora.click(QStringLiteral("bot-add-server-") + words.value(1)) &&
             bora.await(QStringLiteral("bot-add-primary")) != nullptr;
    }
    // "continue": to the read-all step.
    if (name == QLatin1String("continue")) {
      return bora.click(QStringLiteral("bot-add-primary")) && bora.await(QStringLiteral("read-all-allow")) != nullptr;
    }
    // "add <serverId>": Allow, then add; the server opens.
    if (name == QLatin1String("add")) {
      if (!bora.click(QStringLiteral("read-all-allow")) || !bora.click(QStringLiteral("bot-add-primary"))) return false;
      return waitUntil(
          [&] {
            QQuickItem* tile = bora.item(QStringLiteral("rail-server-") + words.value(1));
            return shown(tile) && tile->property("selected").toBool() &&
                   !shown(bora.item(QStringLiteral("bot-add-page")));
          },
          20000);
    }
    // "open <channelId>": the channel's view.
    // Answers "view", or "stand-in" while the workspace has no channel body yet.
    if (name == QLatin1String("open")) {
      if (!bora.click(words.value(1), 20000)) return false;
      const QString standIn = QStringLiteral("channel chat");
      const bool opened = waitUntil(
          [&] {
            return shown(bora.item(QStringLiteral("channel-composer"))) || textWith(window->contentItem(), standIn);
          },
          20000);
      command.value =
          shown(bora.item(QStringLiteral("channel-composer"))) ? QStringLiteral("view") : QStringLiteral("stand-in");
      if (!opened) bora.picture(QStringLiteral("open-failed"));
      return opened;
    }
    // "back": the members page's way back to the workspace.
    if (name == QLatin1String("back")) {
      return bora.click(QStringLiteral("members-back")) &&
             bora.await(QStringLiteral("server-workspace-menu")) != nullptr;
    }
    // "type <text>": into the composer's field, a key at a time (a "_" types a blank).
    if (name == QLatin1String("type")) {
      QQuickItem* field = bora.await(QStringLiteral("composer-field"));
      if (!field) return false;
      field->forceActiveFocus();
      for (const QChar c : words.value(1)) QTest::keyClick(window, c == u'_' ? ' ' : c.toLatin1());
      return true;
    }
    // "menu <botId> <command>": the slash menu lists the command.
    if (name == QLatin1String("menu")) {
      return bora.await(QStringLiteral("slash-command-%1-%2").arg(words.value(1), words.value(2)), 20000) != nullptr;
    }
    // "nomenu": no slash menu shows.
    if (name == QLatin1String("nomenu")) return !shown(bora.item(QStringLiteral("slash-menu")));
    // "tab": the Tab key.
    if (name == QLatin1String("tab")) {
      QTest::keyClick(window, Qt::Key_Tab);
      return true;
    }
    // "clear": the composer emptied.
    if (name == QLatin1String("clear")) {
      QQuickItem* field = bora.await(QStringLiteral("composer-field"));
      if (!field) return false;
      field->setProperty("text", QString());
      return waitUntil([&] { return !shown(bora.item(QStringLiteral("slash-menu"))); });
    }
    // "form <blank> <value>": the command form is open; the value typed into the blank (none: the
    // form as it stands).
    if (name == QLatin1String("form")) {
      if (!bora.await(QStringLiteral("command-form"), 20000)) return false;
      if (words.size() < 3) return true;
      QQuickItem* blank = bora.await(QStringLiteral("command-blank-") + words.value(1));
      if (!blank) return false;
      bora.clickItem(blank);
      for (const QChar c : words.value(2)) QTest::keyClick(window, c.toLatin1());
      return true;
    }
    // "send": Enter in the form.
    if (name == QLatin1String("send")) {
      QTest::keyClick(window, Qt::Key_Return);
      return waitUntil([&] { return !shown(bora.item(QStringLiteral("command-form"))); });
    }
    // "asker <state>": an asker line in that state (0 waiting ... 3 offline).
    if (name == QLatin1String("asker")) {
      return waitUntil([&] { return askerStates(bora).value(0, -1) == words.value(1).toInt(); }, 20000);
    }
    // "answered <text>": the text shows in the thread and no asker line is left.
    if (name == QLatin1String("answered")) {
      const bool answered = waitUntil(
          [&] { return textWith(window->contentItem(), command.rest) && askerStates(bora).isEmpty(); }, 20000);
      if (!answered) bora.picture(QStringLiteral("answered-failed"));
      return answered;
    }
    // "private <text>": the private answer's box holds the text.
    if (name == QLatin1String("private")) {
      return waitUntil(
          [&] {
            QQuickItem* box = bora.item(QStringLiteral("channel-private-answer"));
            return shown(box) && textWith(box, command.rest);
          },
          20000);
    }
    // "dismiss <state>": the Dismiss of the asker line in that state; the line goes.
    if (name == QLatin1String("dismiss")) {
      QQuickItem* button = nullptr;
      const std::function<void(QQuickItem*)> look = [&](QQuickItem* item) {
        if (item->objectName().startsWith(QStringLiteral("asker-line-")) &&
            item->property("lineState").toInt() == words.value(1).toInt()) {
          button = test::findItem(item, QStringLiteral("command-dismiss"));
        }
        for (QQuickItem* child : item->childItems()) look(child);
      };
      look(window->contentItem());
      return bora.clickItem(button) && waitUntil([&] { return askerStates(bora).isEmpty(); });
    }
    // "botstab <serverId> <botId>": from the rail tile's menu, the members page's Bots tab lists the bot.
    if (name == QLatin1String("botstab")) {
      QQuickItem* tile = bora.await(QStringLiteral("rail-server-") + words.value(1));
      bool menu = false;
      if (tile) {
        const QPointF centre = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2));
        QTest::mouseClick(window, Qt::RightButton, {}, centre.toPoint());
        menu = true;
      }
      const bool page = menu && bora.click(QStringLiteral("server-action-members"));
      const bool tab = page && bora.click(QStringLiteral("members-tab-bots"));
      const bool listed = tab && bora.await(QStringLiteral("bots-tab-") + words.value(2), 20000) != nullptr;
      if (!listed) {
        bora.picture(QStringLiteral("botstab-failed"));
        command.value = QStringLiteral("%1%2%3").arg(menu).arg(page).arg(tab);
      }
      return listed;
    }
    return false;
  });
}

class BotsE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
    if (!qEnvironmentVariable("RAVOK_PEER_BASE").isEmpty()) GTEST_SKIP() << "the peer runs only its own part";
    ASSERT_TRUE(service.start({QStringLiteral("--control")}));
    base = service.base();
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      qputenv(name, QDir(ayseData.path()).filePath(QString::fromLatin1(name)).toUtf8());
  }
  void TearDown() override {
    if (testBot.state() != QProcess::NotRunning) {
      testBot.write("stop\n");
      if (!testBot.waitForFinished(5000)) testBot.kill();
    }
    peer.stop();
    ayse.reset();
    service.stop();
  }
  QString control(const QString& line) {
    const QString value = service.control(line);
    EXPECT_FALSE(value.isEmpty()) << "control refused or unanswered: " << line.toStdString();
    return value;
  }
  bool tell(const QString& command, QString* value = nullptr, int timeoutMs = 40000) {
    return peer.tell(command, value, timeoutMs);
  }
  void boraLooks(const QString& step) { EXPECT_TRUE(tell(QStringLiteral("looks ") + step)); }
  int menuReads() { return control(QStringLiteral("requests GET /v1/channels/{id}/commands")).toInt(); }

  ravok::test::TempDir ayseData;
  ravok::test::TempDir boraData;
  test::DevServiceProcess service;
  test::PeerProcess peer;
  QProcess testBot;
  QString base;
  std::unique_ptr<Driver> ayse;
};

TEST_F(BotsE2eTest, AMakersBotAddedToAServerAnswersItsCommands) {
  ASSERT_TRUE(peer.start(QStringLiteral("BotsPeer.Run"), base, boraData.path()));
  ASSERT_TRUE(peer.signUp(service, QStringLiteral("bora@example.com"), QStringLiteral("bora"),
                          QStringLiteral("bora-password-1")));
  ayse = std::make_unique<Driver>(base, QStringLiteral("bots-ayse"));
  ASSERT_TRUE(ayse->ok);
  ASSERT_TRUE(ayse->signUp(QStringLiteral("ayse@example.com"), QStringLiteral("ayse"),
                           QStringLiteral("ayse-password-1"),
                           [&](const QString& email) { return service.mailedCode(email); }));
  control(QStringLiteral("maker ayse@example.com 3"));

  // Bora's server, which Ayşe joins too; Ayşe counts the private answers that reach her.
  QString server;
  ASSERT_TRUE(tell(QStringLiteral("create Table"), &server));
  const QString channel = control(QStringLiteral("channel %1 text general").arg(server));
  ASSERT_FALSE(server.isEmpty() || channel.isEmpty());
  auto& invites = ayse->app->registry().ref<network::ServerInviteApi>(QStringLiteral("ServerInviteApi"));
  ASSERT_TRUE(ravok::test::await(invites.redeem(control(QStringLiteral("invite ") + server))).joined);
  int privateToAyse = 0;
  QObject::connect(&ayse->app->registry().ref<network::WsManager>(QStringLiteral("WsManager")),
                   &network::WsManager::eventReceived, ayse->app.get(), [&](const network::WsEvent& event) {
                     if (event.type == QLatin1String("command_private_answer")) ++privateToAyse;
                   });

  // On "Your bots" Ayşe makes dicebot; its page opens with the key box.
  ASSERT_TRUE(waitUntil([&] {
    ayse->click(QStringLiteral("rail-settings"), 1000);
    return shown(ayse->item(QStringLiteral("page:/settings")));
  }));
  ASSERT_TRUE(ayse->click(QStringLiteral("settings_your_bots_row"), 20000)) << "the maker's entry";
  ASSERT_TRUE(ayse->click(QStringLiteral("your-bots-new"), 20000));
  ASSERT_TRUE(ayse->type(QStringLiteral("new-bot-display-name"), QStringLiteral("Dice")));
  ASSERT_TRUE(ayse->type(QStringLiteral("new-bot-username"), QStringLiteral("DiceBot")));
  looks(*ayse, QStringLiteral("1-new-bot"));
  ASSERT_TRUE(ayse->click(QStringLiteral("new-bot-create")));
  ASSERT_NE(ayse->await(QStringLiteral("secret-key-box"), 20000), nullptr);
  looks(*ayse, QStringLiteral("2-key-box"));

  // Two asks and read-all, each saved as it is ticked; then the key, copied from the box.
  for (const char* ask : {"bot-page-ask-send_messages", "bot-page-ask-attach_files"}) {
    ASSERT_TRUE(clickShown(*ayse, QString::fromLatin1(ask)));
    QTest::qWait(600);
  }
  ASSERT_TRUE(clickShown(*ayse, QStringLiteral("bot-page-ask-read-all")));
  ASSERT_NE(ayse->await(QStringLiteral("bot-page-ask-reason"), 20000), nullptr) << "read-all was saved";
  looks(*ayse, QStringLiteral("3-asks"));
  QGuiApplication::clipboard()->clear();
  ASSERT_TRUE(clickShown(*ayse, QStringLiteral("secret-key-copy")));
  const QString key = QGuiApplication::clipboard()->text();
  ASSERT_TRUE(key.startsWith(QStringLiteral("ravok-bot-v1:"))) << "the clipboard holds the key text";

  const QString botId = key.section(QLatin1Char(':'), 1, 1);
  ASSERT_TRUE(clickShown(*ayse, QStringLiteral("secret-key-saved")));
  ASSERT_TRUE(waitUntil([&] { return !shown(ayse->item(QStringLiteral("secret-key-box"))); }));

  // Ayşe sends the bot's link in their direct chat; Bora taps it, picks his server and adds it.
  const QString link = QStringLiteral("ravok://bot/dicebot");
  ASSERT_TRUE(ayse->click(QStringLiteral("rail-chats")));
  ASSERT_TRUE(ayse->click(QStringLiteral("new-conversation")));
  ASSERT_TRUE(ayse->click(QStringLiteral("new-chat")));
  ASSERT_TRUE(ayse->type(QStringLiteral("start-chat-field"), QStringLiteral("bora")));
  ASSERT_TRUE(ayse->click(QStringLiteral("start-chat-submit")));
  ASSERT_NE(ayse->await(QStringLiteral("chat-view"), 20000), nullptr);
  ASSERT_TRUE(ayse->say(link));
  ASSERT_TRUE(waitUntil([&] { return ayse->status(QStringLiteral("content LIKE '%dicebot%'")) >= 1; }, 30000))
      << "the link went out";
  ASSERT_TRUE(tell(QStringLiteral("tap ") + link));
  ASSERT_TRUE(tell(QStringLiteral("pick ") + server));
  boraLooks(QStringLiteral("4-add-page"));
  ASSERT_TRUE(tell(QStringLiteral("continue")));
  boraLooks(QStringLiteral("5-read-all"));
  ASSERT_TRUE(tell(QStringLiteral("add ") + server));

  // The server's Bots tab lists the bot.
  ASSERT_TRUE(tell(QStringLiteral("botstab %1 %2").arg(server, botId)));
  boraLooks(QStringLiteral("6-bots-tab"));
  ASSERT_TRUE(tell(QStringLiteral("back")));

  // In the channel: "/roll", the blank filled, sent; the answer takes the asker line's place.
  QString body;
  ASSERT_TRUE(tell(QStringLiteral("open ") + channel, &body));
  ASSERT_EQ(body, QLatin1String("view")) << "the workspace shows the channel's body";
  ASSERT_TRUE(tell(QStringLiteral("type /")));
  ASSERT_TRUE(tell(QStringLiteral("nomenu")));
  // The bot has declared nothing yet: "/" shows no menu. Its program starts with the copied text on
  // its standard input and declares its commands, which the open channel lists at once; Tab picks
  // the highlighted one.
  QUrl gateway(base);
  gateway.setScheme(QStringLiteral("ws"));
  gateway.setPath(QStringLiteral("/v1/bots/ws"));
  testBot.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  testBot.start(QStringLiteral(RAVOK_TESTBOT), {gateway.toString()});
  ASSERT_TRUE(testBot.waitForStarted(5000));
  testBot.write((key + QLatin1Char('\n')).toUtf8());
  ASSERT_TRUE(waitUntil([&] {
    testBot.waitForReadyRead(100);
    return testBot.peek(4096).contains("testbot: ready");
  })) << "the test bot connected with the shown key";
  testBot.readAll();
  ASSERT_TRUE(tell(QStringLiteral("menu %1 roll").arg(botId)));
  boraLooks(QStringLiteral("7-slash-menu"));
  ASSERT_TRUE(tell(QStringLiteral("tab")));
  ASSERT_TRUE(tell(QStringLiteral("form sides 20")));
  boraLooks(QStringLiteral("8-form"));
  ASSERT_TRUE(tell(QStringLiteral("send")));
  ASSERT_TRUE(tell(QStringLiteral("answered Rolled a 20-sided die")));
  boraLooks(QStringLiteral("9-answered"));

  // "/ponder": the bot thinks until the test bot lets its answer go.
  testBot.write("hold\n");
  QTest::qWait(200);
  ASSERT_TRUE(tell(QStringLiteral("type /ponder_")));
  ASSERT_TRUE(tell(QStringLiteral("form question why")));
  ASSERT_TRUE(tell(QStringLiteral("send")));
  ASSERT_TRUE(tell(QStringLiteral("asker 1"))) << "thinking";
  boraLooks(QStringLiteral("10-thinking"));
  testBot.write("release\n");
  ASSERT_TRUE(tell(QStringLiteral("answered Pondered it")));

  // "/whisper": a private answer, for Bora alone.
  ASSERT_TRUE(tell(QStringLiteral("type /whisper_")));
  ASSERT_TRUE(tell(QStringLiteral("form")));
  ASSERT_TRUE(tell(QStringLiteral("send")));
  ASSERT_TRUE(tell(QStringLiteral("private Only you see this answer")));
  boraLooks(QStringLiteral("11-private"));
  QTest::qWait(500);
  EXPECT_EQ(privateToAyse, 0) << "the private answer reached its asker only";

  // A new command list is read once.
  const int before = menuReads();
  testBot.write("declare\n");
  ASSERT_TRUE(tell(QStringLiteral("type /")));
  ASSERT_TRUE(tell(QStringLiteral("menu %1 coin").arg(botId)));
  QTest::qWait(1000);
  EXPECT_EQ(menuReads(), before + 1);
  ASSERT_TRUE(tell(QStringLiteral("clear")));

  // Stopped, the bot is offline: the asker line says so and offers Dismiss.
  testBot.write("stop\n");
  ASSERT_TRUE(testBot.waitForFinished(10000));
  ASSERT_TRUE(tell(QStringLiteral("type /roll_")));
  ASSERT_TRUE(tell(QStringLiteral("form sides 6")));
  ASSERT_TRUE(tell(QStringLiteral("send")));
  ASSERT_TRUE(tell(QStringLiteral("asker 3"))) << "offline";
  boraLooks(QStringLiteral("12-offline"));
  ASSERT_TRUE(tell(QStringLiteral("dismiss 3")));

  peer.write(QStringLiteral("quit"));
}

}  // namespace
}  // namespace ravok::app
