// Servers between two app processes, each with a data folder of its own, against the loopback
// service in a third; each window is driven by mouse and keys (controls found by objectName). This
// process runs Ayşe's app; Bora's is this program again in peer mode ("ServersPeer.Run"), driven
// over its standard input by one-line commands. Ayşe creates "Atlas" from the rail; Bora joins it
// with its code (printed by a service control) typed in lower case with a blank for the dash, then
// taps the invite link Ayşe sent in their direct chat and lands in Atlas without a second join (a
// link handed in from outside does the same for Ayşe's own server); a post that mentions Bora puts
// a count on his Atlas tile; a second server he joined, taken down by a control, leaves both
// rails. The channels' flow (with a secret channel that Cem, a third person on a sync core, reads
// too) and the people's flow (roles, cards, kicks, bans and a hand-over, with Cem again) follow
// below, and who is in a voice channel (nine guests seated by a control: eight rows, everyone in
// the last row's menu, a card from it). Pictures of both windows at each step, in both themes and
// languages, go to build/<preset>/view-shots ("e2e-servers-...").

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include "app/desktop_app.h"
#include "app_driver.h"
#include "core/network/api_exception.h"
#include "core/network/server_api.h"
#include "core/settings/language.h"
#include "core/settings/simple_settings.h"
#include "core/storage/app_database.h"
#include "core/storage/message_queries.h"
#include "shared/design/widgets/toast_queue.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"
#include "sync_core.h"
#include "window_test_helpers.h"

namespace ravok::app {
namespace {

using ravok::test::waitUntil;
using test::Driver;
using test::shown;
using test::ToastCounter;

// The first column of the first row of `sql` in the app's store, as text; empty without one.
QString readOne(Driver& d, const QString& sql) {
  auto& database = d.app->registry().ref<storage::AppDatabase>(QStringLiteral("AppDatabase"));
  auto query = [sql](storage::Connection& c) {
    return c.selectFirst(sql, [](const storage::Row& r) { return r.value<QString>(0); });
  };
  return ravok::test::await(database.run(std::move(query))).value_or(QString());
}

QQuickItem* tile(Driver& d, const QString& serverId) { return d.item(QStringLiteral("rail-server-") + serverId); }

// "count N", "dot", "none", or "missing" when the rail has no tile for the server.
QString badgeOf(Driver& d, const QString& serverId) {
  QQuickItem* t = tile(d, serverId);
  if (!shown(t)) return QStringLiteral("missing");
  const QString badge = t->property("badge").toString();
  return badge == QLatin1String("count") ? QStringLiteral("count %1").arg(t->property("mentions").toInt()) : badge;
}

// The rail's join-or-create tile, then the entry keyed `key` of its menu.
bool railEntry(Driver& d, const char* key) {
  return d.click(QStringLiteral("rail-server-join")) && d.click(QString::fromLatin1(key));
}

// Creates a server from the rail; its id once it shows on the rail, or empty.
QString createFromRail(Driver& d, const QString& name) {
  QString stoppedAt;
  const QString id = d.createServer(name, &stoppedAt);
  EXPECT_FALSE(id.isEmpty()) << "creating " << name.toStdString() << " stopped at " << stoppedAt.toStdString();
  return id;
}

// The join dialog from the rail, the code typed into it and looked up; the preview shows.
bool lookUpFromRail(Driver& d, const QString& typed) {
  if (!railEntry(d, "server-join") || !d.type(QStringLiteral("join-server-code"), typed)) return false;
  QTest::keyClick(d.app->window(), Qt::Key_Return);
  return d.await(QStringLiteral("join-server-join"), 15000) != nullptr;
}

// Whether the server's tile is the chosen one, on the servers branch.
bool inServer(Driver& d, const QString& serverId) {
  return waitUntil([&] {
    QQuickItem* t = tile(d, serverId);
    return shown(t) && t->property("selected").toBool() && shown(d.item(QStringLiteral("page:/servers")));
  });
}

// The window in the light and dark theme, in English and Turkish ("<name>-<theme>-<language>");
// it ends light and in English. The rail tells when the language took.
void looks(Driver& d, const QString& name) {
  auto& theme = d.app->registry().ref<settings::ThemeModeService>(QStringLiteral("ThemeModeService"));
  auto& language = d.app->registry().ref<settings::LanguageChoiceService>(QStringLiteral("LanguageChoiceService"));
  const auto railSays = [&](const char* label) {
    return waitUntil([&] {
      QQuickItem* rail = d.item(QStringLiteral("rail-servers"));
      return rail && rail->property("label").toString() == QString::fromUtf8(label);
    });
  };
  d.picture(name + QStringLiteral("-light-en"));
  ravok::test::await(theme.setMode(settings::ThemeMode::dark));
  d.picture(name + QStringLiteral("-dark-en"));
  ravok::test::await(language.setChoice(settings::LanguageChoice::tr));
  EXPECT_TRUE(railSays("Sunucular (Ctrl+3)"));
  d.picture(name + QStringLiteral("-dark-tr"));
  ravok::test::await(theme.setMode(settings::ThemeMode::light));
  d.picture(name + QStringLiteral("-light-tr"));
  ravok::test::await(language.setChoice(settings::LanguageChoice::en));
  EXPECT_TRUE(railSays("Servers (Ctrl+3)"));
}

// A text of a message in the chat on screen that holds `part`.
QQuickItem* messageText(QQuickItem* item, const QString& part) {
  if (!item) return nullptr;
  if (item->objectName() == QLatin1String("link-text") && item->isVisible() &&
      item->property("text").toString().contains(part)) {
    return item;
  }
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = messageText(child, part)) return found;
  return nullptr;
}

// The window at `w`×`h`, once its content has taken the size (the window system answers a resize
// in its own time, and the layout follows the content's size).
void resize(Driver& d, int w, int h) {
  QQuickWindow* window = d.app->window();
  window->resize(w, h);
  EXPECT_TRUE(waitUntil([&] {
    return qFuzzyCompare(window->contentItem()->width(), qreal(w)) &&
           qFuzzyCompare(window->contentItem()->height(), qreal(h));
  })) << "the window did not take "
      << w << "x" << h;
  QCoreApplication::processEvents();
}

// A secondary click in the middle of `target`.
bool rightClick(Driver& d, QQuickItem* target) {
  if (!target) return false;
  const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
  QTest::mouseClick(d.app->window(), Qt::RightButton, {}, centre.toPoint());
  QCoreApplication::processEvents();
  return true;
}

// The entry keyed `key` of the chosen server's menu (a tap on the channel column's title).
bool serverMenu(Driver& d, const char* key) {
  QQuickItem* header = d.await(QStringLiteral("server-workspace-menu"));
  return header && d.clickItem(test::findItem(header, QStringLiteral("pane-header-title-text"))) &&
         d.click(QString::fromLatin1(key));
}

// The open secret channel's info, from a tap on its header's title.
bool secretInfo(Driver& d) {
  QQuickItem* header = d.await(QStringLiteral("server-workspace-channel-header"));
  return header && d.clickItem(test::findItem(header, QStringLiteral("pane-header-title-door"))) &&
         d.await(QStringLiteral("secret-channel-info-dialog"), 20000) != nullptr;
}

// A name typed into the open name form and saved; true once the form has closed.
bool nameForm(Driver& d, const QString& name) {
  if (!d.type(QStringLiteral("name-form-field"), name) || !d.click(QStringLiteral("name-form-save"))) return false;
  return waitUntil([&] { return !shown(d.item(QStringLiteral("name-form-field"))); });
}

// The id of the server's channel named `name` once the app's store lists it; empty without one.
QString channelNamed(Driver& d, const QString& serverId, const QString& name) {
  QString id;
  waitUntil([&] {
    id = readOne(
        d, QStringLiteral("SELECT id FROM server_channels WHERE server_id = '%1' AND name = '%2'").arg(serverId, name));
    return !id.isEmpty();
  });
  return id;
}

// Whether the item and all that hold it stand at full opacity and scale: no popup around it is
// still coming in, so a click lands where the item shows.
bool settled(QQuickItem* item) {
  for (QQuickItem* i = item; i; i = i->parentItem()) {
    if (!qFuzzyCompare(i->opacity(), 1.0) || !qFuzzyCompare(i->scale(), 1.0)) return false;
  }
  return item != nullptr;
}

// The item keyed `name` once it has settled, or null.
QQuickItem* awaitSettled(Driver& d, const QString& name) {
  QQuickItem* found = nullptr;
  waitUntil([&] {
    found = d.item(name);
    return settled(found);
  });
  return settled(found) ? found : nullptr;
}

// The keys of the open row menu's entries, for a failure's message.
QString menuKeys(Driver& d) {
  QQuickItem* menu = d.item(QStringLiteral("row-actions-menu"));
  if (!shown(menu)) return QStringLiteral("no menu");
  QStringList keys;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (!item->objectName().isEmpty() && item->isVisible()) keys << item->objectName();
    for (QQuickItem* child : item->childItems()) walk(child);
  };
  walk(menu);
  return keys.join(QLatin1Char(','));
}

