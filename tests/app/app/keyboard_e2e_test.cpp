// What a keyboard user meets in the real window, against the loopback service (a process of its
// own) under Xvfb: Ayşe's app in this process, Bora a sync core beside it (her direct chat's other
// end and a reader of her secret channel). Every way a conversation opens puts the typing into its
// composer: the command menu's Enter on a direct chat and on a channel, a click on a text channel
// and on a secret channel. "Delete message?" is answered from the keyboard (Space on the Delete that
// Tab reached; Enter answers no destructive question; Escape cancels), and Ctrl+Q quits as the
// tray's quit does, to the end of the process. Pictures go to build/<preset>/view-shots
// ("e2e-keys-...").

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "app_driver.h"
#include "core/network/server_invite_api.h"
#include "core/tray/app_tray.h"
#include "support/temp_dir.h"
#include "sync_core.h"

namespace ravok::app {
namespace {

using ravok::test::waitUntil;
using test::Driver;
using test::shown;

// Keys typed into the window one by one (ASCII only), wherever its focus is.
void keys(Driver& d, const QString& text) {
  for (const QChar c : text) QTest::keyClick(d.app->window(), c.toLatin1());
  QCoreApplication::processEvents();
}

// The text of the composer under the view keyed `viewKey`; "(none)" without one.
QString composerText(Driver& d, const QString& viewKey) {
  QQuickItem* view = d.item(viewKey);
  QQuickItem* field = view ? test::findItem(view, QStringLiteral("composer-field")) : nullptr;
  return field ? field->property("text").toString() : QStringLiteral("(none)");
}

// The bubble of the chat on screen whose text is `text`.
QQuickItem* bubbleOf(QQuickItem* item, const QString& text) {
  if (!item) return nullptr;
  if (item->objectName() == QLatin1String("message-bubble") && item->isVisible() &&
      item->property("text").toString() == text) {
    return item;
  }
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = bubbleOf(child, text)) return found;
  return nullptr;
}

// What holds the window's keyboard focus, for a failure's message.
QString focusHolder(Driver& d) {
  QStringList chain;
  for (QQuickItem* at = d.app->window()->activeFocusItem(); at; at = at->parentItem()) {
    if (!at->objectName().isEmpty()) chain << at->objectName();
  }
  return chain.isEmpty() ? QStringLiteral("(nothing named)") : chain.join(QStringLiteral(" < "));
}

class KeyboardE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
    ASSERT_TRUE(service.start({QStringLiteral("--control")}));
    base = service.base();
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      qputenv(name, QDir(data.path()).filePath(QString::fromLatin1(name)).toUtf8());
    test::openFreshSecureStore();
  }
  void TearDown() override {
    ayse.reset();
    if (bora) bora->stop();
    bora.reset();
    service.stop();
  }
  // Ayşe signed up in her window (1280×800, the workspaces side by side), Bora on his core.
  void bothSignedUp() {
    ayse = std::make_unique<Driver>(base, QStringLiteral("keys"), [this](int code) { exitCode = code; });
    ASSERT_TRUE(ayse->ok);
    ayse->app->window()->resize(1280, 800);
    ASSERT_TRUE(ayse->signUp(QStringLiteral("ayse@example.com"), QStringLiteral("ayse"),
                             QStringLiteral("ayse-password-1"),
                             [&](const QString& email) { return service.mailedCode(email); }));
    bora = std::make_unique<devservice::test::SyncCore>(QUrl(base));
    ravok::test::await(bora->auth->registerAccount(QStringLiteral("bora@example.com"), QStringLiteral("password1"),
                                                   QStringLiteral("bora")));
    bora->verify(QStringLiteral("bora@example.com"), service.mailedCode(QStringLiteral("bora@example.com")));
    bora->route();
    ASSERT_TRUE(bora->start());
    ayse->app->window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(ayse->app->window()));
  }
  // The entry keyed `key` of the chosen server's menu (a tap on the channel column's title).
  bool serverMenu(const char* key) {
    QQuickItem* header = ayse->await(QStringLiteral("server-workspace-menu"));
    return header && ayse->clickItem(test::findItem(header, QStringLiteral("pane-header-title-text"))) &&
           ayse->click(QString::fromLatin1(key));
  }
  // The id of the server's channel named `name` once Ayşe's store lists it; empty without one.
  QString channelNamed(const QString& serverId, const QString& name) {
    auto& database = ayse->app->registry().ref<storage::AppDatabase>(QStringLiteral("AppDatabase"));
    QString id;
    waitUntil([&] {
      auto query = [serverId, name](storage::Connection& c) {
        return c.selectFirst(
            QStringLiteral("SELECT id FROM server_channels WHERE server_id = ? AND name = ?"),
            [](const storage::Row& r) { return r.value<QString>(0); }, serverId, name);
      };
      id = ravok::test::await(database.run(std::move(query))).value_or(QString());
      return !id.isEmpty();
    });
    return id;
  }
  // Ctrl+K, `search` typed into the menu, Enter once its first row is the one titled `title`.
  bool throughCommandMenu(const QString& search, const QString& title) {
    QTest::keyClick(ayse->app->window(), Qt::Key_K, Qt::ControlModifier);
    if (!ayse->await(QStringLiteral("command-menu-field"))) return false;
    keys(*ayse, search);
    const auto first = [&] {
      QQuickItem* row = ayse->item(QStringLiteral("command-menu-row-0"));
      return row ? row->property("entry").toMap().value(QStringLiteral("title")).toString() : QString();
    };
    if (!waitUntil([&] { return first() == title; })) {
      ADD_FAILURE() << "the menu's first row for " << search.toStdString() << ": " << first().toStdString();
      return false;
    }
    QTest::keyClick(ayse->app->window(), Qt::Key_Return);
    return waitUntil([&] { return !shown(ayse->item(QStringLiteral("command-menu"))); });
  }
  // Typing right after a conversation opened lands in its composer (under the view keyed
  // `viewKey`), without a click.
  void typingReaches(const QString& viewKey, const QString& text, const QString& shot) {
    ASSERT_NE(ayse->await(viewKey, 20000), nullptr) << viewKey.toStdString();
    ayse->awaitStill(viewKey);
    keys(*ayse, text);
    EXPECT_TRUE(waitUntil([&] { return composerText(*ayse, viewKey) == text; }, 3000))
        << viewKey.toStdString() << " holds \"" << composerText(*ayse, viewKey).toStdString() << "\"; the focus is on "
        << focusHolder(*ayse).toStdString();
    ayse->picture(shot);
    // Left empty for the next opening.
    QTest::keyClick(ayse->app->window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(ayse->app->window(), Qt::Key_Backspace);
  }

  ravok::test::TempDir data;
  test::DevServiceProcess service;
  QString base;
  std::unique_ptr<Driver> ayse;
  std::unique_ptr<devservice::test::SyncCore> bora;
  int exitCode = -1;  // what the quit ended the process with
};

