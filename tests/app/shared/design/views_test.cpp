/*
 * Loads small pieces of QML and checks what the design views show, speak and do as names,
 * pictures, language, focus and selection change. The fixture joins a stage, which supplies the
 * directory, picture cache and translations, with a harness that owns the engine and window. A
 * test usually fills the stage, loads its QML, finds the items by objectName and then changes the
 * stage again to see the bindings follow. State is read through QML properties, since these items
 * have no C++ type to call. Mouse and focus steps go through the real window, so they depend on
 * where the items are laid out.
 */
#include <gtest/gtest.h>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "shared/design/faces/face_services.h"
#include "support/fake_faces.h"
#include "support/qml_harness.h"
#include "support/view_stage.h"

using namespace ravok::design;
using ravok::test::QmlHarness;
using ravok::test::solidPng;
using ravok::test::ViewStage;

namespace {

// GoogleTest makes a new fixture for each test, so no name, picture or language leaks from one
// test into the next.
struct ViewFixture : ::testing::Test, ViewStage {
  std::unique_ptr<QmlHarness> harness = std::make_unique<QmlHarness>();

  // The loaded views go before the ViewStage base is destroyed, so no binding is left to read
  // stage data that is already gone.
  ~ViewFixture() override { harness.reset(); }
  // This overload hides the one in ViewStage, so the base call has to be qualified. It adds the
  // engine, which lets a switch reach views that are already loaded.
  void language(const QString& locale) { ViewStage::language(locale, harness->engine()); }
  // The engine first takes the language of the stage, so a test may choose a language before
  // loading. The imports are put in front of the body, which therefore holds only the item.
  // Callers assert that the returned root is not null before they look for children.
  QObject* view(const QByteArray& body) {
    harness->engine().setUiLanguage(translations.localeName());
    return harness->loadInline("import QtQuick\nimport Ravok.Design\n" + body);
  }
  // A property that does not exist reads as an empty string, so a misspelt name shows up as a
  // failed comparison and not as a crash.
  static QString text(QObject* o, const char* property) { return o->property(property).toString(); }
};

TEST_F(ViewFixture, UserAvatarShowsInitialsPictureOrTheDeletedFigure) {
  directory.setStamp(FaceKind::user, "pic", "s1");
  // The stamp in the cache has to match the one in the directory. Both are set before the view
  // loads, so the picture can be there without waiting.
  cache.put(FaceKind::user, "pic", "s1", solidPng(0xFF336699));
  QObject* root = view(
      "Column {\n"
      "  UserAvatar { objectName: 'plain'; userId: 'u1'; name: 'ada lovelace'; dot: Presence.Online }\n"
      "  UserAvatar { objectName: 'pic'; userId: 'pic'; name: 'Grace'; opensPicture: true }\n"
      "  UserAvatar { objectName: 'gone'; userId: 'gone'; name: 'Old Name' }\n"
      "}\n");
  ASSERT_NE(root, nullptr);
  QObject* plain = harness->find("plain");
  QObject* pic = harness->find("pic");
  EXPECT_EQ(text(plain, "spokenLabel"), "ada lovelace, online");
  EXPECT_FALSE(plain->property("pictureShown").toBool());
  EXPECT_FALSE(plain->property("tappable").toBool());
  EXPECT_TRUE(pic->property("pictureShown").toBool());  // in memory: on the first frame
  EXPECT_TRUE(pic->property("tappable").toBool());
  // When a tap opens the picture, the label tells the action instead of the name.
  EXPECT_EQ(text(pic, "spokenLabel"), "Open profile picture");

  // The signal is declared in QML and has no C++ pointer to connect to, so it is named by its
  // signature; a QML var arrives as QVariant.
  QSignalSpy opened(pic, SIGNAL(openPicture(QVariant)));
  auto* tapArea = qobject_cast<QQuickItem*>(pic->findChild<QObject*>("user-avatar-open-picture"));
  ASSERT_NE(tapArea, nullptr);
  ASSERT_TRUE(tapArea->isVisible());
  // Mouse events take window coordinates, so the centre of the tap area is mapped out of the item
  // first.
  QTest::mouseClick(harness->window(), Qt::LeftButton, {},
                    tapArea->mapToScene(QPointF(tapArea->width() / 2, tapArea->height() / 2)).toPoint());
  ASSERT_EQ(opened.count(), 1);

  // Deleted over a cached picture: the figure and the label, never the picture.
  directory.setStamp(FaceKind::user, "gone", "s1");
  cache.put(FaceKind::user, "gone", "s1", solidPng(0xFF00FF00));
  // The view is already on screen here, so the deletion has to arrive through its bindings and win
  // over the picture just cached.
  directory.setDeleted("gone", true);
  QObject* gone = harness->find("gone");
  EXPECT_TRUE(gone->property("deleted").toBool());
  EXPECT_FALSE(gone->property("pictureShown").toBool());
  EXPECT_EQ(text(gone, "spokenLabel"), "Deleted account");
  // Switching after the load shows that spoken labels are translated anew in place, both the
  // deleted label and the presence after a name.
  language("tr");
  EXPECT_EQ(text(gone, "spokenLabel"), QString::fromUtf8("Silinmiş hesap"));
  EXPECT_EQ(text(plain, "spokenLabel"), QString::fromUtf8("ada lovelace, çevrimiçi"));
}

TEST_F(ViewFixture, InitialsFollowTheLanguage) {
  language("tr");
  QObject* root = view("InitialsAvatar { name: 'ismail' }\n");
  ASSERT_NE(root, nullptr);
  // Turkish capitalises i to İ, where the common rule gives I. The name alone cannot settle it, so
  // the initials depend on the language.
  EXPECT_EQ(text(root, "initials"), QString::fromUtf8("İ"));
}

TEST_F(ViewFixture, ARenameReachesEveryShownNameAndDeletionTurnsItIntoTheLabel) {
  // The directory is filled before loading, so its "Ada" wins over the fallback 'ada'. The user u2
  // gets no name and keeps showing the fallback.
  directory.setName("u1", "Ada");
  QObject* root = view(
      "Column {\n"
      "  UserName { objectName: 'a'; userId: 'u1'; fallback: 'ada' }\n"
      "  UserName { objectName: 'b'; userId: 'u1'; fallback: 'ada' }\n"
      "  UserName { objectName: 'c'; userId: 'u2'; fallback: '<b>Bold</b>' }\n"
      "}\n");
  ASSERT_NE(root, nullptr);
  QObject* a = harness->find("a");
  QObject* b = harness->find("b");
  QObject* c = harness->find("c");
  EXPECT_EQ(text(a, "text"), "Ada");
  // Items a and b share a user, so one change in the directory has to reach both without a reload.
  directory.setName("u1", "Ada Lovelace");
  EXPECT_EQ(text(a, "text"), "Ada Lovelace");
  EXPECT_EQ(text(b, "text"), "Ada Lovelace");
  // A name is plain text: markup in it is shown, not read.
  EXPECT_EQ(text(c, "text"), "<b>Bold</b>");
  EXPECT_EQ(c->property("textFormat").toInt(), Qt::PlainText);
  directory.setDeleted("u1", true);
  // The label replaces even a known name: the directory still had "Ada Lovelace" for this user.
  EXPECT_EQ(text(b, "text"), "Deleted account");
  EXPECT_TRUE(b->property("deleted").toBool());
}

TEST_F(ViewFixture, CountBadgeCapsTheTextButNotWhatIsHeard) {
  QObject* root = view(
      "Row {\n"
      "  CountBadge { objectName: 'c99'; count: 99 }\n"
      "  CountBadge { objectName: 'c100'; count: 100 }\n"
      "  CountBadge { objectName: 'c5000'; count: 5000; tone: BadgeTone.Muted }\n"
      "}\n");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(text(harness->find("c99"), "shownText"), "99");
  // The cap starts at 100: 99 is still written out.
  EXPECT_EQ(text(harness->find("c100"), "shownText"), "99+");
  EXPECT_EQ(text(harness->find("c5000"), "shownText"), "99+");
  // The spoken text uses the real count, since "99+" would keep the number from a screen reader
  // user.
  EXPECT_EQ(text(harness->find("c5000"), "spokenLabel"), "5000 unread");
  EXPECT_EQ(harness->find("c99")->property("color").value<QColor>().rgba(), DesignColors::light().badge);
  EXPECT_EQ(harness->find("c5000")->property("color").value<QColor>().rgba(), DesignColors::light().tagSoft);
  auto* pill = qobject_cast<QQuickItem*>(harness->find("c5000"));
  EXPECT_EQ(pill->height(), 20);
  // The height is fixed while the width may grow with the text, but it never falls below the
  // height, which would squeeze the pill.
  EXPECT_GE(pill->width(), 20);
  language("tr");
  EXPECT_EQ(text(harness->find("c5000"), "spokenLabel"), QString::fromUtf8("5000 okunmamış"));
}

TEST_F(ViewFixture, ShellDestinationLabelBadgeHoverAndFocus) {
  QObject* root = view(
      "Row {\n"
      "  spacing: 20\n"
      "  ShellDestination { objectName: 'home'; label: 'Home'; glyph: 'home_outlined'; selectedGlyph: 'home' }\n"
      "  ShellDestination { objectName: 'chats'; label: 'Chats'; glyph: 'chat_outlined'; count: 3; selected: true }\n"
      "  ShellDestination { objectName: 'tab'; variant: NavVariant.Tab; label: 'A very long destination name'; glyph: "
      "'person' }\n"
      "}\n");
  ASSERT_NE(root, nullptr);
  auto* home = qobject_cast<QQuickItem*>(harness->find("home"));
  auto* chats = qobject_cast<QQuickItem*>(harness->find("chats"));
  EXPECT_EQ(home->width(), 44);
  EXPECT_EQ(text(home, "spokenLabel"), "Home");
  EXPECT_EQ(home->findChild<QQuickItem*>("rail-badge"), nullptr);  // made only with a count
  EXPECT_EQ(text(chats, "spokenLabel"), "Chats, 3 unread");
  EXPECT_TRUE(chats->findChild<QQuickItem*>("rail-badge")->isVisible());
  language("tr");
  EXPECT_EQ(text(chats, "spokenLabel"), "Chats, 3 unread");  // the same in every language

  // Hover tints only the destination that is not selected.
  auto groundOf = [](QQuickItem* d) {
    // The ground is a child item, so its colour is read from there and not from the destination
    // itself.
    return d->findChild<QQuickItem*>("destination-ground")->property("color").value<QColor>().rgba();
  };
  // With a width of 44, the point 22, 22 lies inside the item. The mouse has to move through the
  // window for hover to be noticed.
  QTest::mouseMove(harness->window(), home->mapToScene(QPointF(22, 22)).toPoint());
  EXPECT_EQ(groundOf(home), DesignColors::light().hover);
  QTest::mouseMove(harness->window(), chats->mapToScene(QPointF(22, 22)).toPoint());
  // Only alpha is compared: the selected item is also under the mouse, yet its ground stays fully
  // transparent.
  EXPECT_EQ(qAlpha(groundOf(chats)), 0);

  // Keyboard focus draws the ring (made only then); focus leaving removes it.
  const auto ringShown = [](QQuickItem* d) {
    auto* ring = d->findChild<QQuickItem*>("destination-focus-ring");
    // A ring that was never made and one that is hidden both count as not shown, so the check does
    // not depend on how the view removes it.
    return ring && ring->isVisible();
  };
  EXPECT_EQ(home->findChild<QQuickItem*>("destination-focus-ring"), nullptr);
  // The reason is given as Tab so that the focus counts as coming from the keyboard and not from a
  // click.
  home->forceActiveFocus(Qt::TabFocusReason);
  EXPECT_TRUE(ringShown(home));
  chats->forceActiveFocus(Qt::TabFocusReason);
  EXPECT_FALSE(ringShown(home));
  EXPECT_TRUE(ringShown(chats));

  auto* tab = qobject_cast<QQuickItem*>(harness->find("tab"));
  EXPECT_EQ(tab->height(), 64);
  auto* label = tab->findChild<QQuickItem*>("tab-label");
  // The long name has to be cut within its one line; wrapping would need more height than the
  // fixed 64.
  EXPECT_TRUE(label->property("truncated").toBool());
  EXPECT_EQ(label->property("lineCount").toInt(), 1);
}

TEST_F(ViewFixture, TheOwnFaceKeepsItsPlaceWhenTheSelectionChanges) {
  QObject* root =
      view("ShellDestination { label: 'You'; face: Component { InitialsAvatar { name: 'Ada'; size: 28 } } }\n");
  ASSERT_NE(root, nullptr);
  auto* ring = qobject_cast<QQuickItem*>(harness->find("face-ring"));
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->width(), 38);  // 28 + 3 + 3 of space + 2 + 2 of ring
  const QPointF before = ring->mapToScene(QPointF(0, 0));
  // The ring has its full size before selection and is merely transparent. The border is a grouped
  // property, so its colour is reached through the object it returns.
  EXPECT_EQ(qAlpha(ring->property("border").value<QObject*>()->property("color").value<QColor>().rgba()), 0);
  root->setProperty("selected", true);
  // Selecting may change the colour but not the position. A ring added only on selection would
  // push the face aside.
  EXPECT_EQ(ring->mapToScene(QPointF(0, 0)), before);
  EXPECT_EQ(ring->property("border").value<QObject*>()->property("color").value<QColor>().rgba(),
            DesignColors::light().accent);
}

}  // namespace