QString sceneBox(QQuickItem* item) {
  if (!item) return QStringLiteral("none");
  const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The entry keyed `key` of a channel row's menu (a secondary click on the row, once it stands still).
bool rowMenu(Driver& d, const QString& channelId, const char* key) {
  QQuickItem* row = d.awaitStill(channelId);
  const QString before = sceneBox(row);
  if (!rightClick(d, row)) return false;
  if (d.click(QString::fromLatin1(key))) return true;
  ADD_FAILURE() << "the menu of " << channelId.toStdString() << " lacks " << key << ": " << menuKeys(d).toStdString()
                << "; the row was at " << before.toStdString() << ", now " << sceneBox(d.item(channelId)).toStdString();
  return false;
}

// Whether the channel list draws the row keyed `channelId` with `title`: the list is rebuilt
// whole on every change, so a row found before its rebuild is not the one a click reaches.
bool rowTitled(Driver& d, const QString& channelId, const QString& title) {
  return waitUntil([&] {
    QQuickItem* row = d.item(channelId);
    return shown(row) && row->property("title").toString() == title;
  });
}

// The channel list's rows as titles, in order ("Lobby" for a voice channel; sections left out).
QString channelTitles(Driver& d) {
  QQuickItem* rows = d.item(QStringLiteral("channel-list-rows"));
  auto* model = rows ? rows->property("model").value<QAbstractItemModel*>() : nullptr;
  if (!model) return {};
  const int type = model->roleNames().key("type", -1);
  const int title = model->roleNames().key("title", -1);
  QStringList out;
  for (int i = 0; i < model->rowCount(); ++i) {
    const QModelIndex at = model->index(i, 0);
    if (model->data(at, type).toString() != QLatin1String("section")) out << model->data(at, title).toString();
  }
  return out.join(QLatin1Char(','));
}

// A click with `modifiers` held in the middle of `target`.
bool clickWith(Driver& d, QQuickItem* target, Qt::KeyboardModifiers modifiers) {
  if (!target) return false;
  const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
  QTest::mouseClick(d.app->window(), Qt::LeftButton, modifiers, centre.toPoint());
  QCoreApplication::processEvents();
  return true;
}

// Scrolls the list or form that holds `item` so that it is on screen, as the wheel would.
QQuickItem* inView(QQuickItem* item) {
  for (QQuickItem* at = item ? item->parentItem() : nullptr; at; at = at->parentItem()) {
    if (!at->inherits("QQuickFlickable")) continue;
    auto* content = at->property("contentItem").value<QQuickItem*>();
    const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
    const qreal most = std::max(0.0, at->property("contentHeight").toReal() - at->height());
    at->setProperty("contentY", std::clamp(y - at->height() / 3, 0.0, most));
    QCoreApplication::processEvents();
    break;
  }
  return item;
}

// The card of the member whose row is keyed `userId`, from a tap on the row; the row is tapped
// again while no card shows (a roster read again meanwhile draws its rows anew).
bool openCard(Driver& d, const QString& userId) {
  return waitUntil(
      [&] {
        if (test::shown(d.item(QStringLiteral("user-card-top")))) return true;
        d.clickItem(d.item(userId));
        return false;
      },
      20000);
}

// The members page of a server from its rail tile's menu.
bool membersPageOf(Driver& d, const QString& serverId) {
  return rightClick(d, tile(d, serverId)) && d.click(QStringLiteral("server-action-members")) &&
         d.await(QStringLiteral("server-members-page")) != nullptr;
}

// The servers Cem's core is in, by id.
QStringList serversOf(devservice::test::SyncCore& core) {
  QStringList out;
  for (const network::ServerSummary& s : ravok::test::await(core.servers->listServers())) out << s.id;
  return out;
}

// Cem's redeem of `code`: "joined", or the refusal's code.
QString redeem(devservice::test::SyncCore& core, const QString& code) {
  try {
    ravok::test::await(core.invites->redeem(code));
    return QStringLiteral("joined");
  } catch (const network::ApiException& e) {
    return e.code().value_or(QStringLiteral("failed"));
  }
}

// --- the channel flow's helpers ---

// A message row of the channel on screen whose text holds `part`.
QQuickItem* channelRow(QQuickItem* item, const QString& part) {
  if (!item || !item->isVisible()) return nullptr;
  if (item->objectName().startsWith(QLatin1String("channel-row-")) && item->property("text").toString().contains(part))
    return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = channelRow(child, part)) return found;
  return nullptr;
}
QQuickItem* channelRow(Driver& d, const QString& part) { return channelRow(d.app->window()->contentItem(), part); }

// Keys typed into the window one by one (ASCII only).
void keys(Driver& d, const QString& text) {
  for (const QChar c : text) QTest::keyClick(d.app->window(), c.toLatin1());
  QCoreApplication::processEvents();
}

// A reaction from the hover strip of the row holding `part`; true once its chip shows there.
bool reactFromStrip(Driver& d, const QString& part, const QString& emoji) {
  QQuickItem* row = channelRow(d, part);
  if (!row) return false;
  const QPointF over = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
  QTest::mouseMove(d.app->window(), over.toPoint());
  QTest::qWait(500);  // the strip fades in and takes its width
  if (!d.click(QStringLiteral("message-menu-react")) || !d.click(QStringLiteral("quick-reaction-") + emoji)) {
    return false;
  }
  return waitUntil([&] {
    QQuickItem* now = channelRow(d, part);
    return now && test::findItem(now, QStringLiteral("reaction-") + emoji) != nullptr;
  });
}

// An 800×600 checked picture saved as a JPEG at `path`.
bool savePicture(const QString& path) {
  QImage picture(800, 600, QImage::Format_RGB32);
  picture.fill(QColor(0x2E, 0x86, 0xAB));
  for (int y = 0; y < 600; y += 40) {
    for (int x = (y / 40 % 2) * 40; x < 800; x += 80) picture.setPixelColor(x, y, QColor(0xF6, 0xC8, 0x5F));
  }
  return picture.save(path, "JPG");
}

// The channel's composer field takes the typing (a secret channel's with its view's key).
bool intoComposer(Driver& d, const QString& viewKey = QStringLiteral("channel-view")) {
  QQuickItem* view = d.await(viewKey, 20000);
  QQuickItem* field = view ? test::findItem(view, QStringLiteral("composer-field")) : nullptr;
  return d.clickItem(field);
}

// The composer's hint as it shows now.
QString composerHint(Driver& d) {
  QQuickItem* view = d.item(QStringLiteral("channel-view"));
  QQuickItem* hint = view ? test::findItem(view, QStringLiteral("composer-placeholder")) : nullptr;
  QQuickItem* field = view ? test::findItem(view, QStringLiteral("composer-field"), false) : nullptr;
  if (!hint || !field) return {};
  return hint->property("text").toString() + (field->isEnabled() ? QString() : QStringLiteral(" (closed)"));
}

// Bora's commands of the channel flow; none for a command of another flow.
std::optional<bool> channelCommand(Driver& bora, test::PeerCommand& command) {
  const QString& name = command.name;
  // "mention <prefix> <text…>": "@" and the prefix typed, the first candidate taken with Enter,
  // then the text, sent with Enter.
  if (name == QLatin1String("mention")) {
    if (!intoComposer(bora)) return false;
    keys(bora, QStringLiteral("@") + command.words.value(1));
    if (!bora.await(QStringLiteral("mention-picker"))) return false;
    bora.picture(QStringLiteral("channels-1-picker"));
    QTest::keyClick(bora.app->window(), Qt::Key_Return);
    keys(bora, QStringLiteral(" ") + command.rest.section(QLatin1Char(' '), 1));
    QTest::keyClick(bora.app->window(), Qt::Key_Return);
    return waitUntil([&] { return channelRow(bora, command.rest.section(QLatin1Char(' '), 1)) != nullptr; });
  }
  // "focus": the window takes the focus (what is read is seen only in a focused window).
  if (name == QLatin1String("focus")) {
    bora.app->window()->requestActivate();
    return waitUntil([&] { return bora.app->window()->isActive(); });
  }
  // "sees <part>": a row holding it shows.
  if (name == QLatin1String("sees")) {
    return waitUntil([&] { return channelRow(bora, command.rest) != nullptr; }, 20000);
  }
  // "chip <emoji> <part>": the row holding the part shows the emoji's chip.
  if (name == QLatin1String("chip")) {
    const QString part = command.rest.section(QLatin1Char(' '), 1);
    return waitUntil(
        [&] {
          QQuickItem* row = channelRow(bora, part);
          return row && test::findItem(row, QStringLiteral("reaction-") + command.words.value(1)) != nullptr;
        },
        20000);
  }
  // "write <text>": the text typed into the open secret channel's composer, sent with Enter; its
  // row shows.
  if (name == QLatin1String("write")) {
    if (!intoComposer(bora, QStringLiteral("secret-channel-view"))) return false;
    keys(bora, command.rest);
    QTest::keyClick(bora.app->window(), Qt::Key_Return);
    return waitUntil([&] { return channelRow(bora, command.rest) != nullptr; }, 20000);
  }
  // "file <part>": the row holding the part carries a picture or a file.
  if (name == QLatin1String("file")) {
    return waitUntil(
        [&] {
          QQuickItem* row = channelRow(bora, command.rest);
          return row && (test::findItem(row, QStringLiteral("attachment-photo")) ||
                         test::findItem(row, QStringLiteral("attachment-file-tile")));
        },
        20000);
  }
  // "edited <part>": the row holding the part says it was edited.
  if (name == QLatin1String("edited")) {
    return waitUntil(
        [&] {
          QQuickItem* row = channelRow(bora, command.rest);
          return row && row->property("edited").toBool();
        },
        20000);
  }
  // "command <name> [value]": "/<name> " typed opens its form; the value goes into its first blank;
  // Enter sends it.
  if (name == QLatin1String("command")) {
    if (!intoComposer(bora)) return false;
    keys(bora, QStringLiteral("/") + command.words.value(1) + QStringLiteral(" "));
    if (!bora.await(QStringLiteral("command-form"))) return false;
    if (command.words.size() > 2) {
      QQuickItem* form = bora.item(QStringLiteral("command-form"));
      QQuickItem* blank = form ? test::findPrefixed(form, QStringLiteral("command-blank-")) : nullptr;
      if (!bora.clickItem(blank)) return false;
      keys(bora, command.words.value(2));
    }
    bora.picture(QStringLiteral("channels-4-command-") + command.words.value(1));
    QTest::keyClick(bora.app->window(), Qt::Key_Return);
    return waitUntil([&] { return !shown(bora.item(QStringLiteral("command-form"))); });
  }
  // "private <part>": a private answer holding the part shows.
  if (name == QLatin1String("private")) {
    return waitUntil(
        [&] {
          QQuickItem* row = channelRow(bora, command.rest);
          return row && row->property("kind").toString() == QLatin1String("private");
        },
        20000);
  }
  // "blocked <line>": the open composer says the line and takes no typing.
  if (name == QLatin1String("blocked")) {
    const bool said = waitUntil([&] { return composerHint(bora) == command.rest; }, 20000);
    command.value = composerHint(bora).replace(QLatin1Char(' '), QLatin1Char('_'));
    return said;
  }
  // "photo": the picture's download mark, the picture stored, then the photo viewer.
  if (name == QLatin1String("photo")) {
    QQuickItem* mark = nullptr;
    if (!waitUntil([&] { return (mark = bora.item(QStringLiteral("channel-photo-download"))) != nullptr; }, 20000)) {
      return false;
    }
    bora.picture(QStringLiteral("channels-8-photo-arrived"));
    if (!bora.clickItem(mark)) return false;
    QQuickItem* picture = nullptr;
    if (!waitUntil([&] { return (picture = bora.item(QStringLiteral("channel-photo"))) != nullptr; }, 20000)) {
      return false;
    }
    QTest::qWait(500);  // the list settles once the picture has its size
    if (!bora.clickItem(bora.item(QStringLiteral("channel-photo")))) return false;
    return bora.await(QStringLiteral("photo-viewer"), 20000) != nullptr;
  }
  return std::nullopt;
}