TEST_F(KeyboardE2eTest, EveryWayAConversationOpensPutsTheTypingIntoItsComposer) {
  ASSERT_NO_FATAL_FAILURE(bothSignedUp());

  // Bora writes first: the direct chat is on Ayşe's list.
  const QString chat = ravok::test::await(bora->creation->ensureDirectConversation(ayse->userId()));
  bora->sendText(chat, QStringLiteral("Merhaba Ayşe"));
  ASSERT_NE(ayse->await(QStringLiteral("conversation-row-") + chat, 20000), nullptr);

  // Ayşe's server with #general, Bora in it, and the secret channel "vault" of the two.
  const QString atlas = ayse->createServer(QStringLiteral("Atlas"));
  ASSERT_FALSE(atlas.isEmpty());
  ASSERT_TRUE(serverMenu("server-new-text"));
  ASSERT_TRUE(ayse->type(QStringLiteral("name-form-field"), QStringLiteral("general")));
  ASSERT_TRUE(ayse->click(QStringLiteral("name-form-save")));
  const QString general = channelNamed(atlas, QStringLiteral("general"));
  ASSERT_FALSE(general.isEmpty());
  ravok::test::await(bora->invites->redeem(service.control(QStringLiteral("invite ") + atlas)));
  ASSERT_TRUE(serverMenu("server-new-secret"));
  ASSERT_TRUE(ayse->click(QStringLiteral("secret-reader-") + bora->userId()));
  ASSERT_TRUE(ayse->click(QStringLiteral("secret-channel-forward")));
  ASSERT_TRUE(ayse->type(QStringLiteral("secret-channel-name"), QStringLiteral("vault")));
  ASSERT_TRUE(ayse->click(QStringLiteral("secret-channel-forward")));
  const QString vault = channelNamed(atlas, QStringLiteral("vault"));
  ASSERT_FALSE(vault.isEmpty());
  ASSERT_TRUE(waitUntil([&] { return !shown(ayse->item(QStringLiteral("secret-channel-name"))); }));

  // A click on #general right after the server menu's dialogs.
  ASSERT_TRUE(ayse->click(general));
  typingReaches(QStringLiteral("channel-view"), QStringLiteral("typed after a click"),
                QStringLiteral("1-click-channel"));

  // From the servers workspace, the command menu opens the direct chat.
  ASSERT_TRUE(throughCommandMenu(QStringLiteral("bora"), QStringLiteral("bora")));
  typingReaches(QStringLiteral("chat-view"), QStringLiteral("typed after the menu"), QStringLiteral("2-menu-chat"));

  // From the chats workspace (its composer holding the focus on the hidden branch), the command
  // menu opens #general, and a click the secret channel.
  ASSERT_TRUE(throughCommandMenu(QStringLiteral("general"), QStringLiteral("general")));
  typingReaches(QStringLiteral("channel-view"), QStringLiteral("typed in general"), QStringLiteral("3-menu-channel"));
  ASSERT_TRUE(ayse->click(vault));
  typingReaches(QStringLiteral("secret-channel-view"), QStringLiteral("typed in the vault"),
                QStringLiteral("4-click-secret"));
}

