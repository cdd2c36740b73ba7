// Two people become friends in two app processes against the loopback service in a third, each
// window driven by mouse and keys. This process runs one app (Ayşe); the other (Bora) is this
// program again in peer mode, driven over its standard input. Ayşe asks Bora by username from the
// add-friend sheet (an unknown name first keeps the sheet with its line); Bora's Friends badge shows
// the request and he accepts it; each lists the other with a dot that follows the other's window,
// and the Online filter; Ayşe sets a photo through the cropper (the test answers the file chooser)
// and a new name and bio, which Bora's open row follows without a pull; she makes a group with him
// and a third person she looks up in the picker; appearing offline shows her offline to him; she
// unfriends him from his row. Then, sharing a server and a friend (Cem) with him, she opens his
// profile from their direct chat's header (a dialog with his names, card, the server and Cem) and
// swaps it to Cem's in place; she reports one of his messages with its evidence and "Also block"
// (the service holds exactly the body the preview promised); her chat shows the banner, and his
// message and friend request look sent to him and never reach her; she unblocks from the banner,
// blocks again from the header's menu and unblocks from the blocked users page, and the composer
// is back each time. Pictures of both windows go to build/<preset>/view-shots ("e2e-people-...").

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>

#include "app_driver.h"
#include "core/navigation/router.h"
#include "core/network/server_api.h"
#include "support/temp_dir.h"
#include "sync_core.h"