// Bora's process: reads commands on standard input, answers "peer: ok <command> [value]" or
// "peer: fail <command>" on standard output, and asks for mailed codes with "peer: code? <email>".
TEST(ServersPeer, Run) {
  const QString base = qEnvironmentVariable("RAVOK_PEER_BASE");
  if (base.isEmpty()) GTEST_SKIP() << "run by the two-process test";
  Driver bora(base, QStringLiteral("servers-bora"));
  ASSERT_TRUE(bora.ok);
  std::unique_ptr<ToastCounter> toasts;
  test::servePeer(bora, [&bora, &toasts](test::PeerCommand& command) {
    if (const std::optional<bool> done = channelCommand(bora, command)) return *done;
    const QString& name = command.name;
    const QStringList& words = command.words;
    // "lookup <typed>": the join dialog from the rail, the code as typed, its preview.
    if (name == QLatin1String("lookup")) return lookUpFromRail(bora, command.rest);
    // "join <serverId>": "Join" in the preview; the server opens.
    if (name == QLatin1String("join")) {
      return bora.click(QStringLiteral("join-server-join")) && inServer(bora, words.value(1));
    }
    if (name == QLatin1String("tap")) {
      // "tap <serverId> <link>": the link in the direct chat; the server opens without a preview.
      bora.click(QStringLiteral("rail-chats"));
      QQuickItem* text = nullptr;
      bora.chat();
      waitUntil([&] { return (text = messageText(bora.app->window()->contentItem(), words.value(2))); });
      if (!text) return false;
      bora.app->window()->requestActivate();
      const QPointF at = text->mapToScene(QPointF(6, text->height() / 2));
      QTest::mouseClick(bora.app->window(), Qt::LeftButton, {}, at.toPoint());
      bool previewed = false;
      const bool opened = waitUntil([&] {
        previewed = previewed || shown(bora.item(QStringLiteral("join-server-join")));
        QQuickItem* t = tile(bora, words.value(1));
        return shown(t) && t->property("selected").toBool() && shown(bora.item(QStringLiteral("page:/servers")));
      });
      return opened && !previewed;
    }
    if (name == QLatin1String("badge")) {
      // "badge <serverId> <expected>": waits for the tile's badge; answers it.
      const QString wanted = command.line.section(QLatin1Char(' '), 2);
      const bool seen = waitUntil([&] { return badgeOf(bora, words.value(1)) == wanted; }, 20000);
      command.value = badgeOf(bora, words.value(1)).replace(QLatin1Char(' '), QLatin1Char('-'));
      return seen;
    }
    if (name == QLatin1String("has")) return waitUntil([&] { return shown(tile(bora, words.value(1))); }, 20000);
    if (name == QLatin1String("lacks")) return waitUntil([&] { return !shown(tile(bora, words.value(1))); }, 20000);
    if (name == QLatin1String("looks")) {
      looks(bora, words.value(1));
      return true;
    }
    // "size <w> <h>": the window's size.
    if (name == QLatin1String("size")) {
      resize(bora, words.value(1).toInt(), words.value(2).toInt());
      return true;
    }
    // "titles <a,b,c>": waits for the channel list to show those rows ("-": none); answers what it
    // shows.
    if (name == QLatin1String("titles")) {
      const QString wanted = words.value(1) == QLatin1String("-") ? QString() : words.value(1);
      const bool seen = waitUntil([&] { return channelTitles(bora) == wanted; }, 20000);
      command.value = channelTitles(bora).replace(QLatin1Char(' '), QLatin1Char('_'));
      return seen;
    }
    // "mute <channelId>": "Mute" from the row's notifications entry.
    if (name == QLatin1String("mute")) {
      if (!rowMenu(bora, words.value(1), "channel-notifications") || !bora.await(QStringLiteral("level-never"))) {
        return false;
      }
      QTest::qWait(500);  // the current level is ticked once read, which draws the rows again
      bora.picture(QStringLiteral("servers-9-mute-menu"));
      if (!bora.click(QStringLiteral("level-never"))) return false;
      return waitUntil([&] { return !shown(bora.item(QStringLiteral("level-never"))); });
    }
    // "stays <serverId> <badge> <ms>": the tile's badge is that for the whole time.
    if (name == QLatin1String("stays")) {
      QElapsedTimer timer;
      timer.start();
      bool held = true;
      while (held && timer.elapsed() < words.value(3).toInt()) {
        held = badgeOf(bora, words.value(1)) == words.value(2);
        QTest::qWait(100);
      }
      command.value = badgeOf(bora, words.value(1)).replace(QLatin1Char(' '), QLatin1Char('-'));
      return held;
    }
    // "leave-secret <channelId>": Leave from the open channel's info, confirmed; its thread goes and
    // the channel stays listed, locked.
    if (name == QLatin1String("leave-secret")) {
      command.value = QStringLiteral("info");
      if (!secretInfo(bora)) return false;
      bora.picture(QStringLiteral("servers-10c-secret-info"));
      command.value = QStringLiteral("leave");
      if (!bora.click(QStringLiteral("secret-leave-channel"))) return false;
      command.value = QStringLiteral("confirm");
      if (!bora.click(QStringLiteral("confirm-dialog-confirm"))) return false;
      const bool gone = waitUntil([&] { return !shown(bora.item(QStringLiteral("secret-channel-view"))); }, 20000);
      bora.picture(QStringLiteral("servers-10c-left"));
      return gone;
    }
    // "lacks-channel <channelId>": the channel's row is not (or no longer) listed.
    if (name == QLatin1String("lacks-channel")) {
      return waitUntil([&] { return !shown(bora.item(words.value(1))); }, 20000);
    }
    // "choose <channelId>": a tap on the row; its content shows.
    if (name == QLatin1String("choose")) {
      return bora.click(words.value(1)) &&
             waitUntil([&] { return shown(bora.item(QStringLiteral("server-workspace-channel-") + words.value(1))); });
    }
    // "toasts": counts the toasts from now on.
    if (name == QLatin1String("toasts")) {
      toasts = std::make_unique<ToastCounter>(bora);
      return toasts->found;
    }
    // "lost <channelId>": the lost-channel toast, once, and that channel chosen instead.
    if (name == QLatin1String("lost")) {
      const QString line = QStringLiteral("This channel is gone, or you can no longer see it.");
      const bool told =
          toasts && waitUntil(
                        [&] {
                          return toasts->count(line) > 0 &&
                                 shown(bora.item(QStringLiteral("server-workspace-channel-") + words.value(1)));
                        },
                        20000);
      QTest::qWait(1500);
      command.value = QString::number(toasts ? toasts->count(line) : -1);
      return told && toasts->count(line) == 1;
    }
    // "click <key>", "rclick <key>", "ctrlclick <key>": a click, a secondary click, a click with
    // Control held on the control keyed so.
    if (name == QLatin1String("click")) return bora.click(words.value(1));
    if (name == QLatin1String("rclick")) return rightClick(bora, bora.await(words.value(1)));
    if (name == QLatin1String("ctrlclick")) return clickWith(bora, bora.await(words.value(1)), Qt::ControlModifier);
    // "shown <key>", "gone <key>": waits for it to show, or to go.
    if (name == QLatin1String("shown")) return bora.await(words.value(1), 20000) != nullptr;
    if (name == QLatin1String("gone")) {
      return waitUntil([&] { return !test::shown(bora.item(words.value(1))); }, 20000);
    }
    if (name == QLatin1String("escape")) {
      QTest::keyClick(bora.app->window(), Qt::Key_Escape);
      return true;
    }
    // "card <userId>": the member's card from a tap on the row.
    if (name == QLatin1String("card")) return openCard(bora, words.value(1));
    // "menu <key>": the entry of the chosen server's menu.
    if (name == QLatin1String("menu")) return serverMenu(bora, words.value(1).toLatin1().constData());
    // "members <serverId>": the members page from the rail tile's menu.
    if (name == QLatin1String("members")) return membersPageOf(bora, words.value(1));
    // "role <serverId> <role>": waits until his store holds that role in the server.
    if (name == QLatin1String("role")) {
      const QString sql = QStringLiteral("SELECT role FROM servers WHERE id = '%1'").arg(words.value(1));
      const bool seen = waitUntil([&] { return readOne(bora, sql) == words.value(2); }, 20000);
      command.value = readOne(bora, sql);
      return seen;
    }
    // "leave <serverId>": "Leave server" from the rail tile's menu, confirmed; the tile goes.
    if (name == QLatin1String("leave")) {
      if (!rightClick(bora, tile(bora, words.value(1))) || !bora.click(QStringLiteral("server-action-leave")) ||
          !bora.click(QStringLiteral("confirm-dialog-confirm"))) {
        return false;
      }
      return waitUntil([&] { return !shown(tile(bora, words.value(1))); }, 60000);
    }
    return false;
  });
}

class ServersE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
    if (!qEnvironmentVariable("RAVOK_PEER_BASE").isEmpty()) GTEST_SKIP() << "the peer runs only its own part";
    ASSERT_TRUE(service.start({QStringLiteral("--control")}));
    base = service.base();
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      qputenv(name, QDir(ayseData.path()).filePath(QString::fromLatin1(name)).toUtf8());
    test::openFreshSecureStore();
  }
  void TearDown() override {
    peer.stop();
    ayse.reset();
    service.stop();
  }
  // A service control; its value (after " = ") when it made something. Empty when refused.
  QString control(const QString& line) {
    const QRegularExpression done(
        QStringLiteral("control: done %1( = (\\S+))?\n").arg(QRegularExpression::escape(line)));
    const qsizetype from = service.printed().size();
    service.write(line);
    QString value;
    const bool ok = waitUntil([&] {
      const QRegularExpressionMatch m = done.match(service.printed(), from);
      if (m.hasMatch()) value = m.captured(2).isEmpty() ? QStringLiteral("-") : m.captured(2);
      return m.hasMatch();
    });
    EXPECT_TRUE(ok) << "control refused or unanswered: " << line.toStdString();
    return value;
  }
  bool tell(const QString& command, QString* value = nullptr, int timeoutMs = 40000) {
    return peer.tell(command, value, timeoutMs);
  }
  // Bora's app and Ayşe's, each signed up in its window; Bora's id to `boraId`.
  bool bothSignedUp(QString* boraId) {
    if (!peer.start(QStringLiteral("ServersPeer.Run"), base, boraData.path())) return false;
    if (!peer.signUp(service, QStringLiteral("bora@example.com"), QStringLiteral("bora"),
                     QStringLiteral("bora-password-1"), boraId)) {
      return false;
    }
    ayse = std::make_unique<Driver>(base, QStringLiteral("servers-ayse"));
    return ayse->ok &&
           ayse->signUp(QStringLiteral("ayse@example.com"), QStringLiteral("ayse"), QStringLiteral("ayse-password-1"),
                        [this](const QString& email) { return service.mailedCode(email); });
  }
  // Both windows in every look.
  void bothLook(const QString& step) {
    looks(*ayse, QStringLiteral("servers-") + step);
    EXPECT_TRUE(tell(QStringLiteral("looks servers-") + step));
  }

  ravok::test::TempDir ayseData;
  ravok::test::TempDir boraData;
  test::DevServiceProcess service;
  test::PeerProcess peer;
  QString base;
  std::unique_ptr<Driver> ayse;
};