TEST_F(KeyboardE2eTest, DeleteMessageFromTheKeyboardAndCtrlQQuitsToTheEnd) {
  ASSERT_NO_FATAL_FAILURE(bothSignedUp());
  const QString chat = ravok::test::await(bora->creation->ensureDirectConversation(ayse->userId()));
  bora->sendText(chat, QStringLiteral("Merhaba Ayşe"));
  // A click on the chat's row opens it to the typing too.
  ASSERT_TRUE(ayse->click(QStringLiteral("conversation-row-") + chat, 20000));
  typingReaches(QStringLiteral("chat-view"), QStringLiteral("typed after a click"), QStringLiteral("5-click-chat"));
  for (const QString& text : {QStringLiteral("first to go"), QStringLiteral("second to go")}) {
    keys(*ayse, text);
    QTest::keyClick(ayse->app->window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return bubbleOf(ayse->app->window()->contentItem(), text) != nullptr; }));
  }

  // "Delete message?" from the bubble's menu: a destructive question, so Enter answers nothing, not
  // even on a focused Delete, and Escape cancels; Space presses the Delete that Tab reached.
  // The bubble is clicked again while no menu shows: a list that lays its rows out anew after a
  // send moves the bubble from under a click made before.
  const auto deleteAsked = [&](const QString& text) {
    QElapsedTimer sinceClick;
    const bool menu = waitUntil(
        [&] {
          if (shown(ayse->item(QStringLiteral("message-menu-delete")))) return true;
          // A menu coming in is given a second before the next click.
          if (sinceClick.isValid() && sinceClick.elapsed() < 1000) return false;
          QQuickItem* bubble = bubbleOf(ayse->app->window()->contentItem(), text);
          if (!bubble) return false;
          sinceClick.start();
          const QPointF spot = bubble->mapToScene(QPointF(bubble->width() / 2, bubble->height() / 2));
          QTest::mouseClick(ayse->app->window(), Qt::RightButton, {}, spot.toPoint());
          return false;
        },
        20000);
    return menu && ayse->click(QStringLiteral("message-menu-delete")) &&
           ayse->awaitStill(QStringLiteral("confirm-dialog"));
  };
  const auto deleted = [&](qint64 count) {
    return waitUntil([&] { return ayse->count(QStringLiteral("messages WHERE deleted_by IS NOT NULL")) == count; });
  };
  const auto dialogGone = [&] {
    return waitUntil([&] { return !shown(ayse->item(QStringLiteral("confirm-dialog"))); });
  };
  ASSERT_TRUE(deleteAsked(QStringLiteral("first to go")));
  ayse->picture(QStringLiteral("6-delete-asked"));
  QTest::keyClick(ayse->app->window(), Qt::Key_Return);
  QTest::keyClick(ayse->app->window(), Qt::Key_Tab);
  ayse->picture(QStringLiteral("7-delete-focused"));
  QTest::keyClick(ayse->app->window(), Qt::Key_Return);
  EXPECT_TRUE(shown(ayse->item(QStringLiteral("confirm-dialog")))) << "Enter answered a destructive question";
  QTest::keyClick(ayse->app->window(), Qt::Key_Escape);
  EXPECT_TRUE(dialogGone()) << "Escape did not cancel";
  EXPECT_EQ(ayse->count(QStringLiteral("messages WHERE deleted_by IS NOT NULL")), 0);
  ASSERT_TRUE(deleteAsked(QStringLiteral("second to go")));
  QTest::keyClick(ayse->app->window(), Qt::Key_Tab);
  QTest::keyClick(ayse->app->window(), Qt::Key_Space);
  EXPECT_TRUE(deleted(1)) << "Space on the Delete reached by Tab deletes";
  EXPECT_TRUE(dialogGone());

  // Ctrl+Q: the window goes, the steps of the quit run, and the process is ended with 0.
  QTest::keyClick(ayse->app->window(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(waitUntil([&] { return exitCode >= 0; }, 30000)) << "the quit never reached the end of the process";
  EXPECT_EQ(exitCode, 0);
  EXPECT_FALSE(ayse->app->window()->isVisible());
  ASSERT_NE(ayse->app->tray(), nullptr);
  EXPECT_TRUE(ayse->app->tray()->controller().quitting());
}

}  // namespace
}  // namespace ravok::app
