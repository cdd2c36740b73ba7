// The settings views over fakes: the list below 720 and the workspace from 720 with the bodies,
// the rows' keys, the preference choices, storage, and the overlays (deletion, feedback, what's new).

#include <gtest/gtest.h>
#include <QJSEngine>
#include <QQuickItem>
#include <QTest>

#include "core/settings/language.h"
#include "core/settings/simple_settings.h"
#include "core/tray/tray_prefs.h"
#include "features/settings/delete_account_view_model.h"
#include "features/settings/feedback_form.h"
#include "features/settings/preference_view_models.h"
#include "features/settings/settings_bodies.h"
#include "features/settings/whats_new_sheet.h"
#include "settings_fakes.h"
#include "shared/design/overlays/qml_overlay_presenter.h"
#include "support/fake_secure_store.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/view_stage.h"

namespace ravok::settings_screens {
namespace {

using namespace ravok::settings_screens::test;
using ravok::test::await;
using ravok::test::QmlHarness;
using ravok::test::ViewStage;

// The view model is a required property, so it has to be passed when the scene is made.
// OverlayLayer comes after the page because later siblings are drawn above earlier ones.
const QByteArray kScene = R"(
import QtQuick
import Ravok.Design
import Ravok.Features.Settings

Item {
    id: scene

    required property SettingsPageViewModel viewModel

    SettingsPage {
        anchors.fill: parent
        viewModel: scene.viewModel
    }
    OverlayLayer {
        anchors.fill: parent
    }
}
)";

// The order of the members matters: the services are built from `store` and the presenter from the
// stage's clock. `harness` stands last and so is destroyed first, which takes the QML scene down
// before the model and the presenter it uses.
struct SettingsViewTest : ::testing::Test {
  ViewStage stage;
  design::QmlOverlayPresenter presenter{stage.clock};
  ravok::test::FakeSecureStore store;
  settings::ThemeModeService theme{store};
  settings::LanguageChoiceService language{store};
  settings::AutoDownloadPolicyService media{store, [] { return []() -> QCoro::Task<bool> { co_return true; }(); }};
  settings::ReadReceiptToggleService receipts{store};
  tray::TrayPrefs tray{store};
  FakeStoredMedia stored;
  FakeSession session;
  FakeDeletionSteps steps;
  FakeFeedback feedback;
  QStringList pushed;
  SettingsBodies bodies;
  std::unique_ptr<SettingsPageViewModel> model;
  QmlHarness harness;

  SettingsViewTest() {
    design::QmlOverlayPresenter::install(&presenter);
    stage.theme.setReducedMotion(true);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(stage.clock.nowMs(), Qt::UTC);
    // holiday.jpg and notes.pdf expire in the future and can be fetched again. talk.mp4 has no
    // expiry and is the only copy, so both storage sections have something to show.
    stored.rows = {file("dm/11111111-1111-4111-8111-111111111111", "holiday.jpg", 2'400'000, now.addDays(3)),
                   file("dm/22222222-2222-4222-8222-222222222222", "talk.mp4", 48'000'000, std::nullopt),
                   file("com/33333333-3333-4333-8333-333333333333", "notes.pdf", 1536, now.addDays(1))};
    // The fifth place is the switch for browser notifications. It is null here, and the test of
    // the notifications page passes its own.
    OwnBodyServices services{&theme, &language, &media, &receipts, nullptr, &tray, &stored, [] {}};
    addOwnSettingsBodies(bodies, env(), services);
    SettingsPageParts parts;
    parts.session = &session;
    parts.theme = &theme;
    parts.language = &language;
    parts.media = &media;
    // harness.root() is read when the row is clicked. At this point no scene has been loaded yet.
    parts.openFeedback = [this] { runDetached("feedback", showFeedbackSheet(env(), &feedback, harness.root())); };
    parts.openDeleteAccount = [this] { openDeletion(); };
    parts.askEraseAndRevoke = []() -> QCoro::Task<bool> { co_return true; };
    // The remembered category outlives a test, so it has to be forgotten before the model is made
    // and reads it.
    SettingsPageViewModel::forgetRememberedCategory();
    model = std::make_unique<SettingsPageViewModel>(env(), bodies, parts);
  }
  // The installed presenter is a member of this fixture. Left installed, the pointer would dangle
  // once the test is over.
  ~SettingsViewTest() override { design::QmlOverlayPresenter::install(nullptr); }