TEST_F(ServersE2eTest, CreateJoinByCodeAndByLinkMentionAndATakenDownServer) {
  QString boraId;
  ASSERT_TRUE(bothSignedUp(&boraId));

  // Ayşe creates Atlas from the rail; it opens in the workspace.
  ASSERT_TRUE(railEntry(*ayse, "server-create"));
  ASSERT_NE(ayse->await(QStringLiteral("create-server-name")), nullptr);
  ayse->type(QStringLiteral("create-server-name"), QStringLiteral("Atlas"));
  looks(*ayse, QStringLiteral("servers-1-create-dialog"));
  QTest::keyClick(ayse->app->window(), Qt::Key_Return);
  QString atlas;
  ASSERT_TRUE(waitUntil([&] {
    return !(atlas = readOne(*ayse, QStringLiteral("SELECT id FROM servers WHERE name = 'Atlas'"))).isEmpty();
  }));
  ASSERT_TRUE(inServer(*ayse, atlas)) << "the created server is chosen";

  // Ayşe gives Atlas a picture from her files, placed in the square cropper; its stamp reaches the
  // faces through the server list's read.
  {
    const QString photo = QDir(ayseData.path()).filePath(QStringLiteral("atlas.jpg"));
    ASSERT_TRUE(savePicture(photo));
    ToastCounter toasts(*ayse);
    ASSERT_TRUE(serverMenu(*ayse, "server-action-picture"));
    ASSERT_TRUE(test::answerFileChooser(photo));
    ASSERT_NE(ayse->await(QStringLiteral("avatar-crop-viewport"), 15000), nullptr) << "the cropper, not a centred cut";
    looks(*ayse, QStringLiteral("servers-1b-picture-cropper"));
    ASSERT_TRUE(ayse->click(QStringLiteral("avatar_crop_use")));
    EXPECT_TRUE(waitUntil([&] { return toasts.count(QStringLiteral("Server picture updated")) == 1; }, 15000))
        << toasts.seen.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(waitUntil(
        [&] {
          return !readOne(
                      *ayse,
                      QStringLiteral("SELECT id FROM face_directory WHERE id = '%1' AND stamp IS NOT NULL").arg(atlas))
                      .isEmpty();
        },
        15000))
        << "the new picture's stamp reached the faces";
    looks(*ayse, QStringLiteral("servers-1c-picture-set"));
  }

  // Bora joins with the code typed in lower case, a blank for the dash.
  const QString code = control(QStringLiteral("invite ") + atlas);
  ASSERT_EQ(code.size(), 8) << code.toStdString();
  const QString typed = code.toLower().replace(QLatin1Char('-'), QLatin1Char(' '));
  ASSERT_TRUE(tell(QStringLiteral("lookup ") + typed));
  EXPECT_TRUE(tell(QStringLiteral("shot servers-2-preview")));
  ASSERT_TRUE(tell(QStringLiteral("join ") + atlas));
  bothLook(QStringLiteral("2-joined"));

  // Ayşe sends the invite link in their direct chat; Bora taps it and lands in Atlas, no preview.
  const QString link = QStringLiteral("https://ravok.app/i/") + code;
  ASSERT_TRUE(ayse->click(QStringLiteral("rail-chats")));
  ASSERT_TRUE(ayse->click(QStringLiteral("new-conversation")));
  ASSERT_TRUE(ayse->click(QStringLiteral("new-chat")));
  ASSERT_TRUE(ayse->type(QStringLiteral("start-chat-field"), QStringLiteral("bora")));
  ASSERT_TRUE(ayse->click(QStringLiteral("start-chat-submit")));
  ASSERT_NE(ayse->await(QStringLiteral("chat-view"), 20000), nullptr);
  ASSERT_TRUE(ayse->say(link));
  EXPECT_TRUE(tell(QStringLiteral("tap %1 %2").arg(atlas, link))) << "the link opened Atlas without a preview";
  bothLook(QStringLiteral("3-link-tapped"));

  // A post that mentions Bora counts on his Atlas tile. He waits on his chats: in Atlas his
  // docked workspace would open #news, its only channel, as it comes, and his focused window
  // would read the post at once.
  ASSERT_TRUE(tell(QStringLiteral("click rail-chats")));
  ASSERT_TRUE(tell(QStringLiteral("shown page:/home")));
  const QString news = control(QStringLiteral("channel %1 text news").arg(atlas));
  ASSERT_FALSE(news.isEmpty());
  control(QStringLiteral("post ayse@example.com %1 Bora, <@%2> look").arg(news, boraId));
  ASSERT_TRUE(ayse->click(QStringLiteral("rail-chats")));
  QString badge;
  EXPECT_TRUE(tell(QStringLiteral("badge %1 count 1").arg(atlas), &badge)) << badge.toStdString();
  bothLook(QStringLiteral("4-mention"));

  // A second server that Bora joined, taken down: it leaves both rails.
  const QString borealis = createFromRail(*ayse, QStringLiteral("Borealis"));
  ASSERT_FALSE(borealis.isEmpty());
  const QString borealisCode = control(QStringLiteral("invite ") + borealis);
  // Handed in from outside, Ayşe's own server's link opens it, no preview.
  ASSERT_TRUE(ayse->click(QStringLiteral("rail-chats")));
  ayse->app->openLink(QStringLiteral("https://ravok.app/i/") + borealisCode);
  bool previewed = false;
  EXPECT_TRUE(waitUntil([&] {
    previewed = previewed || shown(ayse->item(QStringLiteral("join-server-join")));
    QQuickItem* t = tile(*ayse, borealis);
    return shown(t) && t->property("selected").toBool() && shown(ayse->item(QStringLiteral("page:/servers")));
  })) << "a link from outside opens the server";
  EXPECT_FALSE(previewed);
  ASSERT_TRUE(tell(QStringLiteral("lookup ") + borealisCode));
  ASSERT_TRUE(tell(QStringLiteral("join ") + borealis));
  bothLook(QStringLiteral("5-two-servers"));
  control(QStringLiteral("takedown %1 spam").arg(borealis));
  EXPECT_TRUE(waitUntil([&] { return !shown(tile(*ayse, borealis)); }, 20000)) << "gone from Ayşe's rail";
  EXPECT_TRUE(tell(QStringLiteral("lacks ") + borealis)) << "gone from Bora's rail";
  EXPECT_TRUE(shown(tile(*ayse, atlas)));
  EXPECT_TRUE(tell(QStringLiteral("has ") + atlas));
  bothLook(QStringLiteral("6-taken-down"));
  peer.write(QStringLiteral("quit"));
}

// Nine guests seated in "Lobby" by a control: Ayşe's list shows eight rows and "+1 more", whose
// menu lists all nine and opens a guest's card.
TEST_F(ServersE2eTest, WhoIsInAVoiceChannel) {
  ayse = std::make_unique<Driver>(base, QStringLiteral("servers-ayse"));
  ASSERT_TRUE(ayse->ok);
  ASSERT_TRUE(ayse->signUp(QStringLiteral("ayse@example.com"), QStringLiteral("ayse"),
                           QStringLiteral("ayse-password-1"),
                           [this](const QString& email) { return service.mailedCode(email); }));
  resize(*ayse, 1280, 800);
  const QString atlas = createFromRail(*ayse, QStringLiteral("Atlas"));
  ASSERT_FALSE(atlas.isEmpty());
  ASSERT_TRUE(inServer(*ayse, atlas));
  ASSERT_TRUE(serverMenu(*ayse, "server-new-voice"));
  ASSERT_TRUE(nameForm(*ayse, QStringLiteral("Lobby")));
  const QString lobby = channelNamed(*ayse, atlas, QStringLiteral("Lobby"));
  ASSERT_FALSE(lobby.isEmpty());

  // Nine seated guests in Lobby: eight rows and "+1 more", whose menu lists all nine.
  ASSERT_EQ(control(QStringLiteral("seat ") + atlas + QStringLiteral(" 9 guest")), "9");
  QString seats = QStringLiteral("voice-seat ") + lobby;
  for (int i = 1; i <= 9; ++i) seats += QStringLiteral(" @guest%1").arg(i, 4, 10, QLatin1Char('0'));
  seats += QStringLiteral("+camera");
  ASSERT_FALSE(control(seats).isEmpty());
  QQuickItem* more = ayse->await(QStringLiteral("voice-roster-more"));
  ASSERT_NE(more, nullptr);
  // The visible items of the window whose names start so, in tree order.
  const auto named = [&](const QString& prefix) {
    QList<QQuickItem*> found;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (item->objectName().startsWith(prefix) && item->isVisible()) found << item;
      for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(ayse->app->window()->contentItem());
    return found;
  };
  EXPECT_EQ(named(QStringLiteral("voice-roster-row-")).size(), 8);
  looks(*ayse, QStringLiteral("servers-20-voice-roster"));
  // The looks draw the rows anew: the row is found again.
  ASSERT_TRUE(ayse->click(QStringLiteral("voice-roster-more")));
  ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("voice-roster-everyone-")).size() == 9; }));
  ayse->picture(QStringLiteral("servers-21-everyone-menu"));
  // The last entry opens that guest's card.
  ASSERT_TRUE(ayse->clickItem(named(QStringLiteral("voice-roster-everyone-")).last()));
  ASSERT_TRUE(waitUntil([&] { return !named(QStringLiteral("user-card-")).isEmpty(); }));
  ayse->picture(QStringLiteral("servers-22-guest-card"));
}