namespace ravok::app {
namespace {

using ravok::test::waitUntil;
using test::Driver;
using test::shown;

// What a friend row shows: its title, its avatar's dot and whether the avatar shows a picture.
struct RowFacts {
  bool listed = false;
  QString title;
  int dot = -1;
  bool picture = false;
};

RowFacts rowOf(Driver& driver, const QString& userId) {
  RowFacts facts;
  QQuickItem* row = test::findItem(driver.app->window()->contentItem(), QStringLiteral("friend-row-") + userId, true);
  if (!row) return facts;
  facts.listed = true;
  facts.title = row->property("title").toString();
  if (auto* avatar = row->property("leading").value<QQuickItem*>()) {
    facts.dot = avatar->property("dot").toInt();
    facts.picture = avatar->property("pictureShown").toBool();
  }
  return facts;
}

// The bubble of a stored message with exactly `text`, when on screen.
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

// Types `text` into the composer on screen (others may be kept hidden) and sends it.
// Presses a control by the keyboard, as one below the fold of a sheet is reached.
bool press(Driver& driver, const QString& name) {
  QQuickItem* control = driver.await(name);
  if (!control) return false;
  control->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(driver.app->window(), Qt::Key_Space);
  return true;
}

bool sayHere(Driver& driver, const QString& text) {
  QQuickItem* field = nullptr;
  waitUntil([&] { return (field = test::findPrefixed(driver.app->window()->contentItem(), "composer-field")); });
  if (!driver.clickItem(field)) return false;
  for (const QChar c : text) QTest::keyClick(driver.app->window(), c.toLatin1());
  QTest::keyClick(driver.app->window(), Qt::Key_Return);
  return true;
}

// As the settings page opens a category on compact windows.
void push(Driver& driver, const QString& location) {
  driver.app->registry().ref<navigation::Router>(QStringLiteral("Router")).push(location);
}

// Bora's process: the commands of the test, answered as the chat test's peer answers.
TEST(PeoplePeer, Run) {
  const QString base = qEnvironmentVariable("RAVOK_PEER_BASE");
  if (base.isEmpty()) GTEST_SKIP() << "run by the two-process test";
  Driver bora(base, QStringLiteral("people-bora"));
  ASSERT_TRUE(bora.ok);
  bora.width(1100);
  test::servePeer(bora, [&bora](test::PeerCommand& command) {
    const QString& name = command.name;
    const QStringList& words = command.words;
    QString& value = command.value;
    if (name == QLatin1String("badge")) {
      // The Friends destination's count, once it reads `words[1]`.
      return waitUntil([&] {
        QQuickItem* destination = bora.item(QStringLiteral("rail-friends"));
        QQuickItem* badge = destination ? test::findItem(destination, QStringLiteral("rail-badge")) : nullptr;
        value = shown(badge) ? badge->property("shownText").toString() : QStringLiteral("0");
        return value == words.value(1);
      });
    }
    if (name == QLatin1String("friends")) {
      return bora.click(QStringLiteral("rail-friends")) && bora.onPage(QStringLiteral("/friends"));
    }
    if (name == QLatin1String("accept")) return bora.click(QStringLiteral("friend-accept-") + words.value(1));
    if (name == QLatin1String("row")) {
      // The row of `words[1]` lists (or not: "row ID gone"), with the dot and title given.
      const QString id = words.value(1);
      return waitUntil([&] {
        const RowFacts facts = rowOf(bora, id);
        value = QStringLiteral("%1 dot %2 picture %3 %4")
                    .arg(facts.listed)
                    .arg(facts.dot)
                    .arg(facts.picture)
                    .arg(facts.title);
        if (words.value(2) == QLatin1String("gone")) return !facts.listed;
        if (!facts.listed) return false;
        if (words.value(2) == QLatin1String("dot") && facts.dot != words.value(3).toInt()) return false;
        if (words.value(2) == QLatin1String("picture") && !facts.picture) return false;
        if (words.size() > 3 && words.value(2) == QLatin1String("title") &&
            facts.title != command.line.section(' ', 3)) {
          return false;
        }
        return true;
      });
    }
    if (name == QLatin1String("filter")) return bora.click(QStringLiteral("friends-filter-") + words.value(1));
    if (name == QLatin1String("faces")) {
      value = QString::number(bora.count(
                  QStringLiteral("face_directory WHERE id = '%1' AND display_name IS NOT NULL").arg(words.value(1)))) +
              " friends " + QString::number(bora.count(QStringLiteral("friends WHERE avatar_hash IS NOT NULL")));
      return true;
    }
    if (name == QLatin1String("groups")) {
      return waitUntil([&] { return bora.count(QStringLiteral("conversations WHERE conv_type = 'group'")) >= 1; });
    }
    // The direct chat with `words[1]` on screen, from the chats list, once its first message has come.
    if (name == QLatin1String("chat")) {
      auto& db = bora.app->registry().ref<storage::AppDatabase>(QStringLiteral("AppDatabase"));
      const QString peer = words.value(1);
      std::optional<QString> id;
      auto read = [peer](storage::Connection& c) {
        return c.selectFirst(
            QStringLiteral("SELECT conversation_id FROM messages WHERE sender_id = '%1' ORDER BY created_at DESC")
                .arg(peer),
            [](const storage::Row& r) { return r.value<QString>(0); });
      };
      const bool came = waitUntil(
          [&] {
            auto query = read;
            id = ravok::test::await(db.run(std::move(query)));
            return id.has_value();
          },
          50000);
      value = came ? *id : QStringLiteral("no-message");
      if (!came || !bora.click(QStringLiteral("rail-chats"))) return false;
      value += " rail";
      if (!bora.click(QStringLiteral("conversation-row-") + *id)) return false;
      value += " row";
      return bora.await(QStringLiteral("chat-view")) != nullptr;
    }
    if (name == QLatin1String("say")) return sayHere(bora, command.rest);
    // A friend request to `words[1]` from the add-friend sheet: it closes as sent, or its line goes back.
    if (name == QLatin1String("ask")) {
      if (!waitUntil([&] {
            bora.click(QStringLiteral("rail-friends"), 1000);
            return shown(bora.item(QStringLiteral("page:/friends")));
          }) ||
          !bora.click(QStringLiteral("friends-add")) ||
          !bora.type(QStringLiteral("add-friend-username"), words.value(1)) ||
          !bora.click(QStringLiteral("add-friend-send"))) {
        return false;
      }
      waitUntil([&] {
        QQuickItem* field = bora.item(QStringLiteral("add-friend-username"));
        value = shown(field) ? field->property("errorText").toString() : QString();
        return !shown(field) || !value.isEmpty();
      });
      return value.isEmpty();
    }
    // The own message `rest` ends as sent (status 1 to 3) or refused (4), as `words[1]` says.
    if (name == QLatin1String("sent") || name == QLatin1String("refused")) {
      const QString text = command.line.section(' ', 1);
      const bool refused = name == QLatin1String("refused");
      return waitUntil(
          [&] {
            const qint64 status = bora.status(QStringLiteral("content = '%1'").arg(text));
            value = QString::number(status);
            return refused ? status == 4 : status >= 1 && status <= 3;
          },
          50000);
    }
    return false;
  });
}

class PeopleE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
    if (!qEnvironmentVariable("RAVOK_PEER_BASE").isEmpty()) GTEST_SKIP() << "the peer runs only its own part";
    ASSERT_TRUE(service.start({QStringLiteral("--control")}));
    base = service.base();
  }
  void TearDown() override {
    peer.stop();
    ayse.reset();
    service.stop();
  }
  bool tell(const QString& command, QString* value = nullptr, int timeoutMs = 30000) {
    const bool ok = peer.tell(command, value, timeoutMs);
    if (!ok) ADD_FAILURE() << "the peer did not " << command.toStdString() << ": " << peer.unread().toStdString();
    return ok;
  }
  // Answers the open file chooser with `path`; false when none opened.
  bool choose(const QString& path) {
    const bool answered = test::answerFileChooser(path);
    if (!answered) ADD_FAILURE() << "no file chooser with a file name field opened";
    return answered;
  }
  QString text(const QString& name, const char* property = "text") {
    QQuickItem* item = ayse->item(name);
    return item ? item->property(property).toString() : QString();
  }

