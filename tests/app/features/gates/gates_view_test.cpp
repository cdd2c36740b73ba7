// The pages that stand in for the app and the update prompt: each as a table of its cases in both
// languages, every control found by its key; the suspension page's re-check, one at a time.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include "core/base/completer.h"
#include "core/session/device_tab.h"
#include "features/gates/another_tab_view_model.h"
#include "features/gates/suspended_view_model.h"
#include "features/gates/tab_update_view_model.h"
#include "features/gates/update_view_models.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/view_stage.h"

namespace ravok::gates {
namespace {

using ravok::test::QmlHarness;
using ravok::test::ViewStage;
using update::SelfUpdateState;

// A self-updater state with the given fields (the rest as a fresh state has them).
update::SelfUpdateState st(const update::SelfUpdateState::Changes& changes) {
  // Lets a case name only the fields it cares about. The rest keep the defaults of a new state.
  return update::SelfUpdateState{}.copyWith(changes);
}

const QString kGates = QStringLiteral("qrc:/qt/qml/Ravok/Features/Gates/");

// A missing item counts as not shown, so a control that the page never created passes the same
// check as a hidden one. In Qt Quick an item also reads as invisible while a parent is hidden.
bool shown(QObject* item) { return item && item->property("visible").toBool(); }
// The marker keeps a missing item apart from one whose text is empty.
QString textOf(QObject* item) { return item ? item->property("text").toString() : QStringLiteral("<none>"); }

void click(QmlHarness& harness, const QString& key) {
  auto* item = harness.find<QQuickItem>(key);
  ASSERT_NE(item, nullptr) << key.toStdString();
  // Emits the signal directly and sends no mouse event, so it gets through even to a disabled or
  // hidden control. Whether a button can be pressed has to be checked through its "enabled"
  // property. The ASSERT above leaves this helper only, not the test.
  QMetaObject::invokeMethod(item, "clicked");
}

// Counts what the pages ask the updater to do. The actions capture this, so it must outlive every
// model that was given them.
struct Pressed {
  int install = 0, later = 0, close = 0;
  QStringList opened;
  UpdateActions actions() {
    // Positional: install, later, close, open an address.
    return {[this] { ++install; }, [this] { ++later; }, [this] { ++close; }, [this](const QString& a) { opened << a; }};
  }
};

// --- the update-required page ---

struct UpdatePageCase {
  // Names the row in a failure message through SCOPED_TRACE.
  const char* name;
  SelfUpdateState state;
  std::optional<QString> address;
  const char* button;  // the button's English text, or null when there is none
  bool buttonEnabled;
  const char* line;  // the line under it (English), or null
  bool addressLink;  // the address as a link
  bool addressText;  // the address as plain text
};

// Carries tags so that a page which reads the address as markup fails the comparison. It is
// defined above the table because variables of one file are initialised in order, and the rows
// copy it.
const QString kAddress = QStringLiteral("https://example.com/<b>get</b>");

// Two things vary: whether the app can update itself and whether an address is known. With both,
// the address is a link beside the install button. With the address alone, the button opens it and
// the address is plain text. With neither, there is no button, only the line about where the app
// came from.
const UpdatePageCase kPageCases[] = {
    {"self-update", st({.available = true}), std::nullopt, "Get the new version", true, nullptr, false, false},
    {"updating", st({.available = true, .updating = true}), std::nullopt, "Updating…", false, nullptr, false, false},
    {"failed without address", st({.available = true, .failed = true}), std::nullopt, "Get the new version", true,
     "Get the newest Ravok from where you got this one.", false, false},
    {"failed with address", st({.available = true, .failed = true}), kAddress, "Get the new version", true,
     "Ravok couldn't update itself. Get the new version from the address below.", true, false},
    {"self-update and address", st({.available = true}), kAddress, "Get the new version", true, nullptr, true, false},
    {"nothing", st({}), std::nullopt, nullptr, false, "Get the newest Ravok from where you got this one.", false,
     false},
    {"address only", {}, kAddress, "Get the new version", true, nullptr, false, true},
};

struct GatesTest : ::testing::Test {
  ViewStage stage;
  Pressed pressed;
};

TEST_F(GatesTest, UpdatePageShowsEachCaseByItsKeys) {
  for (const UpdatePageCase& c : kPageCases) {
    SCOPED_TRACE(c.name);
    UpdatePageViewModel model({QStringLiteral("2.4.0"), c.address}, pressed.actions());
    model.show(c.state);
    // A new model and a new harness for each row, so nothing shown for one case is left for the
    // next.
    QmlHarness harness;
    ASSERT_NE(harness.load(QUrl(kGates + "UpdatePage.qml"), {{"viewModel", QVariant::fromValue(&model)}}), nullptr);
    EXPECT_NE(harness.find("update-screen"), nullptr);
    EXPECT_EQ(textOf(harness.find("gate-body")),
              "This version of Ravok is no longer supported. Version 2.4.0 or newer is needed to keep using it.");
    QObject* button = harness.find("update-button");
    EXPECT_EQ(shown(button), c.button != nullptr);
    if (c.button) {
      EXPECT_EQ(textOf(button), QString::fromUtf8(c.button));
      EXPECT_EQ(button->property("enabled").toBool(), c.buttonEnabled);
    }
    // The page has two separate lines and the state decides which one applies: "update-failed"
    // when the app can update itself, "update-newest-line" when it can't. The row "nothing"
    // therefore checks the second.
    QObject* line = harness.find(c.state.available ? "update-failed" : "update-newest-line");
    EXPECT_EQ(shown(line), c.line != nullptr);
    if (c.line) {
      EXPECT_EQ(textOf(line), QString::fromUtf8(c.line));
    }
    EXPECT_EQ(shown(harness.find("update-address-link")), c.addressLink);
    EXPECT_EQ(shown(harness.find("update-address")), c.addressText);
    if (c.addressLink) {
      EXPECT_EQ(textOf(harness.find("update-address-link")), kAddress);
    }
    if (c.addressText) {
      // The service's address is drawn as it came, never as markup.
      EXPECT_EQ(textOf(harness.find("update-address")), kAddress);
      EXPECT_EQ(harness.find("update-address")->property("textFormat").toInt(), int(Qt::PlainText));
    }
  }
}

TEST_F(GatesTest, UpdatePageButtonInstallsOrOpensTheAddressAndSpeaksTurkish) {
  UpdatePageViewModel selfUpdating({QStringLiteral("2.4.0"), kAddress}, pressed.actions());
  // Both ways are open here. The button must install and leave the address to the link, so one
  // click on each gives one install and one opened address.
  selfUpdating.show(st({.available = true}));
  QmlHarness harness;
  ASSERT_NE(harness.load(QUrl(kGates + "UpdatePage.qml"), {{"viewModel", QVariant::fromValue(&selfUpdating)}}),
            nullptr);
  click(harness, "update-button");
  click(harness, "update-address-link");
  EXPECT_EQ(pressed.install, 1);
  EXPECT_EQ(pressed.opened, QStringList{kAddress});
  // The page is already loaded, so its texts have to follow a change of language without a reload.
  stage.language(QStringLiteral("tr"), harness.engine());
  EXPECT_EQ(textOf(harness.find("gate-title")), "Ravok'u güncelle");
  EXPECT_EQ(textOf(harness.find("update-button")), "Yeni sürümü indir");
  selfUpdating.show(st({.available = true, .updating = true}));
  EXPECT_EQ(textOf(harness.find("update-button")), "Güncelleniyor…");
  // Called on the model and not through the button, so the guard tested is the model's own and not
  // the disabled state of the control.
  selfUpdating.press();
  EXPECT_EQ(pressed.install, 1) << "no second install while one runs";

  // Never given a state, so no self-update is available and the same press() opens the address.
  // The list then holds it twice, once from the link above and once from here, and the install
  // count stays at 1.
  UpdatePageViewModel addressOnly({QStringLiteral("2.4.0"), kAddress}, pressed.actions());
  addressOnly.press();
  EXPECT_EQ(pressed.opened, (QStringList{kAddress, kAddress}));
  EXPECT_EQ(pressed.install, 1);
}

// --- the update prompt ---

TEST_F(GatesTest, UpdatePromptStagesFollowTheState) {
  using Stage = UpdatePromptViewModel::Stage;
  struct Case {
    SelfUpdateState state;
    Stage stage;
  };
  // A ready update is offered whoever asked for it. Updating and failed count only together with
  // fromPrompt, so an install started from the page leaves the prompt hidden. fromPrompt alone
  // shows nothing.
  const Case cases[] = {{st({}), Stage::None},
                        {st({.ready = true}), Stage::Ready},
                        {st({.ready = true, .fromPrompt = true}), Stage::Ready},
                        {st({.updating = true}), Stage::None},
                        {st({.updating = true, .fromPrompt = true}), Stage::Updating},
                        {st({.failed = true}), Stage::None},
                        {st({.failed = true, .fromPrompt = true}), Stage::Failed},
                        {st({.fromPrompt = true}), Stage::None}};
  for (const Case& c : cases)
    EXPECT_EQ(UpdatePromptViewModel::stageOf(c.state), c.stage) << c.state.toString().toStdString();
}

TEST_F(GatesTest, UpdatePromptShowsEachStageByItsKeysInBothLanguages) {
  // In the two-element arrays index 0 is the English text and index 1 the Turkish one, as the
  // language loop below reads them. The four flags say which controls are visible.
  struct Case {
    const char* name;
    SelfUpdateState state;
    QString downloadAddress;
    QString title[2];
    QString body[2];
    bool install, later, close, link;
  };
  // Given to the ready rows too, where the link must stay hidden: an address alone is not enough,
  // the install has to have failed.
  const QString site = QStringLiteral("https://ravok.example/download/windows");
  const Case cases[] = {
      {"ready",
       st({.ready = true, .version = QStringLiteral("2.5.0")}),
       site,
       {"Update ready", "Güncelleme hazır"},
       {"Ravok 2.5.0 is downloaded. Ravok restarts to install it.",
        "Ravok 2.5.0 indirildi. Yüklemek için Ravok yeniden başlar."},
       true,
       true,
       false,
       false},
      {"ready without version",
       st({.ready = true}),
       site,
       {"Update ready", "Güncelleme hazır"},
       {"Ravok  is downloaded. Ravok restarts to install it.", "Ravok  indirildi. Yüklemek için Ravok yeniden başlar."},
       true,
       true,
       false,
       false},
      {"failed with address",
       st({.version = QStringLiteral("2.5.0"), .failed = true, .fromPrompt = true}),
       site,
       {"Update failed", "Güncelleme yüklenemedi"},
       {"Ravok 2.5.0 couldn't be installed. Download it from the address below.",
        "Ravok 2.5.0 yüklenemedi. Aşağıdaki adresten indir."},
       false,
       false,
       true,
       true},
      {"failed without address",
       st({.failed = true, .fromPrompt = true}),
       QString(),
       {"Update failed", "Güncelleme yüklenemedi"},
       {"Get the newest Ravok from where you got this one.",
        "Ravok'un en yeni sürümünü bu sürümü aldığın yerden indir."},
       false,
       false,
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdatePromptViewModel model(pressed.actions(), c.downloadAddress);
    model.show(c.state);
    QmlHarness harness;
    ASSERT_NE(harness.load(QUrl(kGates + "UpdatePrompt.qml"), {{"viewModel", QVariant::fromValue(&model)}}), nullptr);
    // The same loaded prompt is checked in both languages, so the texts must follow the switch.
    for (int language = 0; language < 2; ++language) {
      stage.language(language ? QStringLiteral("tr") : QStringLiteral("en"), harness.engine());
      EXPECT_TRUE(shown(harness.find("update-prompt")));
      EXPECT_EQ(textOf(harness.find("update-prompt-title")), c.title[language]);
      EXPECT_EQ(textOf(harness.find("update-prompt-body")), c.body[language]);
    }
    // The stage is shared by all rows, so the language is put back before the next one.
    stage.language(QStringLiteral("en"), harness.engine());
    EXPECT_EQ(shown(harness.find("update-install")), c.install);
    EXPECT_EQ(shown(harness.find("update-later")), c.later);
    EXPECT_EQ(shown(harness.find("update-close")), c.close);
    EXPECT_EQ(shown(harness.find("update-prompt-address-link")), c.link);
  }
}

TEST_F(GatesTest, UpdatePromptButtonsCallTheUpdaterAndHideWhenNothingIsOffered) {
  UpdatePromptViewModel model(pressed.actions(), QStringLiteral("https://ravok.example/download/windows"));
  QmlHarness harness;
  ASSERT_NE(harness.load(QUrl(kGates + "UpdatePrompt.qml"), {{"viewModel", QVariant::fromValue(&model)}}), nullptr);
  // No state has been shown yet, so the prompt starts hidden.
  EXPECT_FALSE(shown(harness.find("update-prompt")));
  model.show(st({.ready = true, .version = QStringLiteral("2.5.0")}));
  click(harness, "update-later");
  click(harness, "update-install");
  EXPECT_EQ(pressed.later, 1);
  EXPECT_EQ(pressed.install, 1);
  // While the install runs both buttons stay in place but are disabled, and the install button
  // carries the progress text.
  model.show(st({.version = QStringLiteral("2.5.0"), .updating = true, .fromPrompt = true}));
  EXPECT_EQ(textOf(harness.find("update-install")), "Updating…");
  EXPECT_FALSE(harness.find("update-install")->property("enabled").toBool());
  EXPECT_FALSE(harness.find("update-later")->property("enabled").toBool());
  // After a failure the other two controls take over: the link passes on exactly the address given
  // to the model, and close is counted apart from later.
  model.show(st({.version = QStringLiteral("2.5.0"), .failed = true, .fromPrompt = true}));
  click(harness, "update-prompt-address-link");
  click(harness, "update-close");
  EXPECT_EQ(pressed.opened, QStringList{"https://ravok.example/download/windows"});
  EXPECT_EQ(pressed.close, 1);
  // A failure of an install from the page is not the prompt's.
  model.show(st({.available = true, .failed = true}));
  EXPECT_FALSE(shown(harness.find("update-prompt")));
}

// --- the suspension page ---

struct SuspendedTest : GatesTest {
  // Scripts the suspension page's three ways out: the re-check, signing out and writing to
  // support. The counters tell how often each was asked for.
  int rechecks = 0;
  int signOuts = 0;
  int mails = 0;
  std::optional<Completer<void>> pending;  // while set, a re-check waits on it

  // The first hook counts the re-check, then waits until finishRecheck() lets it go on. It always
  // ends by throwing, which stands for an account that is still suspended.
  SuspendedPageHooks hooks() {
    return {[this]() -> QCoro::Task<void> {
              ++rechecks;
              // Each re-check gets a new completer, since the last one is already complete and
              // would not hold the next.
              pending.emplace();
              co_await pending->wait();
              throw std::runtime_error("still suspended");
            },
            [this] { ++signOuts; }, [this] { ++mails; }};
  }
  // Needs a re-check to have started, because pending is empty before that. The short wait lets
  // the resumed coroutine run to its end before the test goes on.
  void finishRecheck() {
    pending->complete();
    ravok::test::sleepUntil([] { return false; }, 5);
  }
};

TEST_F(SuspendedTest, ShowsTheReasonAsPlainTextOnlyWhenThereIsOne) {
  struct Case {
    QString reason;
    bool box;
    QString shownReason;
  };
  // The outer white space goes, while tags and the "&amp;" inside stay exactly as they came. A
  // reason of white space alone is treated like an empty one and hides the box.
  const Case cases[] = {
      {QStringLiteral("  Spam <b>links</b> &amp; more \n"), true, QStringLiteral("Spam <b>links</b> &amp; more")},
      {QStringLiteral(" \t\n "), false, QString()},
      {QString(), false, QString()}};
  for (const Case& c : cases) {
    SuspendedPageViewModel model({c.reason, std::nullopt}, hooks(), QStringLiteral("help@ravok.example"), stage.clock);
    QmlHarness harness;
    ASSERT_NE(harness.load(QUrl(kGates + "SuspendedPage.qml"), {{"viewModel", QVariant::fromValue(&model)}}), nullptr);
    EXPECT_NE(harness.find("suspended-screen"), nullptr);
    EXPECT_EQ(shown(harness.find("suspended-reason-box")), c.box);
    EXPECT_EQ(textOf(harness.find("suspended-reason")), c.shownReason);
    EXPECT_EQ(textOf(harness.find("support-email")), "To ask about it, write to help@ravok.example.");
    stage.language(QStringLiteral("tr"), harness.engine());
    EXPECT_EQ(textOf(harness.find("gate-title")), "Hesabın askıya alındı");
    EXPECT_EQ(textOf(harness.find("suspended-sign-out")), "Çıkış yap");
    // Back to English for the next case, which starts by reading the English support line.
    stage.language(QStringLiteral("en"), harness.engine());
  }
}

TEST_F(SuspendedTest, SignOutAndSupportAndTheSigningOutMark) {
  SuspendedPageViewModel model({QStringLiteral("Spam"), std::nullopt}, hooks(), QStringLiteral("help@ravok.example"),
                               stage.clock);
  QmlHarness harness;
  ASSERT_NE(harness.load(QUrl(kGates + "SuspendedPage.qml"), {{"viewModel", QVariant::fromValue(&model)}}), nullptr);
  click(harness, "support-email");
  click(harness, "suspended-sign-out");
  EXPECT_EQ(mails, 1);
  EXPECT_EQ(signOuts, 1);
  // Signing out is marked from outside the page. From then on the button shows it and is disabled,
  // and the direct call below proves that the model ignores a second request too.
  model.setSigningOut(true);
  QObject* button = harness.find("suspended-sign-out");
  EXPECT_EQ(textOf(button), "Signing out…");
  EXPECT_FALSE(button->property("enabled").toBool());
  model.signOut();
  EXPECT_EQ(signOuts, 1);
}

TEST_F(SuspendedTest, RechecksEveryPeriodAndOnResumeNeverTwoAtOnce) {
  // Held by pointer so that the page can be destroyed in the middle of a re-check further down.
  auto model = std::make_unique<SuspendedPageViewModel>(network::AccountSuspension{}, hooks(), QString(), stage.clock);
  // The period is 60,000 ms. One short of it nothing has run, and the single millisecond that
  // follows brings the first re-check, so none is made at the start.
  stage.clock.advance(Millis(59'999));
  EXPECT_EQ(rechecks, 0);
  stage.clock.advance(Millis(1));
  EXPECT_EQ(rechecks, 1);
  // The first re-check is still waiting in the hook. Two returns to the app and a full period must
  // all be dropped, not saved up for later.
  model->onResumed();
  model->onResumed();
  stage.clock.advance(Millis(60'000));
  EXPECT_EQ(rechecks, 1) << "a return or a tick while one runs starts none";
  finishRecheck();  // it fails: the page stays and the next one may run
  // The failure has cleared the way, so this return starts the second re-check at once, without
  // waiting for the period.
  model->onResumed();
  EXPECT_EQ(rechecks, 2);
  // The page goes while its re-check waits: the check ends without it and no tick follows.
  model.reset();
  // Completes the second re-check after its page is gone, which must end quietly.
  finishRecheck();
  // Two full periods pass without a tick, so the timer went away together with the page.
  stage.clock.advance(Millis(120'000));
  EXPECT_EQ(rechecks, 2);
}

// --- the another-tab page, over a scripted lock ---

class ScriptedLock final : public session::TabLock {
 public:
  // While false, claim() is refused and the tab starts out as not being the one in use.
  bool granted = false;
  // What the tab holding the lock reports about itself. It is read at each question, so a test can
  // let the call end between two attempts.
  std::optional<bool> inCall = false;
  Completer<void> takeOverDone;
  QCoro::Task<bool> claim() override { co_return granted; }
  QCoro::Task<std::optional<bool>> holderInCall() override { co_return std::optional<bool>(inCall); }
  // Stays open until the test completes takeOverDone, which keeps the taking-over state long
  // enough to be checked.
  QCoro::Task<void> takeOver() override { co_await takeOverDone.wait(); }
  // Waits on a completer that nobody can complete, so once the lock is held it is never reported
  // as lost.
  QCoro::Task<void> lost() override { co_await Completer<void>().wait(); }
};

TEST_F(GatesTest, AnotherTabPageFollowsTheTabThroughTheCallWarning) {
  ScriptedLock lock;
  // With a call in the other tab, the first press must stop at the warning and not take over.
  lock.inCall = true;
  session::DeviceTab tab(lock);
  EXPECT_FALSE(ravok::test::await(tab.start()));
  AnotherTabViewModel model(tab);
  QmlHarness harness;
  ASSERT_NE(harness.load(QUrl(kGates + "AnotherTabPage.qml"), {{"viewModel", QVariant::fromValue(&model)}}), nullptr);
  EXPECT_EQ(textOf(harness.find("another-tab-text")),
            "Ravok runs in one tab at a time. Use it here, and the other tab stops.");
  ASSERT_TRUE(harness.find("another-tab-use-here")->property("enabled").toBool());
  click(harness, "another-tab-use-here");
  // The answer about the call arrives through a coroutine, so the test waits for the state and
  // gives up after the limit.
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return tab.state() == session::DeviceTabState::warningCall; }, 1000));
  EXPECT_EQ(textOf(harness.find("another-tab-text")), "The other tab is in a call. Using Ravok here ends it.");
  EXPECT_TRUE(shown(harness.find("another-tab-end-call")));
  stage.language(QStringLiteral("tr"), harness.engine());
  EXPECT_EQ(textOf(harness.find("another-tab-cancel")), "İptal");
  stage.language(QStringLiteral("en"), harness.engine());
  click(harness, "another-tab-cancel");
  // Cancelling takes effect at once and leads back to the first view, where the button can be
  // pressed again.
  EXPECT_EQ(tab.state(), session::DeviceTabState::elsewhere);
  EXPECT_TRUE(harness.find("another-tab-use-here")->property("enabled").toBool());
  EXPECT_FALSE(shown(harness.find("another-tab-cancel")));

  // The call is over, so the same button now skips the warning and goes straight to taking over.
  lock.inCall = false;
  click(harness, "another-tab-use-here");
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return tab.state() == session::DeviceTabState::takingOver; }, 1000));
  EXPECT_FALSE(harness.find("another-tab-use-here")->property("enabled").toBool())
      << "shown disabled while taking over";
  // Only now does the take-over finish and the tab become the holder.
  lock.takeOverDone.complete();
  EXPECT_TRUE(ravok::test::sleepUntil([&] { return tab.state() == session::DeviceTabState::holding; }, 1000));
}

// --- the tab update notice (browser builds) ---

struct TabUpdateNotice {
  // A running build "1.0.11" that asks for the deployed one through a callback. The callback
  // captures this and reads deployed at each check, so the object must stay in place and a test
  // can set the version after building it.
  explicit TabUpdateNotice(Clock& clock)
      : update(
            QStringLiteral("1.0.11"),
            [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(deployed); }, clock) {}
  std::optional<QString> deployed;
  // Stands between deployed, which its callback reads, and model, which is built from it. Members
  // are initialised in this order, so it must be kept.
  update::TabUpdate update;
  int reloads = 0;
  TabUpdatePromptViewModel model{update, [this] { ++reloads; }};
};

TEST_F(GatesTest, TabUpdateNoticeShowsANewerBuildAndItsButtonsWork) {
  TabUpdateNotice notice(stage.clock);
  QmlHarness harness;
  ASSERT_NE(harness.load(QUrl(kGates + "TabUpdatePrompt.qml"), {{"viewModel", QVariant::fromValue(&notice.model)}},
                         QSize(900, 640)),
            nullptr);
  EXPECT_FALSE(shown(harness.find("tab-update-prompt")));
  // Newer than the running "1.0.11", so the check that follows has something to offer. The check
  // is called directly, and the clock doesn't have to move.
  notice.deployed = QStringLiteral("1.0.12");
  ravok::test::await(notice.update.check());
  ASSERT_TRUE(shown(harness.find("tab-update-prompt")));
  EXPECT_EQ(textOf(harness.find("tab-update-reload")), "Reload");
  stage.language(QStringLiteral("tr"), harness.engine());
  EXPECT_EQ(textOf(harness.find("tab-update-later")), "Daha sonra");
  EXPECT_EQ(textOf(harness.find("tab-update-reload")), "Yeniden yükle");
  stage.language(QStringLiteral("en"), harness.engine());
  // The hook only counts, so the notice is still there afterwards and "later" can be tried on it.
  // That second button does hide it.
  click(harness, "tab-update-reload");
  EXPECT_EQ(notice.reloads, 1);
  click(harness, "tab-update-later");
  EXPECT_FALSE(shown(harness.find("tab-update-prompt")));
}

TEST_F(SuspendedTest, Shots) {
  // The models of the picture tests are declared before their harnesses, so the QML is always
  // destroyed first.
  SuspendedPageViewModel model({QStringLiteral("Sending the same link to many people."), std::nullopt}, hooks(),
                               QStringLiteral("help@ravok.example"), stage.clock);
  QmlHarness harness;
  ASSERT_NE(
      harness.load(QUrl(kGates + "SuspendedPage.qml"), {{"viewModel", QVariant::fromValue(&model)}}, QSize(900, 640)),
      nullptr);
  stage.shoot(harness, QStringLiteral("gates-suspended"));
}

TEST_F(GatesTest, Shots) {
  UpdatePageViewModel page({QStringLiteral("2.4.0"), QStringLiteral("https://ravok.example/download/windows")},
                           pressed.actions());
  // Failed with an address known, which puts the button, the failure line and the link into one
  // picture.
  page.show(st({.available = true, .failed = true}));
  QmlHarness harness;
  ASSERT_NE(harness.load(QUrl(kGates + "UpdatePage.qml"), {{"viewModel", QVariant::fromValue(&page)}}, QSize(900, 640)),
            nullptr);
  stage.shoot(harness, QStringLiteral("gates-update-page"));

  // No address is needed, since a ready update doesn't show one.
  UpdatePromptViewModel prompt(pressed.actions(), QString());
  prompt.show(st({.ready = true, .version = QStringLiteral("2.5.0")}));
  QmlHarness promptHarness;
  ASSERT_NE(promptHarness.load(QUrl(kGates + "UpdatePrompt.qml"), {{"viewModel", QVariant::fromValue(&prompt)}},
                               QSize(900, 640)),
            nullptr);
  stage.shoot(promptHarness, QStringLiteral("gates-update-prompt"));

  TabUpdateNotice notice(stage.clock);
  notice.deployed = QStringLiteral("1.0.12");
  // Without this check the notice would stay hidden and the picture would lack it.
  ravok::test::await(notice.update.check());
  QmlHarness noticeHarness;
  ASSERT_NE(noticeHarness.load(QUrl(kGates + "TabUpdatePrompt.qml"),
                               {{"viewModel", QVariant::fromValue(&notice.model)}}, QSize(900, 640)),
            nullptr);
  stage.shoot(noticeHarness, QStringLiteral("gates-tab-update"));
}

}  // namespace
}  // namespace ravok::gates