// A channel's exceptions from Ayşe's docked pane (1280×800; the workspace is a routed page's
// delegate there, where the pane must still make its body): denying view_channel to @everyone takes
// #general out of Bora's list (1100×700) at the nudge, an exception allowing it for "Mods", which
// he holds, brings it back. Then the invite: regenerated behind its question, and sent to Cem (a
// sync core, her friend, outside Atlas), whose direct chat holds the new link; the old code is
// refused, the new one lets him in.
TEST_F(ServersE2eTest, ExceptionsInTheDockedPaneAndAnInviteSentToAFriend) {
  QString boraId;
  ASSERT_TRUE(bothSignedUp(&boraId));
  resize(*ayse, 1280, 800);
  ASSERT_TRUE(tell(QStringLiteral("size 1100 700")));
  devservice::test::SyncCore cem{QUrl(base)};
  ravok::test::await(cem.auth->registerAccount(QStringLiteral("cem@example.com"), QStringLiteral("cem-password-1"),
                                               QStringLiteral("cem")));
  cem.verify(QStringLiteral("cem@example.com"), service.mailedCode(QStringLiteral("cem@example.com")));
  ASSERT_TRUE(cem.start());
  const QString cemId = cem.userId();
  control(QStringLiteral("befriend ayse@example.com cem@example.com"));

  const QString atlas = createFromRail(*ayse, QStringLiteral("Atlas"));
  ASSERT_FALSE(atlas.isEmpty());
  ASSERT_TRUE(inServer(*ayse, atlas));
  ASSERT_TRUE(tell(QStringLiteral("lookup ") + control(QStringLiteral("invite ") + atlas)));
  ASSERT_TRUE(tell(QStringLiteral("join ") + atlas));
  ASSERT_TRUE(serverMenu(*ayse, "server-new-text"));
  ASSERT_TRUE(nameForm(*ayse, QStringLiteral("general")));
  const QString general = channelNamed(*ayse, atlas, QStringLiteral("general"));
  ASSERT_FALSE(general.isEmpty());
  // "Mods" for Bora, made through the service: the roles' own screens have their flow above.
  auto& api = ayse->app->registry().ref<network::ServerApi>(QStringLiteral("ServerApi"));
  const network::Role mods =
      ravok::test::await(api.createRole(atlas, QStringLiteral("Mods"), std::nullopt, {}, false, false));
  ravok::test::await(api.assignRole(atlas, boraId, mods.id));
  QString everyone;
  for (const network::Role& role : ravok::test::await(api.listRoles(atlas)))
    if (role.isEveryone) everyone = role.id;
  ASSERT_FALSE(everyone.isEmpty());
  QString titles;
  ASSERT_TRUE(tell(QStringLiteral("titles general"), &titles)) << titles.toStdString();

  // The docked pane reads the channel's exceptions (none yet); its add button is pressed as soon
  // as it shows. An exception denying @everyone view_channel: #general leaves Bora's list.
  ASSERT_TRUE(rowMenu(*ayse, general, "channel-permissions"));
  ASSERT_NE(ayse->await(QStringLiteral("channel-overrides-empty")), nullptr) << "read: no exceptions yet";
  const auto except = [&](const QString& roleId, const char* segment) {
    return ayse->click(QStringLiteral("add-override")) && ayse->click(QStringLiteral("add-target-role-") + roleId) &&
           ayse->click(QString::fromLatin1(segment)) && ayse->click(QStringLiteral("override-form-save")) &&
           ayse->await(QStringLiteral("override-row-role-") + roleId, 20000) != nullptr;
  };
  ASSERT_TRUE(except(everyone, "override-view_channel-deny"));
  EXPECT_TRUE(tell(QStringLiteral("titles -"), &titles)) << titles.toStdString();
  bothLook(QStringLiteral("23-everyone-denied"));

  // Allowed back for Mods: Bora, who holds it, sees #general again.
  ASSERT_TRUE(except(mods.id, "override-view_channel-allow"));
  EXPECT_TRUE(tell(QStringLiteral("titles general"), &titles)) << titles.toStdString();
  bothLook(QStringLiteral("24-mods-allowed"));

  // The invite, regenerated after its question, goes to Cem, who is not in Atlas.
  ASSERT_TRUE(waitUntil([&] {
    return readOne(*ayse, QStringLiteral("SELECT user_id FROM friends WHERE user_id = '%1'").arg(cemId)) == cemId;
  })) << "Cem among her friends";
  ASSERT_TRUE(serverMenu(*ayse, "server-action-invite"));
  QQuickItem* codeText = ayse->await(QStringLiteral("invite-code"), 20000);
  ASSERT_NE(codeText, nullptr);
  const QString oldCode = codeText->property("text").toString();
  ASSERT_FALSE(oldCode.isEmpty());
  ASSERT_TRUE(ayse->click(QStringLiteral("invite-regenerate")));
  ASSERT_NE(ayse->await(QStringLiteral("confirm-dialog-confirm")), nullptr);
  looks(*ayse, QStringLiteral("servers-25-regenerate-question"));
  ASSERT_TRUE(ayse->click(QStringLiteral("confirm-dialog-confirm")));
  QString newCode;
  ASSERT_TRUE(waitUntil(
      [&] {
        QQuickItem* text = ayse->item(QStringLiteral("invite-code"));
        newCode = shown(text) ? text->property("text").toString() : QString();
        return !newCode.isEmpty() && newCode != oldCode;
      },
      20000));
  const QString send = QStringLiteral("invite-send-") + cemId;
  ASSERT_TRUE(ayse->click(send));
  EXPECT_TRUE(waitUntil(
      [&] {
        QQuickItem* button = ayse->item(send);
        return shown(button) && button->property("text").toString() == QLatin1String("Sent");
      },
      20000));
  looks(*ayse, QStringLiteral("servers-26-invite-sent"));
  const std::optional<network::WsEvent> arrived = cem.next(QStringLiteral("new_message"), 20000);
  ASSERT_TRUE(arrived) << "nothing reached Cem";
  EXPECT_TRUE(cem.open(*arrived).contains(newCode)) << "his direct chat holds the new link";
  EXPECT_NE(redeem(cem, oldCode), "joined") << "the old code is refused";
  EXPECT_EQ(redeem(cem, newCode), "joined");
  peer.write(QStringLiteral("quit"));
}