  ravok::test::TempDir ayseData;
  ravok::test::TempDir boraData;
  ravok::test::TempDir media;
  test::DevServiceProcess service;
  test::PeerProcess peer;
  QString base;
  std::unique_ptr<Driver> ayse;
};

TEST_F(PeopleE2eTest, TwoAppsBecomeFriendsPartWaysReportAndBlock) {
  ASSERT_TRUE(peer.start(QStringLiteral("PeoplePeer.Run"), base, boraData.path()));
  QString boraId;
  ASSERT_TRUE(peer.signUp(service, QStringLiteral("bora@example.com"), QStringLiteral("bora"),
                          QStringLiteral("bora-password-1"), &boraId));
  ASSERT_FALSE(boraId.isEmpty());

  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
    qputenv(name, QDir(ayseData.path()).filePath(QString::fromLatin1(name)).toUtf8());
  ayse = std::make_unique<Driver>(base, QStringLiteral("people-ayse"));
  ASSERT_TRUE(ayse->ok);
  ayse->width(1100);
  ASSERT_TRUE(ayse->signUp(QStringLiteral("ayse@example.com"), QStringLiteral("ayse"),
                           QStringLiteral("ayse-password-1"),
                           [&](const QString& email) { return service.mailedCode(email); }));
  const QString ayseId = ayse->userId();

  // From the add-friend sheet: an unknown name keeps the sheet with its line, then Bora.
  // The shell takes the click once the closing page has let go of the pointer.
  ASSERT_TRUE(waitUntil([&] {
    ayse->click(QStringLiteral("rail-friends"));
    return shown(ayse->item(QStringLiteral("page:/friends")));
  }));
  ASSERT_NE(ayse->await(QStringLiteral("friends-empty")), nullptr);
  ayse->picture(QStringLiteral("1-empty"));
  ASSERT_TRUE(ayse->click(QStringLiteral("friends-add")));
  ASSERT_TRUE(ayse->type(QStringLiteral("add-friend-username"), QStringLiteral("nobody_here")));
  ASSERT_TRUE(ayse->click(QStringLiteral("add-friend-send")));
  EXPECT_TRUE(waitUntil([&] { return text("add-friend-username", "errorText") == "No one by that name."; }));
  ayse->picture(QStringLiteral("2-unknown-name"));
  ASSERT_TRUE(ayse->type(QStringLiteral("add-friend-username"), QStringLiteral("bora")));
  ASSERT_TRUE(ayse->click(QStringLiteral("add-friend-send")));
  EXPECT_TRUE(waitUntil([&] { return !shown(ayse->item(QStringLiteral("add-friend-username"))); }));
  ASSERT_NE(ayse->await(QStringLiteral("friend-request-out-") + boraId), nullptr);

  // Bora's badge counts the request; he accepts it, and each lists the other.
  ASSERT_TRUE(tell(QStringLiteral("badge 1")));
  ASSERT_TRUE(tell(QStringLiteral("friends")));
  tell(QStringLiteral("shot 3-request"));
  ASSERT_TRUE(tell(QStringLiteral("accept ") + ayseId));
  ASSERT_TRUE(tell(QStringLiteral("badge 0")));
  ASSERT_TRUE(waitUntil([&] { return rowOf(*ayse, boraId).listed; }, 15000));

  // The dot follows the other's window: online while it shows, away once hidden.
  EXPECT_TRUE(tell(QStringLiteral("row %1 dot 1").arg(ayseId)));
  EXPECT_TRUE(waitUntil([&] { return rowOf(*ayse, boraId).dot == 1; }, 15000));
  ayse->app->window()->hide();
  EXPECT_TRUE(tell(QStringLiteral("row %1 dot 2").arg(ayseId)));
  ayse->app->window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(ayse->app->window()));
  EXPECT_TRUE(tell(QStringLiteral("row %1 dot 1").arg(ayseId)));
  EXPECT_TRUE(tell(QStringLiteral("filter online")));
  EXPECT_TRUE(tell(QStringLiteral("row %1 dot 1").arg(ayseId))) << "listed under Online";
  tell(QStringLiteral("shot 4-friends-online"));
  ayse->picture(QStringLiteral("4-friends"));

  // A photo through the cropper, a name and a bio; Bora's row follows them while it shows, with no
  // pull of his.
  QImage image(1600, 1200, QImage::Format_RGB32);
  image.fill(QColor(40, 120, 200));
  const QString photo = QDir(media.path()).filePath(QStringLiteral("portrait.jpg"));
  ASSERT_TRUE(image.save(photo, "JPEG", 90));
  push(*ayse, QStringLiteral("/settings/profile"));
  ASSERT_TRUE(ayse->click(QStringLiteral("avatar_set_button")));
  ASSERT_TRUE(choose(photo));
  ASSERT_NE(ayse->await(QStringLiteral("avatar-crop-viewport")), nullptr);
  ayse->picture(QStringLiteral("5-cropper"));
  ASSERT_TRUE(ayse->click(QStringLiteral("avatar_crop_use")));
  EXPECT_TRUE(waitUntil([&] { return text("avatar_set_button") == "Replace photo"; }, 15000));
  ASSERT_TRUE(ayse->type(QStringLiteral("display_name_field"), QStringLiteral("Ayse Kaya")));
  ASSERT_TRUE(ayse->type(QStringLiteral("bio_field"), QStringLiteral("Hello from Ayse")));
  EXPECT_EQ(text("display_name_counter"), "9/32");
  ayse->picture(QStringLiteral("6-profile"));
  ASSERT_TRUE(ayse->click(QStringLiteral("profile_save")));
  EXPECT_TRUE(waitUntil([&] { return !shown(ayse->item(QStringLiteral("profile_save"))); }, 15000))
      << "a save closes the page";
  EXPECT_TRUE(tell(QStringLiteral("row %1 title Ayse Kaya").arg(ayseId)));
  EXPECT_TRUE(tell(QStringLiteral("row %1 picture").arg(ayseId), nullptr, 20000));
  tell(QStringLiteral("shot 7-new-face"));

  // A group with Bora and a third person looked up in the picker.
  devservice::test::SyncCore cem{QUrl(base)};
  ravok::test::await(cem.auth->registerAccount(QStringLiteral("cem@example.com"), QStringLiteral("cem-password-1"),
                                               QStringLiteral("cem")));
  cem.verify(QStringLiteral("cem@example.com"), service.mailedCode(QStringLiteral("cem@example.com")));
  ASSERT_TRUE(ayse->click(QStringLiteral("rail-chats")));
  ASSERT_TRUE(ayse->click(QStringLiteral("new-conversation")));
  ASSERT_TRUE(ayse->click(QStringLiteral("new-group")));
  ASSERT_TRUE(ayse->click(QStringLiteral("picker-friend-") + boraId));
  ASSERT_TRUE(ayse->type(QStringLiteral("friends-picker-search"), QStringLiteral("cem")));
  ASSERT_TRUE(ayse->click(QStringLiteral("picker-add-by-username")));
  ASSERT_NE(ayse->await(QStringLiteral("picker-resolved-") + cem.userId()), nullptr);
  ASSERT_TRUE(ayse->type(QStringLiteral("create-group-name"), QStringLiteral("Trio")));
  ayse->picture(QStringLiteral("8-new-group"));
  ASSERT_TRUE(ayse->click(QStringLiteral("create-group-submit")));
  ASSERT_NE(ayse->await(QStringLiteral("chat-view"), 20000), nullptr);
  EXPECT_TRUE(tell(QStringLiteral("groups")));

  // Appearing offline shows her offline to Bora, off his Online list.
  push(*ayse, QStringLiteral("/settings/profile"));
  // The switch sits below the fold of a 720-pixel window: the keyboard reaches it.
  QQuickItem* offline = ayse->await(QStringLiteral("appear_offline_switch"));
  ASSERT_NE(offline, nullptr);
  offline->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(ayse->app->window(), Qt::Key_Space);
  EXPECT_TRUE(waitUntil([&] { return offline->property("checked").toBool(); }));
  EXPECT_TRUE(tell(QStringLiteral("row %1 gone").arg(ayseId))) << "not under Online";
  EXPECT_TRUE(tell(QStringLiteral("filter all")));
  EXPECT_TRUE(tell(QStringLiteral("row %1 dot 3").arg(ayseId)));
  tell(QStringLiteral("shot 9-appears-offline"));

  // She unfriends him from his row's menu.
  ASSERT_TRUE(ayse->click(QStringLiteral("profile-back")));
  ASSERT_TRUE(waitUntil([&] { return !shown(ayse->item(QStringLiteral("appear_offline_switch"))); }));
  // The shell takes the click once the closing page has let go of the pointer.
  ASSERT_TRUE(waitUntil([&] {
    ayse->click(QStringLiteral("rail-friends"));
    return shown(ayse->item(QStringLiteral("page:/friends")));
  }));
  QQuickItem* row = ayse->await(QStringLiteral("friend-row-") + boraId);
  ASSERT_NE(row, nullptr);
  const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
  QTest::mouseClick(ayse->app->window(), Qt::RightButton, {}, centre.toPoint());
  ASSERT_TRUE(ayse->click(QStringLiteral("friend-unfriend")));
  ayse->picture(QStringLiteral("10-unfriend"));
  ASSERT_TRUE(ayse->click(QStringLiteral("confirm-dialog-confirm")));
  EXPECT_TRUE(waitUntil([&] { return !rowOf(*ayse, boraId).listed; }, 15000));
  EXPECT_TRUE(tell(QStringLiteral("row %1 gone").arg(ayseId)));
  ayse->picture(QStringLiteral("11-parted"));

  // Friends again; they share a server and a friend: Cem, who runs "Atlas".
  ASSERT_EQ(service.control(QStringLiteral("befriend ayse@example.com bora@example.com")), "-");
  ASSERT_EQ(service.control(QStringLiteral("befriend cem@example.com ayse@example.com")), "-");
  ASSERT_EQ(service.control(QStringLiteral("befriend cem@example.com bora@example.com")), "-");
  const network::ServerSummary atlas = ravok::test::await(cem.servers->createServer(QStringLiteral("Atlas")));
  ASSERT_EQ(service.control(QStringLiteral("seat-user %1 ayse@example.com").arg(atlas.id)), "-");
  ASSERT_EQ(service.control(QStringLiteral("seat-user %1 bora@example.com").arg(atlas.id)), "-");

  // A direct chat: her hello, then three lines of his.
  ASSERT_TRUE(ayse->click(QStringLiteral("rail-chats")));
  ASSERT_TRUE(ayse->click(QStringLiteral("new-conversation")));
  ASSERT_TRUE(ayse->click(QStringLiteral("new-chat")));
  ASSERT_TRUE(ayse->type(QStringLiteral("start-chat-field"), QStringLiteral("bora")));
  ASSERT_TRUE(ayse->click(QStringLiteral("start-chat-submit")));
  ASSERT_NE(ayse->await(QStringLiteral("chat-view"), 20000), nullptr);
  // The chat with him from the list, once the start-chat sheet has let go of the keyboard.
  ASSERT_TRUE(waitUntil([&] { return !shown(ayse->item(QStringLiteral("start-chat-field"))); }));
  const QString direct =
      QStringLiteral("conversations WHERE conv_type = 'direct' AND participant_id = '%1'").arg(boraId);
  ASSERT_TRUE(waitUntil([&] { return ayse->count(direct) == 1; }));
  auto& ayseDb = ayse->app->registry().ref<storage::AppDatabase>(QStringLiteral("AppDatabase"));
  auto readDirect = [boraId](storage::Connection& c) {
    return c.selectFirst(
        QStringLiteral("SELECT id FROM conversations WHERE conv_type = 'direct' AND participant_id = '%1'").arg(boraId),
        [](const storage::Row& r) { return r.value<QString>(0); });
  };
  const std::optional<QString> directId = ravok::test::await(ayseDb.run(std::move(readDirect)));
  ASSERT_TRUE(directId);
  ASSERT_TRUE(ayse->click(QStringLiteral("conversation-row-") + *directId));
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* view = test::findPrefixed(ayse->app->window()->contentItem(), QStringLiteral("chat-view"));
    QObject* model = view ? view->property("viewModel").value<QObject*>() : nullptr;
    return model && model->property("conversationId").toString() == *directId;
  }));
  ASSERT_TRUE(sayHere(*ayse, QStringLiteral("Hello Bora")));
  ASSERT_TRUE(waitUntil([&] { return ayse->status(QStringLiteral("content = 'Hello Bora'")) >= 1; }, 20000))
      << "status " << ayse->status(QStringLiteral("content = 'Hello Bora'"));
  ASSERT_TRUE(tell(QStringLiteral("chat ") + ayseId, nullptr, 60000));
  for (const char* line : {"hi", "where were you", "answer me now"}) {
    ASSERT_TRUE(tell(QStringLiteral("say ") + QLatin1String(line)));
    ASSERT_TRUE(tell(QStringLiteral("sent ") + QLatin1String(line), nullptr, 60000));
  }
  ASSERT_TRUE(waitUntil([&] { return bubbleOf(ayse->app->window()->contentItem(), "answer me now"); }, 20000));

  // His profile from the header: a dialog with his names, card, their server and their friend.
  ASSERT_TRUE(ayse->click(QStringLiteral("pane-header-title-door")));
  ASSERT_NE(ayse->await(QStringLiteral("user-profile-dialog")), nullptr);
  EXPECT_TRUE(waitUntil([&] { return text("user-profile-name") == "bora"; }, 20000))
      << text("user-profile-name").toStdString();
  EXPECT_FALSE(shown(ayse->item(QStringLiteral("user-profile-handle")))) << "the handle is the name";
  EXPECT_NE(ayse->await(QStringLiteral("user-card-friend")), nullptr) << "friends: the friend control";
  ASSERT_NE(ayse->await(QStringLiteral("user-profile-card")), nullptr);
  EXPECT_TRUE(text("user-profile-member-since").startsWith("Member since "));
  ASSERT_NE(ayse->await(QStringLiteral("mutual-server-") + atlas.id), nullptr);
  ayse->picture(QStringLiteral("12-profile-dialog"));
  ASSERT_TRUE(ayse->click(QStringLiteral("mutuals-tab-friends")));
  ASSERT_TRUE(ayse->click(QStringLiteral("mutual-friend-") + cem.userId()));
  EXPECT_TRUE(waitUntil([&] { return text("user-profile-name") == "cem"; }, 20000)) << "swapped in place";
  EXPECT_FALSE(ayse->item(QStringLiteral("user-profile-message")) == nullptr);
  ayse->picture(QStringLiteral("13-profile-in-place"));
  ASSERT_TRUE(ayse->click(QStringLiteral("user-profile-close")));
  EXPECT_TRUE(waitUntil([&] { return !shown(ayse->item(QStringLiteral("user-profile-dialog"))); }));

  // A report of his last message with its evidence, and "Also block".
  QQuickItem* bubble = bubbleOf(ayse->app->window()->contentItem(), "answer me now");
  ASSERT_NE(bubble, nullptr);
  const QPointF spot = bubble->mapToScene(QPointF(bubble->width() / 2, bubble->height() / 2));
  QTest::mouseClick(ayse->app->window(), Qt::RightButton, {}, spot.toPoint());
  ASSERT_TRUE(ayse->click(QStringLiteral("message-menu-report")));
  QQuickItem* preview = ayse->await(QStringLiteral("report-evidence-preview"));
  ASSERT_NE(preview, nullptr);
  auto* promised = preview->property("model").value<QAbstractItemModel*>();
  ASSERT_NE(promised, nullptr);
  QStringList promisedTexts;
  for (int row = 0; row < promised->rowCount(); ++row)
    promisedTexts << promised->data(promised->index(row, 0), promised->roleNames().key("text")).toString();
  EXPECT_EQ(promisedTexts, (QStringList{"Hello Bora", "hi", "where were you", "answer me now"}));
  ASSERT_TRUE(ayse->click(QStringLiteral("report-reason-harassment")));
  ASSERT_TRUE(press(*ayse, QStringLiteral("report-also-block")));
  ayse->picture(QStringLiteral("14-report-sheet"));
  ASSERT_TRUE(press(*ayse, QStringLiteral("report-send")));
  EXPECT_TRUE(waitUntil([&] { return !shown(ayse->item(QStringLiteral("report-evidence-preview"))); }, 15000));
  const QString held = service.control(QStringLiteral("reports ayse@example.com"));
  const QJsonArray reports = QJsonDocument::fromJson(QByteArray::fromBase64(held.toLatin1())).array();
  ASSERT_EQ(reports.size(), 1) << held.toStdString();
  const QJsonObject body = reports.at(0).toObject();
  EXPECT_EQ(body.value("kind"), "message");
  EXPECT_EQ(body.value("reason"), "harassment");
  EXPECT_EQ(body.value("message").toObject().value("place"), "direct");
  EXPECT_EQ(body.value("message").toObject().value("sender_id"), boraId);
  QStringList sentTexts;
  QStringList senders;
  for (const QJsonValue& item : body.value("evidence").toArray()) {
    sentTexts << item.toObject().value("text").toString();
    senders << item.toObject().value("sender_id").toString();
    EXPECT_TRUE(item.toObject().value("sent_at").toString().endsWith('Z'));
  }
  EXPECT_EQ(sentTexts, promisedTexts) << "what the preview showed, in its order";
  EXPECT_EQ(senders, (QStringList{ayseId, boraId, boraId, boraId}));

  // Blocked: the banner in the composer's place. He is not told: his message goes out as sent and
  // his friend request as asked, and neither reaches her.
  ASSERT_NE(ayse->await(QStringLiteral("chat-blocked-banner")), nullptr);
  EXPECT_TRUE(waitUntil([&] { return !shown(ayse->item(QStringLiteral("chat-composer"))); }));
  EXPECT_EQ(text("chat-blocked-line"), "You blocked @bora.");
  ayse->picture(QStringLiteral("15-blocked"));
  ASSERT_TRUE(tell(QStringLiteral("say are you there")));
  QString status;
  EXPECT_TRUE(tell(QStringLiteral("sent are you there"), &status, 60000)) << status.toStdString();
  QString line;
  EXPECT_TRUE(tell(QStringLiteral("ask ayse"), &line)) << line.toStdString();
  tell(QStringLiteral("shot 15-blocked-unaware"));
  EXPECT_EQ(ayse->count(QStringLiteral("messages WHERE content = 'are you there'")), 0);
  EXPECT_EQ(ayse->count(QStringLiteral("friend_requests WHERE user_id = '%1'").arg(boraId)), 0);

  // Unblocked from the banner; blocked again from the header's menu; unblocked from the page.
  ASSERT_TRUE(ayse->click(QStringLiteral("chat-blocked-unblock")));
  EXPECT_TRUE(waitUntil([&] { return shown(ayse->item(QStringLiteral("chat-composer"))); }));
  QQuickItem* header = ayse->await(QStringLiteral("pane-header-title-door"));
  ASSERT_NE(header, nullptr);
  const QPointF title = header->mapToScene(QPointF(header->width() / 2, header->height() / 2));
  QTest::mouseClick(ayse->app->window(), Qt::RightButton, {}, title.toPoint());
  ASSERT_TRUE(ayse->click(QStringLiteral("row-block")));
  ASSERT_TRUE(ayse->click(QStringLiteral("block-confirm")));
  ASSERT_NE(ayse->await(QStringLiteral("chat-blocked-banner")), nullptr);
  push(*ayse, QStringLiteral("/settings/blocked"));
  ASSERT_NE(ayse->await(QStringLiteral("blocked-user-") + boraId), nullptr);
  ayse->picture(QStringLiteral("16-blocked-users"));
  ASSERT_TRUE(ayse->click(QStringLiteral("blocked-user-unblock-") + boraId));
  ASSERT_NE(ayse->await(QStringLiteral("blocked-users-empty")), nullptr);
  ASSERT_TRUE(ayse->click(QStringLiteral("blocked-users-back")));
  EXPECT_TRUE(waitUntil([&] { return shown(ayse->item(QStringLiteral("chat-composer"))); }));
  ayse->picture(QStringLiteral("17-unblocked"));
}

}  // namespace
}  // namespace ravok::app