  static storage::MediaFile file(const QString& key, const QString& name, qint64 size, std::optional<QDateTime> at) {
    storage::MediaFile row;
    row.storageKey = key;
    row.filename = name;
    row.sizeBytes = size;
    row.expiresAt = at;
    return row;
  }
  SettingsEnv env() {
    SettingsNavigation moves;
    moves.push = [this](const QString& location) { pushed << location; };
    moves.go = [](const QString&) {};
    moves.pop = [] {};
    moves.canPop = [] { return false; };
    return SettingsEnv{stage.clock, stage.translations, presenter, moves, [] { return false; }, nullptr};
  }
  void openDeletion() {
    DeleteAccountParts parts;
    parts.steps = &steps;
    runDetached("deletion", showDeleteAccount(env(), parts));
  }
  // ASSERT needs a void function and returns just from this one. After a failure here the calling
  // test goes on, so the first failure in its output is the one to read.
  void show(QSize size) {
    ASSERT_NE(harness.loadInline(kScene, {{"viewModel", QVariant::fromValue(model.get())}}, size), nullptr);
    // Typed keys go to the active window, so the test waits for it before going on.
    harness.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
    settle();
  }
  // The fake clock and the event loop are run in turns, because a flushed timer can post events
  // and an event can start a timer. Ten rounds are the limit for such a chain.
  void settle() {
    for (int i = 0; i < 10; ++i) {
      stage.clock.flush();
      QCoreApplication::processEvents();
    }
  }
  // Sets the size on the root item as well as on the window, so the page's width doesn't rest on
  // the root following the window. The root has to be an Item.
  void resize(int width, int height) {
    harness.window()->resize(width, height);
    qobject_cast<QQuickItem*>(harness.root())->setSize(QSizeF(width, height));
    settle();
  }
  // Searches depth first and returns the first match. A hidden item ends the search in its whole
  // subtree, so a match inside a hidden pane isn't found. Visible doesn't mean on screen here: an
  // item scrolled out of view still counts.
  static QQuickItem* visibleUnder(QQuickItem* item, const QString& key) {
    if (!item || !item->isVisible()) return nullptr;
    if (item->objectName() == key) return item;
    for (QQuickItem* child : item->childItems()) {
      if (QQuickItem* hit = visibleUnder(child, key)) return hit;
    }
    return nullptr;
  }
  // The visible item of that key, waited for up to two seconds.
  QQuickItem* visibleItem(const QString& key) {
    // The lambda fills this variable on each try. It is still null when the two seconds pass
    // without a match.
    QQuickItem* found = nullptr;
    ravok::test::sleepUntil(
        [&] {
          found = visibleUnder(harness.window()->contentItem(), key);
          return found != nullptr;
        },
        2000);
    return found;
  }
  void click(const QString& key) {
    // A list made anew (the categories after a change of language) places its rows once events run.
    settle();
    QQuickItem* item = visibleItem(key);
    ASSERT_NE(item, nullptr) << key.toStdString();
    // Clicks the middle of the item in window coordinates, through the real mouse path. Something
    // lying above the item would take the click instead.
    const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(harness.window(), Qt::LeftButton, {}, at);
    settle();
  }
};

TEST_F(SettingsViewTest, TheListPushesEntriesAndTheWorkspaceShowsBodiesBesideTheCategories) {
  // 500 is below 720, so this is the list with one pane, and a click on a row pushes its route.
  show(QSize(500, 900));
  EXPECT_NE(visibleItem("settings-list"), nullptr);
  EXPECT_EQ(harness.find("settings-split-column"), nullptr);
  EXPECT_EQ(harness.find("settings_notifications_row"), nullptr) << "never in this build";
  click("settings_theme_row");
  click("settings_profile_row");
  EXPECT_EQ(pushed, QStringList({"/settings/appearance", "/settings/profile"}));

  // The same page now has two panes. A click on a row no longer leaves the page but changes the
  // body beside the categories.
  resize(1000, 720);
  ASSERT_NE(visibleItem("settings-split-column"), nullptr);
  EXPECT_NE(visibleItem("settings-detail-profile"), nullptr) << "Profile first";
  EXPECT_NE(visibleItem("settings-stand-in"), nullptr) << "the profile body has not landed";
  click("settings_storage_row");
  EXPECT_NE(visibleItem("storage_section_refetchable"), nullptr);
  EXPECT_EQ(model->rememberedCategory(), "storage");
  click("settings_theme_row");
  click("theme_mode_dark");
  EXPECT_EQ(store.value("theme_mode"), "dark");
  EXPECT_EQ(harness.find("settings_theme_row")->property("title").toString(), "Appearance");
  // Going below 720 and back passes through the one-pane list. The body that returns has to be the
  // one chosen last.
  resize(600, 720);
  resize(1000, 720);
  EXPECT_NE(visibleItem("settings-detail-appearance"), nullptr) << "the remembered category outlives narrowing";
}

// The notifications page shows what its switch holds: where notices cannot be had, a tap asks the
// switch and the switch moves back to off.
TEST_F(SettingsViewTest, TheNotificationsSwitchShowsWhatItsServiceHolds) {
  // setOn() notes what was asked and reports a change, but isOn() stays false. The view has to
  // read the value again on changed() and can't keep the state the click gave it.
  struct Notices final : BrowserNotificationSwitch {
    bool supported() const override { return false; }
    bool isOn() const override { return false; }
    bool blockedByBrowser() const override { return false; }
    QCoro::Task<void> setOn(bool on) override {
      asked << on;
      emit changed();
      co_return;
    }
    QList<bool> asked;
  } notices;
  // A separate set of bodies, because the fixture's own was filled with a null switch.
  SettingsBodies own;
  addOwnSettingsBodies(own, env(), OwnBodyServices{&theme, &language, &media, &receipts, &notices, &tray, &stored, {}});
  // The body is made without a parent and owned by this pointer. It is declared before `page`, so
  // the QML that uses it is gone first.
  std::unique_ptr<QObject> body(makeSettingsBody(own, env(), QStringLiteral("notifications"), nullptr));
  ASSERT_NE(qobject_cast<NotificationSettingsModel*>(body.get()), nullptr) << "the page's body, not a stand-in";
  QmlHarness page;
  // Loads the page's body alone, without the list or the workspace around it.
  ASSERT_NE(page.load(QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Settings/NotificationSettingsBody.qml")),
                      {{"viewModel", QVariant::fromValue(body.get())}}, QSize(480, 200)),
            nullptr);
  settle();
  auto* toggle = page.find<QQuickItem>(QStringLiteral("notifications_switch"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(toggle->property("checked").toBool());
  QTest::mouseClick(page.window(), Qt::LeftButton, {},
                    toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)).toPoint());
  settle();
  // One click asks once, for on. The check after it shows that the switch didn't stay there.
  EXPECT_EQ(notices.asked, QList<bool>{true});
  EXPECT_FALSE(toggle->property("checked").toBool()) << "the switch shows the service's value";
}

// Walks through the screens in one run, each step starting where the last one ended. Most pictures
// of an overlay or an empty state come after a wait for an item that belongs to it, so a picture
// isn't taken too early.
TEST_F(SettingsViewTest, Shots) {
  steps.facts.servers = {ownedServer("s1", "Makers guild", {member("u-bea", "Bea", "bea")}),
                         ownedServer("s2", "Quiet place")};
  network::BotGoingWithAccount bot;
  bot.id = "b1";
  bot.username = "helper_bot";
  steps.facts.bots = {bot};
  show(QSize(480, 860));
  stage.shoot(harness, "settings-list");
  resize(1100, 720);
  click("settings_storage_row");
  stage.shoot(harness, "settings-storage");
  click("settings_media_row");
  stage.shoot(harness, "settings-media");
  // The rows are emptied while another category is open. Coming back to storage lists the files
  // again, which brings up the empty state.
  stored.rows.clear();
  click("settings_storage_row");
  ASSERT_NE(visibleItem("storage_empty"), nullptr);
  stage.shoot(harness, "settings-storage-empty");
  click("settings_windows_row");
  stage.shoot(harness, "settings-windows");
  click("settings_about_row");
  stage.shoot(harness, "settings-about");
  click("settings_delete_account_row");
  ASSERT_NE(visibleItem("delete-account-server-s1"), nullptr);
  stage.shoot(harness, "settings-delete-account");
  // The dialog lies above the page, so it has to be closed before the next row can be clicked.
  click("form-dialog-close");
  click("settings_feedback_row");
  ASSERT_NE(visibleItem("feedback-words"), nullptr);
  // Nothing clicks the field first. The words reach it only if the sheet gives it the focus when
  // it opens.
  ravok::test::typeKeys(harness.window(), u"The call bar hides the composer.");
  settle();
  stage.shoot(harness, "settings-feedback");
  click("form-dialog-cancel");
  // With 1.0.9 seen, the sheet gets the entries of 1.0.11 and 1.0.10.
  runDetached("notes", showWhatsNewSheet(env(), whatsNewDue("1.0.9", true).entries));
  ASSERT_NE(visibleItem("whats-new-got-it"), nullptr);
  stage.shoot(harness, "settings-whats-new");
  click("whats-new-got-it");
}

}  // namespace
}  // namespace ravok::settings_screens
namespace ravok::settings_screens {
namespace {

// The workspace's categories are made anew on every change of the entries (a value, the language);
// the shown body once went blank with it, its component collected by the script engine.
TEST_F(SettingsViewTest, TheShownBodyOutlivesAChangeOfTheEntries) {
  show(QSize(1000, 720));
  click("settings_storage_row");
  ASSERT_NE(visibleItem("storage_section_refetchable"), nullptr);
  click("settings_theme_row");
  click("theme_mode_dark");
  QJSEngine* engine = qjsEngine(harness.root());
  ASSERT_NE(engine, nullptr);
  // Forces the collection that would otherwise come at some unknown moment. A component held by
  // nothing but a script value would be lost here, and the body with it.
  engine->collectGarbage();
  settle();
  EXPECT_NE(visibleItem("theme_mode_dark"), nullptr);
  // A change of language makes the rows anew once more, so the collection is repeated after it.
  stage.language("tr", harness.engine());
  engine->collectGarbage();
  settle();
  EXPECT_NE(visibleItem("theme_mode_dark"), nullptr);
  stage.language("en", harness.engine());
}

}  // namespace
}  // namespace ravok::settings_screens

namespace ravok::settings_screens {
namespace {

// The states beside the list, each in the workspace: the spinner while the first list loads, the
// failure with "Try again", and the empty state.
TEST_F(SettingsViewTest, StorageShowsItsSpinnerItsFailureAndItsEmptyState) {
  // Both are set before the page is opened. The first list call then waits, which keeps the
  // spinner up, and fails as soon as release() lets it go on.
  stored.hold = true;
  stored.listFails = true;
  show(QSize(1000, 720));
  click("settings_storage_row");
  EXPECT_NE(visibleItem("storage_loading"), nullptr);
  stored.release();
  settle();
  EXPECT_NE(visibleItem("storage_failed"), nullptr);
  // The fake is put right before the click, because trying again lists the files at once.
  stored.listFails = false;
  stored.rows.clear();
  click("storage_try_again");
  EXPECT_NE(visibleItem("storage_empty"), nullptr);
  // Looks just once. visibleItem() would wait its full two seconds for an item that has to be
  // absent, and the line before has already waited for the new state.
  EXPECT_EQ(visibleUnder(harness.window()->contentItem(), "storage_failed"), nullptr);
}

}  // namespace
}  // namespace ravok::settings_screens