// Channels made, renamed and moved from Ayşe's server menu and row menus in the docked workspace
// (1280×800), followed in Bora's single one (720×480); a channel Bora muted from its row menu puts
// no dot on his tile, #general does; widened to split, Bora sees the channel he opened deleted (the
// toast once, #general chosen). A secret channel among Ayşe, Bora and Cem (a sync core): the three
// exchange messages, a picture and reactions; Cem, removed in the reader pane, has the channel
// cleared from his device, and Ayşe's next message, handed to his core, does not open; Bora leaves
// it from its info; Ayşe deletes it after typing its name and it leaves every device. Bora leaves
// a second server from its rail tile, and Ayşe deletes it after typing its name.
TEST_F(ServersE2eTest, ChannelsFromTheMenusAMutedChannelALostChannelLeavingAndDeleting) {
  QString boraId;
  ASSERT_TRUE(bothSignedUp(&boraId));
  resize(*ayse, 1280, 800);
  ASSERT_TRUE(tell(QStringLiteral("size 720 480")));

  const QString atlas = createFromRail(*ayse, QStringLiteral("Atlas"));
  ASSERT_FALSE(atlas.isEmpty());
  ASSERT_TRUE(inServer(*ayse, atlas));
  const QString code = control(QStringLiteral("invite ") + atlas);
  ASSERT_TRUE(tell(QStringLiteral("lookup ") + code));
  ASSERT_TRUE(tell(QStringLiteral("join ") + atlas));

  // Ayşe makes #general, #random and "Lobby" from the server menu.
  ASSERT_TRUE(serverMenu(*ayse, "server-new-text"));
  ASSERT_TRUE(nameForm(*ayse, QStringLiteral("general")));
  ASSERT_TRUE(serverMenu(*ayse, "server-new-text"));
  ASSERT_TRUE(nameForm(*ayse, QStringLiteral("random")));
  ASSERT_TRUE(serverMenu(*ayse, "server-new-voice"));
  ASSERT_TRUE(nameForm(*ayse, QStringLiteral("Lobby")));
  const QString general = channelNamed(*ayse, atlas, QStringLiteral("general"));
  const QString random = channelNamed(*ayse, atlas, QStringLiteral("random"));
  ASSERT_FALSE(general.isEmpty());
  ASSERT_FALSE(random.isEmpty());
  EXPECT_TRUE(waitUntil([&] { return channelTitles(*ayse) == QLatin1String("general,random,Lobby"); }))
      << channelTitles(*ayse).toStdString();
  QString shown;
  EXPECT_TRUE(tell(QStringLiteral("titles general,random,Lobby"), &shown)) << shown.toStdString();
  bothLook(QStringLiteral("7-channels-made"));

  // #random becomes #offtopic and moves up; Bora's list follows.
  ASSERT_TRUE(rowMenu(*ayse, random, "channel-rename"));
  ASSERT_TRUE(nameForm(*ayse, QStringLiteral("offtopic")));
  ASSERT_TRUE(waitUntil([&] { return channelTitles(*ayse) == QLatin1String("general,offtopic,Lobby"); }))
      << channelTitles(*ayse).toStdString();
  ASSERT_TRUE(rowTitled(*ayse, random, QStringLiteral("offtopic")));
  ASSERT_TRUE(rowMenu(*ayse, random, "channel-move-up"));
  EXPECT_TRUE(waitUntil([&] { return channelTitles(*ayse) == QLatin1String("offtopic,general,Lobby"); }))
      << channelTitles(*ayse).toStdString();
  EXPECT_TRUE(tell(QStringLiteral("titles offtopic,general,Lobby"), &shown)) << shown.toStdString();
  bothLook(QStringLiteral("8-renamed-and-moved"));

  // Bora mutes #offtopic from its row: a post there leaves his tile clear, one in #general dots it.
  ASSERT_TRUE(tell(QStringLiteral("mute ") + random));
  control(QStringLiteral("post ayse@example.com %1 quiet corner").arg(random));
  QString badge;
  EXPECT_TRUE(tell(QStringLiteral("stays %1 none 3000").arg(atlas), &badge)) << badge.toStdString();
  control(QStringLiteral("post ayse@example.com %1 hello all").arg(general));
  EXPECT_TRUE(tell(QStringLiteral("badge %1 dot").arg(atlas), &badge)) << badge.toStdString();
  bothLook(QStringLiteral("9-muted"));

  // Bora, widened to split, opens #offtopic; Ayşe deletes it: the toast once, #general chosen.
  ASSERT_TRUE(tell(QStringLiteral("size 1000 640")));
  ASSERT_TRUE(tell(QStringLiteral("choose ") + random));
  ASSERT_TRUE(tell(QStringLiteral("toasts")));
  ASSERT_TRUE(rowMenu(*ayse, random, "channel-delete"));
  ASSERT_TRUE(ayse->click(QStringLiteral("confirm-dialog-confirm")));
  QString told;
  EXPECT_TRUE(tell(QStringLiteral("lost ") + general, &told)) << "toasts: " << told.toStdString();
  bothLook(QStringLiteral("10-lost-channel"));

  // Cem, a sync core (no window), joins Atlas; his device routes what the service sends it.
  devservice::test::SyncCore cem{QUrl(base)};
  ravok::test::await(cem.auth->registerAccount(QStringLiteral("cem@example.com"), QStringLiteral("cem-password-1"),
                                               QStringLiteral("cem")));
  cem.verify(QStringLiteral("cem@example.com"), service.mailedCode(QStringLiteral("cem@example.com")));
  cem.route();
  ASSERT_TRUE(cem.start());
  const QString cemId = cem.userId();
  ASSERT_EQ(redeem(cem, control(QStringLiteral("invite ") + atlas)), "joined");
  // Whether Cem's store comes to hold a message of the channel whose text holds `part`.
  const auto cemHas = [&](const QString& channelId, const QString& part) {
    return waitUntil(
        [&] {
          return cem.scalar(QStringLiteral("SELECT COUNT(*) FROM messages WHERE conversation_id = '%1' AND "
                                           "content LIKE '%%2%'")
                                .arg(channelId, part)) > 0;
        },
        20000);
  };

  // Ayşe makes the secret channel "vault" with Bora and Cem from the server menu, through both steps.
  ASSERT_TRUE(serverMenu(*ayse, "server-new-secret"));
  // The clicks wait for the dialog to stand still with Cem, who just joined, among its rows: a
  // click made earlier could miss its row, and the channel was made for Ayşe alone (whose message
  // then has no recipients). Each tick must show and hold.
  ASSERT_NE(awaitSettled(*ayse, QStringLiteral("secret-reader-") + cemId), nullptr);
  const auto picked = [&](const QString& userId) {
    return waitUntil([&] {
      const QQuickItem* row = ayse->item(QStringLiteral("secret-reader-") + userId);
      return row && row->property("modelData").toMap().value(QStringLiteral("chosen")).toBool();
    });
  };
  ASSERT_TRUE(ayse->click(QStringLiteral("secret-reader-") + boraId));
  ASSERT_TRUE(picked(boraId));
  ASSERT_TRUE(ayse->click(QStringLiteral("secret-reader-") + cemId));
  ASSERT_TRUE(picked(cemId) && picked(boraId));
  ayse->picture(QStringLiteral("servers-10a-secret-readers"));
  ASSERT_TRUE(ayse->click(QStringLiteral("secret-channel-forward")));
  ASSERT_NE(ayse->await(QStringLiteral("secret-channel-name")), nullptr);
  ASSERT_TRUE(ayse->type(QStringLiteral("secret-channel-name"), QStringLiteral("vault")));
  looks(*ayse, QStringLiteral("servers-10a-secret-name"));
  ASSERT_TRUE(ayse->click(QStringLiteral("secret-channel-forward")));
  const QString vault = channelNamed(*ayse, atlas, QStringLiteral("vault"));
  ASSERT_FALSE(vault.isEmpty());
  // On only once her cache names all three: the list her first message is locked to.
  QStringList readers;
  EXPECT_TRUE(waitUntil([&] {
    readers = readOne(*ayse, QStringLiteral("SELECT readers FROM server_channels WHERE id = '%1'").arg(vault))
                  .split(QLatin1Char(','));
    return readers.contains(ayse->userId()) && readers.contains(boraId) && readers.contains(cemId);
  })) << readers.join(' ').toStdString();
  EXPECT_TRUE(waitUntil([&] { return !test::shown(ayse->item(QStringLiteral("secret-channel-name"))); }))
      << "the dialog closes once the channel is made";

  // The three write, end to end encrypted: Ayşe and Bora in their windows, Cem from his core.
  // A click on the row as the dialog goes may fall on its fading scrim: a row's click is made again.
  ASSERT_TRUE(waitUntil([&] {
    return ayse->click(vault) &&
           waitUntil([&] { return test::shown(ayse->item(QStringLiteral("secret-channel-view"))); }, 5000);
  }));
  ASSERT_TRUE(intoComposer(*ayse, QStringLiteral("secret-channel-view")));
  keys(*ayse, QStringLiteral("the door code is 4512"));
  QTest::keyClick(ayse->app->window(), Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return channelRow(*ayse, QStringLiteral("door code")) != nullptr; }, 20000));
  ASSERT_TRUE(tell(QStringLiteral("choose ") + vault));
  EXPECT_TRUE(tell(QStringLiteral("sees door code is 4512")));
  EXPECT_TRUE(cemHas(vault, QStringLiteral("door code is 4512")));
  EXPECT_TRUE(tell(QStringLiteral("write noted, see you there")));
  EXPECT_TRUE(waitUntil([&] { return channelRow(*ayse, QStringLiteral("see you there")) != nullptr; }, 20000));
  EXPECT_TRUE(cemHas(vault, QStringLiteral("see you there")));
  cem.sendText(vault, QStringLiteral("I'll bring the keys"));
  EXPECT_TRUE(waitUntil([&] { return channelRow(*ayse, QStringLiteral("bring the keys")) != nullptr; }, 20000));
  EXPECT_TRUE(tell(QStringLiteral("sees bring the keys")));

  // A picture from Ayşe with its caption reaches Bora's window and Cem's store.
  const QString plan = QDir(ayseData.path()).filePath(QStringLiteral("floor-plan.jpg"));
  ASSERT_TRUE(savePicture(plan));
  ASSERT_TRUE(intoComposer(*ayse, QStringLiteral("secret-channel-view")));
  keys(*ayse, QStringLiteral("the floor plan"));
  ASSERT_TRUE(ayse->click(QStringLiteral("secret-attach-button")));
  ASSERT_TRUE(test::answerFileChooser(plan));
  ASSERT_NE(ayse->await(QStringLiteral("media-preview-dialog"), 20000), nullptr);
  QTest::keyClick(ayse->app->window(), Qt::Key_Return);
  EXPECT_TRUE(tell(QStringLiteral("file the floor plan")));
  EXPECT_TRUE(cemHas(vault, QStringLiteral("the floor plan")));
  EXPECT_EQ(cem.scalar(QStringLiteral("SELECT COUNT(*) FROM messages WHERE conversation_id = '%1' AND content = 'the "
                                      "floor plan' AND attachment IS NOT NULL")
                           .arg(vault)),
            1)
      << "the picture's record came with the caption";

  // Reactions: Cem's on Ayşe's first message shows on both windows; Ayşe's on Cem's reaches him.
  const auto cemsCopyOf = [&](const QString& part) {
    auto query = [vault, part](storage::Connection& c) -> std::optional<storage::Message> {
      const std::optional<QString> id = c.selectFirst(
          QStringLiteral("SELECT id FROM messages WHERE conversation_id = ? AND content LIKE ?"),
          [](const storage::Row& r) { return r.value<QString>(0); }, vault,
          QStringLiteral("%") + part + QStringLiteral("%"));
      return id ? storage::messageById(c, *id) : std::nullopt;
    };
    return ravok::test::await(cem.db->run(std::move(query)));
  };
  const std::optional<storage::Message> cemsCopy = cemsCopyOf(QStringLiteral("door code"));
  ASSERT_TRUE(cemsCopy.has_value());
  const sync::MessageSendResult reacted =
      ravok::test::await(cem.pipeline->sendReaction(*cemsCopy, QStringLiteral("🔑"), true));
  EXPECT_FALSE(std::holds_alternative<sync::MessageSendFailure>(reacted));
  EXPECT_TRUE(waitUntil(
      [&] {
        QQuickItem* row = channelRow(*ayse, QStringLiteral("door code"));
        return row && test::findItem(row, QStringLiteral("reaction-🔑")) != nullptr;
      },
      20000));
  EXPECT_TRUE(tell(QStringLiteral("chip 🔑 door code is 4512")));
  EXPECT_TRUE(reactFromStrip(*ayse, QStringLiteral("bring the keys"), QStringLiteral("👍")));
  EXPECT_TRUE(waitUntil(
      [&] {
        return cem.scalar(QStringLiteral("SELECT COUNT(*) FROM message_reactions WHERE emoji = '👍' AND reacted = 1 "
                                         "AND reactor_id = '%1'")
                              .arg(ayse->userId())) == 1;
      },
      20000))
      << "Ayşe's reaction reached Cem";
  bothLook(QStringLiteral("10b-secret-thread"));

  // Ayşe removes Cem in the reader pane: his device clears the channel.
  if (!test::shown(ayse->item(QStringLiteral("secret-reader-pane-row-") + cemId))) {
    ASSERT_TRUE(ayse->click(QStringLiteral("server-workspace-members")));
  }
  ASSERT_NE(ayse->await(QStringLiteral("reader-pane-remove-") + cemId, 20000), nullptr);
  looks(*ayse, QStringLiteral("servers-10c-reader-pane"));
  ASSERT_TRUE(ayse->click(QStringLiteral("reader-pane-remove-") + cemId));
  ASSERT_TRUE(ayse->click(QStringLiteral("confirm-dialog-confirm")));
  EXPECT_TRUE(
      waitUntil([&] { return !test::shown(ayse->item(QStringLiteral("secret-reader-pane-row-") + cemId)); }, 20000))
      << "Cem leaves the pane";
  // The channel may stay listed there, locked, as it is for any member who is not a reader.
  const QString cemsMessages = QStringLiteral("SELECT COUNT(*) FROM messages WHERE conversation_id = '%1'").arg(vault);
  const QString cemReads =
      QStringLiteral("SELECT COUNT(*) FROM server_channels WHERE id = '%1' AND is_reader = 1").arg(vault);
  EXPECT_TRUE(waitUntil([&] { return cem.scalar(cemsMessages) == 0 && cem.scalar(cemReads) == 0; }, 20000))
      << "Cem's device cleared the channel: " << cem.scalar(cemsMessages) << " messages, reader "
      << cem.scalar(cemReads);

  // Bora's second device, a core, takes Ayşe's next message as a reader does; handed to Cem's core,
  // the same message does not open.
  devservice::test::SyncCore boraLaptop{QUrl(base)};
  boraLaptop.login(QStringLiteral("bora@example.com"), std::nullopt, QStringLiteral("bora-password-1"));
  ASSERT_TRUE(boraLaptop.start());
  ASSERT_TRUE(intoComposer(*ayse, QStringLiteral("secret-channel-view")));
  keys(*ayse, QStringLiteral("new code is 7731"));
  QTest::keyClick(ayse->app->window(), Qt::Key_Return);
  const std::optional<network::WsEvent> sealed = boraLaptop.next(QStringLiteral("secret_message"), 30000);
  ASSERT_TRUE(sealed) << "nothing reached Bora's second device";
  const sync::SecretInboundPlan atCem = cem.takeSecret(*sealed);
  EXPECT_FALSE(atCem.stored) << "a removed reader opened " << atCem.stored->body.toStdString();
  EXPECT_EQ(cem.scalar(QStringLiteral("SELECT COUNT(*) FROM messages WHERE content LIKE '%7731%'")), 0);
  boraLaptop.rememberSecretChannel(atlas, vault, {ayse->userId(), boraId});
  EXPECT_EQ(boraLaptop.open(*sealed), QStringLiteral("new code is 7731")) << "a reader's device opens it";
  EXPECT_TRUE(tell(QStringLiteral("sees new code is 7731")));
  bothLook(QStringLiteral("10c-reader-removed"));

  // Bora leaves it through its info and it leaves his window; Ayşe deletes it after typing its name,
  // and it leaves every device.
  QString step;
  EXPECT_TRUE(tell(QStringLiteral("leave-secret ") + vault, &step, 60000)) << step.toStdString();
  ASSERT_TRUE(secretInfo(*ayse));
  ASSERT_TRUE(ayse->click(QStringLiteral("secret-delete-channel")));
  ASSERT_NE(ayse->await(QStringLiteral("confirm-dialog-typed")), nullptr);
  ASSERT_TRUE(ayse->type(QStringLiteral("confirm-dialog-typed"), QStringLiteral("vault")));
  ASSERT_TRUE(ayse->click(QStringLiteral("confirm-dialog-confirm")));
  EXPECT_TRUE(waitUntil([&] { return !test::shown(ayse->item(vault)); }, 20000)) << "gone from Ayşe's list";
  EXPECT_TRUE(waitUntil(
      [&] {
        return readOne(*ayse, QStringLiteral("SELECT id FROM messages WHERE conversation_id = '%1'").arg(vault))
            .isEmpty();
      },
      20000))
      << "gone from Ayşe's store";
  EXPECT_TRUE(tell(QStringLiteral("lacks-channel ") + vault)) << "gone from Bora's list";
  const QString cemLists = QStringLiteral("SELECT COUNT(*) FROM server_channels WHERE id = '%1'").arg(vault);
  EXPECT_TRUE(waitUntil([&] { return cem.scalar(cemLists) == 0 && cem.scalar(cemsMessages) == 0; }, 20000))
      << "gone from Cem's device";
  ayse->picture(QStringLiteral("servers-10c-deleted"));
  boraLaptop.stop();
  cem.stop();

  // A second server: Bora leaves it from its rail tile; Ayşe deletes it after typing its name.
  const QString borealis = createFromRail(*ayse, QStringLiteral("Borealis"));
  ASSERT_FALSE(borealis.isEmpty());
  ASSERT_TRUE(tell(QStringLiteral("lookup ") + control(QStringLiteral("invite ") + borealis)));
  ASSERT_TRUE(tell(QStringLiteral("join ") + borealis));
  // A loaded machine can take long over the menu, the question and the list read again.
  EXPECT_TRUE(tell(QStringLiteral("leave ") + borealis, nullptr, 90000));
  ASSERT_TRUE(inServer(*ayse, borealis));
  ASSERT_TRUE(serverMenu(*ayse, "server-action-delete"));
  ASSERT_NE(ayse->await(QStringLiteral("confirm-dialog-typed")), nullptr);
  looks(*ayse, QStringLiteral("servers-11-delete-typed-name"));
  ASSERT_TRUE(ayse->type(QStringLiteral("confirm-dialog-typed"), QStringLiteral("Borealis")));
  ASSERT_TRUE(ayse->click(QStringLiteral("confirm-dialog-confirm")));
  EXPECT_TRUE(waitUntil([&] { return !test::shown(tile(*ayse, borealis)); }, 20000)) << "gone from Ayşe's rail";
  EXPECT_TRUE(test::shown(tile(*ayse, atlas)));
  bothLook(QStringLiteral("12-server-deleted"));
  peer.write(QStringLiteral("quit"));
}

// Ayşe makes "Mods" (kick and ban, its own heading) from the roles page the server menu opens and
// gives it to Bora from his card in the members pane; the card shows the chip. Bora, a moderator
// now, kicks Cem (a sync core) from his card, and Atlas leaves Cem's list; Cem comes back by
// invite; Bora bans him from the members page's bulk toolbar, and Cem's next redeem is refused
// until Bora lifts the ban from the ban list. Ayşe hands a second server to Bora after typing its
// name.
TEST_F(ServersE2eTest, RolesMembersCardsKicksBansAndAHandOver) {
  QString boraId;
  ASSERT_TRUE(bothSignedUp(&boraId));
  resize(*ayse, 1280, 800);
  ASSERT_TRUE(tell(QStringLiteral("size 1100 700")));
  devservice::test::SyncCore cem{QUrl(base)};
  ravok::test::await(cem.auth->registerAccount(QStringLiteral("cem@example.com"), QStringLiteral("cem-password-1"),
                                               QStringLiteral("cem")));
  cem.verify(QStringLiteral("cem@example.com"), service.mailedCode(QStringLiteral("cem@example.com")));
  const QString cemId = cem.userId();

  const QString atlas = createFromRail(*ayse, QStringLiteral("Atlas"));
  ASSERT_FALSE(atlas.isEmpty());
  ASSERT_TRUE(inServer(*ayse, atlas));
  ASSERT_TRUE(tell(QStringLiteral("lookup ") + control(QStringLiteral("invite ") + atlas)));
  ASSERT_TRUE(tell(QStringLiteral("join ") + atlas));
  ASSERT_EQ(redeem(cem, control(QStringLiteral("invite ") + atlas)), "joined");

  // Ayşe makes "Mods" in the roles page's split detail.
  ASSERT_TRUE(serverMenu(*ayse, "server-action-roles"));
  ASSERT_TRUE(ayse->click(QStringLiteral("new-role")));
  ASSERT_TRUE(ayse->type(QStringLiteral("role-name-field"), QStringLiteral("Mods")));
  for (const char* key : {"role-display-separately", "permission-kick_members", "permission-ban_members"}) {
    ASSERT_TRUE(ayse->clickItem(inView(ayse->await(QString::fromLatin1(key))))) << key;
  }
  looks(*ayse, QStringLiteral("servers-13-role-form"));
  ASSERT_TRUE(ayse->click(QStringLiteral("role-form-save")));
  // The new row on the ladder, above @everyone.
  QString mods;
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* row = test::findPrefixed(ayse->app->window()->contentItem(), QStringLiteral("role-row-"));
    if (row && row->objectName() != QLatin1String("role-row-everyone")) mods = row->objectName().mid(9);
    return !mods.isEmpty();
  }));
  looks(*ayse, QStringLiteral("servers-14-roles-page"));
  ASSERT_TRUE(ayse->click(QStringLiteral("roles-back")));

  // From Bora's card in the members pane, "Roles…" and the box of Mods; his card shows the chip.
  ASSERT_TRUE(serverMenu(*ayse, "server-action-members"));
  ASSERT_TRUE(openCard(*ayse, boraId));
  ASSERT_TRUE(ayse->click(QStringLiteral("member-verb-roles")));
  // The sheet reads the roles again when it opens, so a role made since is offered; its rows are
  // drawn anew with every state.
  const QString box = QStringLiteral("assign-") + mods;
  ASSERT_TRUE(ayse->click(box));
  EXPECT_TRUE(waitUntil(
      [&] {
        QQuickItem* ticked = ayse->item(box);
        return shown(ticked) && ticked->property("checked").toBool();
      },
      20000))
      << "the box follows the server";
  ayse->picture(QStringLiteral("servers-15-role-sheet"));
  QTest::keyClick(ayse->app->window(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !shown(ayse->item(QStringLiteral("assign-") + mods)); }));
  ASSERT_TRUE(openCard(*ayse, boraId));
  EXPECT_NE(ayse->await(QStringLiteral("user-card-roles")), nullptr) << "the chip on his card";
  looks(*ayse, QStringLiteral("servers-15-card"));
  QTest::keyClick(ayse->app->window(), Qt::Key_Escape);

  // Bora kicks Cem from Cem's card in his members pane; Atlas leaves Cem's list.
  ASSERT_TRUE(tell(QStringLiteral("menu server-action-members")));
  ASSERT_TRUE(tell(QStringLiteral("card ") + cemId));
  ASSERT_TRUE(tell(QStringLiteral("shown member-verb-kick"))) << "a moderator may kick him";
  EXPECT_TRUE(tell(QStringLiteral("looks servers-16-pane-card")));
  ASSERT_TRUE(tell(QStringLiteral("click member-verb-kick")));
  EXPECT_TRUE(waitUntil([&] { return !serversOf(cem).contains(atlas); }, 20000)) << "gone from Cem's list";
  EXPECT_TRUE(tell(QStringLiteral("gone ") + cemId));

  // Cem comes back by invite; Bora bans him from the members page; the next redeem is refused.
  ASSERT_EQ(redeem(cem, control(QStringLiteral("invite ") + atlas)), "joined");
  ASSERT_TRUE(tell(QStringLiteral("members ") + atlas));
  ASSERT_TRUE(tell(QStringLiteral("ctrlclick ") + cemId));
  ASSERT_TRUE(tell(QStringLiteral("shown bulk-ban")));
  EXPECT_TRUE(tell(QStringLiteral("looks servers-17-selection")));
  ASSERT_TRUE(tell(QStringLiteral("click bulk-ban")));
  ASSERT_TRUE(tell(QStringLiteral("click confirm-dialog-confirm")));
  EXPECT_TRUE(waitUntil([&] { return !serversOf(cem).contains(atlas); }, 20000)) << "banned is out";
  EXPECT_EQ(redeem(cem, control(QStringLiteral("invite ") + atlas)), "FORBIDDEN");
  ASSERT_TRUE(tell(QStringLiteral("click members-tab-banned")));
  ASSERT_TRUE(tell(QStringLiteral("shown unban-") + cemId));
  EXPECT_TRUE(tell(QStringLiteral("looks servers-18-ban-list")));
  ASSERT_TRUE(tell(QStringLiteral("click unban-") + cemId));
  ASSERT_TRUE(tell(QStringLiteral("gone unban-") + cemId));
  EXPECT_EQ(redeem(cem, control(QStringLiteral("invite ") + atlas)), "joined") << "the ban lifted";
  ASSERT_TRUE(tell(QStringLiteral("click members-back")));

  // Ayşe hands Borealis, which Bora joined, to him after typing its name.
  const QString borealis = createFromRail(*ayse, QStringLiteral("Borealis"));
  ASSERT_FALSE(borealis.isEmpty());
  ASSERT_TRUE(tell(QStringLiteral("lookup ") + control(QStringLiteral("invite ") + borealis)));
  ASSERT_TRUE(tell(QStringLiteral("join ") + borealis));
  ASSERT_TRUE(inServer(*ayse, borealis));
  ASSERT_TRUE(serverMenu(*ayse, "server-action-members"));
  ASSERT_TRUE(openCard(*ayse, boraId));
  ASSERT_TRUE(ayse->click(QStringLiteral("member-verb-transfer")));
  ASSERT_TRUE(ayse->type(QStringLiteral("confirm-dialog-typed"), QStringLiteral("Borealis")));
  looks(*ayse, QStringLiteral("servers-19-transfer"));
  ASSERT_TRUE(ayse->click(QStringLiteral("confirm-dialog-confirm")));
  QString role;
  EXPECT_TRUE(tell(QStringLiteral("role %1 owner").arg(borealis), &role)) << role.toStdString();
  EXPECT_TRUE(waitUntil(
      [&] {
        return readOne(*ayse, QStringLiteral("SELECT role FROM servers WHERE id = '%1'").arg(borealis)) == "member";
      },
      20000));
  bothLook(QStringLiteral("20-handed-over"));
  peer.write(QStringLiteral("quit"));
}

// A text channel between the two windows, Ayşe's docked (1280×800) and Bora's single (760×640):
// Bora mentions Ayşe in #general and her row is lit; she reacts and the chip shows on both sides;
// she edits a message and Bora sees "(edited)"; Bora runs "/roll 20" through the seated test bot,
// answered in the channel, and "/whisper", answered to him alone; messages in the channel he
// views leave his tile clear; Ayşe denies @everyone send_messages in #general and his open
// composer says he can't send without reopening; a photo from Ayşe opens in his viewer.
TEST_F(ServersE2eTest, ChannelMessagesReactionsEditsCommandsAPermissionAndAPhoto) {
  ASSERT_TRUE(peer.start(QStringLiteral("ServersPeer.Run"), base, boraData.path()));
  QString boraId;
  ASSERT_TRUE(peer.signUp(service, QStringLiteral("bora@example.com"), QStringLiteral("bora"),
                          QStringLiteral("bora-password-1"), &boraId));
  ayse = std::make_unique<Driver>(base, QStringLiteral("servers-ayse"));
  ASSERT_TRUE(ayse->ok);
  ASSERT_TRUE(ayse->signUp(QStringLiteral("ayse@example.com"), QStringLiteral("ayse"),
                           QStringLiteral("ayse-password-1"),
                           [&](const QString& email) { return service.mailedCode(email); }));
  resize(*ayse, 1280, 800);
  ASSERT_TRUE(tell(QStringLiteral("size 760 640")));
  const QString atlas = createFromRail(*ayse, QStringLiteral("Atlas"));
  ASSERT_FALSE(atlas.isEmpty());
  ASSERT_TRUE(tell(QStringLiteral("lookup ") + control(QStringLiteral("invite ") + atlas)));
  ASSERT_TRUE(tell(QStringLiteral("join ") + atlas));
  ASSERT_FALSE(control(QStringLiteral("bot %1 dice").arg(atlas)).isEmpty());
  ASSERT_TRUE(serverMenu(*ayse, "server-new-text"));
  ASSERT_TRUE(nameForm(*ayse, QStringLiteral("general")));
  const QString general = channelNamed(*ayse, atlas, QStringLiteral("general"));
  ASSERT_FALSE(general.isEmpty());
  ASSERT_TRUE(ayse->click(general));
  ASSERT_NE(ayse->await(QStringLiteral("channel-view"), 20000), nullptr);
  ASSERT_TRUE(tell(QStringLiteral("choose ") + general));

  // Bora mentions Ayşe: her row is lit.
  ASSERT_TRUE(tell(QStringLiteral("mention ay can you check the build?")));
  QQuickItem* mention = nullptr;
  ASSERT_TRUE(
      waitUntil([&] { return (mention = channelRow(*ayse, QStringLiteral("can you check the build?"))); }, 20000));
  EXPECT_TRUE(waitUntil([&] { return mention->property("mentionsMe").toBool(); })) << "Ayşe's row is lit";
  EXPECT_TRUE(mention->property("text").toString().contains(QStringLiteral("<@%1>").arg(ayse->userId())))
      << mention->property("text").toString().toStdString();
  bothLook(QStringLiteral("c1-mention"));

  // Bora's name on his row opens his card in Ayşe's workspace, where she tapped it.
  QQuickItem* senderDoor = test::findItem(mention, QStringLiteral("channel-sender-door"));
  ASSERT_NE(senderDoor, nullptr);
  QTest::mouseClick(ayse->app->window(), Qt::LeftButton, {}, senderDoor->mapToScene(QPointF(4, 4)).toPoint());
  QQuickItem* card = ayse->await(QStringLiteral("user-card-top"));
  ASSERT_NE(card, nullptr);
  if (QObject* shownCard = card->property("card").value<QObject*>()) {
    EXPECT_EQ(shownCard->property("userId").toString(), boraId);
  }
  ayse->picture(QStringLiteral("servers-c1-sender-card"));
  QTest::keyClick(ayse->app->window(), Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return !shown(ayse->item(QStringLiteral("user-card-top"))); }));

  // Ayşe reacts from the row's hover strip: the chip shows on both sides.
  EXPECT_TRUE(reactFromStrip(*ayse, QStringLiteral("can you check the build?"), QStringLiteral("👍")));
  EXPECT_TRUE(tell(QStringLiteral("chip 👍 can you check the build?")));
  bothLook(QStringLiteral("c2-reaction"));

  // Ayşe sends a line, then edits it from the empty composer with Up: Bora sees "(edited)".
  ASSERT_TRUE(intoComposer(*ayse));
  keys(*ayse, QStringLiteral("Standup at ten"));
  QTest::keyClick(ayse->app->window(), Qt::Key_Return);
  ASSERT_TRUE(tell(QStringLiteral("sees Standup at ten")));
  QTest::keyClick(ayse->app->window(), Qt::Key_Up);
  ASSERT_NE(ayse->await(QStringLiteral("editing-bar")), nullptr);
  QTest::keyClick(ayse->app->window(), Qt::Key_A, Qt::ControlModifier);
  keys(*ayse, QStringLiteral("Standup at half past ten"));
  QTest::keyClick(ayse->app->window(), Qt::Key_Return);
  EXPECT_TRUE(tell(QStringLiteral("edited Standup at half past ten")));
  bothLook(QStringLiteral("c3-edited"));

  // Bora asks the test bot: "/roll 20" answered in the channel, "/whisper" to him alone.
  ASSERT_TRUE(tell(QStringLiteral("command roll 20")));
  EXPECT_TRUE(tell(QStringLiteral("sees Answered /roll")));
  EXPECT_TRUE(waitUntil([&] { return channelRow(*ayse, QStringLiteral("Answered /roll")) != nullptr; }, 20000));
  ASSERT_TRUE(tell(QStringLiteral("command whisper")));
  EXPECT_TRUE(tell(QStringLiteral("private Only you see this answer to /whisper")));
  QTest::qWait(500);
  EXPECT_EQ(channelRow(*ayse, QStringLiteral("Only you see this answer")), nullptr) << "Ayşe never sees it";
  bothLook(QStringLiteral("c4-bot-answers"));

  // Messages in the channel Bora views, in his focused window, leave his tile clear.
  ASSERT_TRUE(tell(QStringLiteral("focus")));
  QString badge;
  EXPECT_TRUE(tell(QStringLiteral("badge %1 none").arg(atlas), &badge)) << badge.toStdString();
  ASSERT_TRUE(intoComposer(*ayse));
  keys(*ayse, QStringLiteral("Two more for you"));
  QTest::keyClick(ayse->app->window(), Qt::Key_Return);
  control(QStringLiteral("post ayse@example.com %1 and one from elsewhere").arg(general));
  ASSERT_TRUE(tell(QStringLiteral("sees and one from elsewhere")));
  EXPECT_TRUE(tell(QStringLiteral("stays %1 none 3000").arg(atlas), &badge)) << badge.toStdString();
  bothLook(QStringLiteral("c5-viewed"));

  // Ayşe denies @everyone send_messages in #general: Bora's open composer closes.
  auto& api = ayse->app->registry().ref<network::ServerApi>(QStringLiteral("ServerApi"));
  QString everyone;
  for (const network::Role& role : ravok::test::await(api.listRoles(atlas)))
    if (role.isEveryone) everyone = role.id;
  ASSERT_FALSE(everyone.isEmpty());
  network::ChannelOverride deny;
  deny.targetKind = network::OverrideTarget::role;
  deny.targetId = everyone;
  deny.deny = network::Permissions{network::Permission::sendMessages};
  ravok::test::await(api.setChannelOverride(general, deny));
  QString hint;
  EXPECT_TRUE(tell(QStringLiteral("blocked You can't send messages here (closed)"), &hint)) << hint.toStdString();
  bothLook(QStringLiteral("c6-no-send"));

  // A photo from Ayşe opens in Bora's viewer.
  const QString photo = QDir(ayseData.path()).filePath(QStringLiteral("harbour.jpg"));
  ASSERT_TRUE(savePicture(photo));
  ASSERT_TRUE(ayse->click(QStringLiteral("channel-attach-button")));
  ASSERT_TRUE(test::answerFileChooser(photo));
  ASSERT_NE(ayse->await(QStringLiteral("media-preview-dialog"), 20000), nullptr);
  ayse->picture(QStringLiteral("channels-7-preview"));
  QTest::keyClick(ayse->app->window(), Qt::Key_Return);
  EXPECT_TRUE(tell(QStringLiteral("photo"))) << "the photo opened in Bora's viewer";
  bothLook(QStringLiteral("c7-photo-viewer"));
  peer.write(QStringLiteral("quit"));
}

}  // namespace
}  // namespace ravok::app
