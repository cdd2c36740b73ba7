// The root view over the router and the stores: restore asked once, the gates in their order and
// what lies below them made afresh, the router's pages kept by key across pushes, theme and
// language switches, and an empty routed page under working layers.

#include <gtest/gtest.h>

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "app/app_entry.h"
#include "app/call_holders.h"
#include "app/root_view_model.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/view_stage.h"

namespace ravok::app {
namespace {

using ravok::test::QmlHarness;
using ravok::test::ViewStage;

// A self-updater state with the given fields (the rest as a fresh state has them).
update::SelfUpdateState st(const update::SelfUpdateState::Changes& changes) {
  return update::SelfUpdateState{}.copyWith(changes);
}

// The voice holder as the root view's layers see it: a status and a channel name the test sets.
class StagedVoice final : public home::VoiceSource {
 public:
  void setStatus(lifecycle::VoiceStatus status, QString name) {
    status_ = status;
    name_ = std::move(name);
    emit changed();
  }
  void requestLeave() { setStatus(lifecycle::VoiceStatus::out, QString()); }
  bool barShows() const override { return status_ != lifecycle::VoiceStatus::out; }
  bool inChannel() const override { return status_ == lifecycle::VoiceStatus::inChannel; }
  QString channelName() const override { return name_; }
  void reveal() override {}

 private:
  lifecycle::VoiceStatus status_ = lifecycle::VoiceStatus::out;
  QString name_;
};

struct RootViewTest : ::testing::Test {
  ViewStage stage;
  network::AppUpdateStore updates;
  session::AccountSuspensionStore suspension;
  navigation::RouteSession session;
  navigation::Router router{[this] { return session; }};
  PageDirectory pages;
  int restores = 0;
  int quits = 0;
  // The call layers follow these when they are given.
  CallStateHolder calls{router};
  StagedVoice rooms;
  CallStateHolder* call = nullptr;
  StagedVoice* voice = nullptr;
  std::unique_ptr<RootViewModel> model;
  QmlHarness harness;

  RootViewTest() {
    pages.add("LaunchPage", {QUrl("qrc:/qt/qml/Ravok/Features/Router/LaunchPage.qml"), {}});
    pages.add("SignInPage", {QUrl::fromLocalFile(RAVOK_TESTS_DIR "/app/app/qml/FormPage.qml"), {}});
  }

  QObject* show(bool routed = true) {
    if (routed) router.refresh();
    model = std::make_unique<RootViewModel>(parts());
    return harness.load(rootViewUrl(), {{"viewModel", QVariant::fromValue(model.get())}});
  }
  RootViewParts parts() {
    RootViewParts parts;
    parts.updates = &updates;
    parts.suspension = &suspension;
    parts.router = &router;
    parts.pages = &pages;
    parts.clock = &stage.clock;
    parts.restoreSession = [this] { ++restores; };
    parts.quit = [this] { ++quits; };
    parts.call = call;
    parts.voice = voice;
    return parts;
  }
  // Lets the gates' loaders drop what they took down, and a theme change run its course.
  void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    stage.clock.advance(Millis(250));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QQuickItem* item(const QString& key) { return harness.find<QQuickItem>(key); }
  bool visibleItem(const QString& key) {
    QQuickItem* found = item(key);
    return found && found->isVisible();
  }
};

TEST_F(RootViewTest, AsksForRestoreOnceAndShowsTheLaunchPageMeanwhile) {
  ASSERT_NE(show(), nullptr);
  EXPECT_EQ(restores, 1);
  model->built();
  EXPECT_EQ(restores, 1);
  EXPECT_TRUE(visibleItem("launch-mark"));
  // What a start does not show is not made for its first frame either.
  for (const char* unmade :
       {"update-prompt", "lock-screen-cover", "host-call-strip", "host-voice-bar", "tab-update-prompt"})
    EXPECT_EQ(item(QString::fromLatin1(unmade)), nullptr) << unmade;
  // Beneath the launch page, the shell's first faces, drawn in the page's colour; gone once the
  // router leaves it.
  EXPECT_TRUE(model->launching());
  QQuickItem* faces = item("shell-faces");
  ASSERT_NE(faces, nullptr);
  EXPECT_TRUE(faces->isVisible());
  session = {false, false};
  router.refresh();
  settle();
  EXPECT_FALSE(model->launching());
  EXPECT_EQ(item("shell-faces"), nullptr);
  EXPECT_TRUE(visibleItem("page:/auth"));
}

TEST_F(RootViewTest, TheAppsWindowMakesItsLayersOnceTheyCompileBesideIt) {
  // As the app starts: the views' modules imported first, then the layers and a page shown later
  // compile on the loader thread while the window is made.
  QQmlApplicationEngine engine;
  EXPECT_TRUE(importViewModules(engine));
  router.refresh();
  auto* viewModel = new RootViewModel(parts(), &engine);
  const QUrl launchPage("qrc:/qt/qml/Ravok/Features/Router/LaunchPage.qml");
  ASSERT_TRUE(loadApp(engine, *viewModel, {{QStringLiteral("visible"), false}, {QStringLiteral("layersLater"), true}},
                      {rootLayersUrl(), launchPage}));
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
  ASSERT_NE(window, nullptr);
  // The launch page's mark, which lies inside the layers' routed page.
  EXPECT_TRUE(ravok::test::waitUntil([&] { return ravok::test::findIn(window, QStringLiteral("launch-mark")); }));
  EXPECT_EQ(restores, 1);
}

TEST_F(RootViewTest, GatesReplaceWhatLiesBelowInTheirOrderAndItIsMadeAfresh) {
  ASSERT_NE(show(), nullptr);
  QPointer<QQuickItem> launch = item("launch-mark");
  ASSERT_TRUE(launch);

  suspension.suspend({QStringLiteral("Spam"), std::nullopt});
  settle();
  EXPECT_TRUE(visibleItem("suspended-screen"));
  EXPECT_EQ(item("launch-mark"), nullptr) << "the routed page is not built under the gate";
  EXPECT_TRUE(launch.isNull());

  model->sessionChanged(/*signedOut=*/false, /*signingOut=*/true);
  EXPECT_FALSE(item("suspended-sign-out")->isEnabled());
  // A signed-out session lifts the suspension: the app comes back, made afresh.
  model->sessionChanged(/*signedOut=*/true, /*signingOut=*/false);
  settle();
  EXPECT_FALSE(suspension.value().has_value());
  EXPECT_EQ(item("suspended-screen"), nullptr);
  EXPECT_TRUE(visibleItem("launch-mark"));

  // The update gate lies outside the suspension gate: it wins while both hold.
  suspension.suspend({QStringLiteral("Spam"), std::nullopt});
  updates.tooOld({QStringLiteral("3.0.0"), std::nullopt});
  settle();
  EXPECT_TRUE(visibleItem("update-screen"));
  EXPECT_EQ(item("suspended-screen"), nullptr);
  EXPECT_EQ(item("launch-mark"), nullptr);
  // The prompt stays above the update page.
  model->showSelfUpdate(st({.available = true, .ready = true, .version = QStringLiteral("3.0.1")}));
  EXPECT_TRUE(visibleItem("update-prompt"));
  EXPECT_TRUE(visibleItem("update-button"));
}

TEST_F(RootViewTest, TheCallLayersLiveBelowTheGatesAndTheFurnitureClearsThePage) {
  call = &calls;
  voice = &rooms;
  session = {true, false};
  router.go("/settings/profile");
  ASSERT_NE(show(false), nullptr);
  ASSERT_NE(model->incomingCalls(), nullptr);
  QQuickItem* routed = item("voice-bar-host-page");
  ASSERT_NE(routed, nullptr);
  const qreal full = routed->height();

  // In a voice channel outside the shell: the voice bar, and the page cleared by its height.
  rooms.setStatus(lifecycle::VoiceStatus::inChannel, "lounge");
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return visibleItem("host-voice-bar"); }, 2000));
  EXPECT_TRUE(
      ravok::test::sleepUntil([&] { return routed->height() == full - item("host-voice-bar")->height(); }, 2000));
  rooms.requestLeave();
  EXPECT_TRUE(ravok::test::sleepUntil([&] { return routed->height() == full; }, 2000));

  // A ringing call pushes the incoming-call page once.
  calls::CallSession ringing;
  ringing.state = calls::CallState::incomingRinging;
  ringing.conversationId = "c1";
  ringing.peerUserId = "u1";
  calls.setSession(ringing);
  EXPECT_EQ(navigation::topLocationOf(router), "/calls/incoming");
  router.pop();

  // Under a gate the observer goes; the gate opening over a call still ringing brings the page back
  // after the first frame.
  suspension.suspend({QStringLiteral("Spam"), std::nullopt});
  settle();
  EXPECT_EQ(model->incomingCalls(), nullptr);
  model->sessionChanged(/*signedOut=*/true, /*signingOut=*/false);
  ASSERT_NE(model->incomingCalls(), nullptr);
  EXPECT_EQ(navigation::topLocationOf(router), "/settings/profile");
  settle();
  EXPECT_EQ(navigation::topLocationOf(router), "/calls/incoming");
  calls.requestHangUp();
  EXPECT_EQ(calls.state(), home::CallSource::State::ended) << "declined";
}

TEST_F(RootViewTest, AnEmptyRoutedPageLeavesTheLayersAboveWorking) {
  ASSERT_NE(show(/*routed=*/false), nullptr);
  EXPECT_TRUE(model->pages()->empty());
  EXPECT_EQ(item("launch-mark"), nullptr);
  model->showSelfUpdate(st({.ready = true, .version = QStringLiteral("2.0.0")}));
  EXPECT_TRUE(visibleItem("update-prompt"));
  suspension.suspend({});
  settle();
  EXPECT_TRUE(visibleItem("suspended-screen"));
}

// Ctrl+Q quits from wherever the focus is: a text field of the page, or a dialog open over it.
TEST_F(RootViewTest, CtrlQQuitsFromAFieldAndFromAnOpenDialog) {
  session.restoring = false;
  ASSERT_NE(show(), nullptr);  // signed out: the sign-in route's form
  QQuickWindow* window = harness.window();
  ASSERT_NE(window, nullptr);
  auto* field = harness.find<QQuickItem>("form-field");
  ASSERT_NE(field, nullptr);
  field->forceActiveFocus();
  QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(field->property("text").toString(), "") << "the field took no Q";

  design::ConfirmSpec question;
  question.title = "Delete message?";
  question.message = "It can't be undone.";
  question.confirmLabel = "Delete";
  auto asked = model->overlays().showConfirm(std::move(question));
  ASSERT_TRUE(ravok::test::waitUntil([&] { return visibleItem("confirm-dialog"); }, 2000));
  QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(quits, 2);
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_FALSE(ravok::test::await(std::move(asked), 2000));
}

TEST_F(RootViewTest, APushedPageKeepsTypedTextAndScrollAcrossThemeAndLanguage) {
  session.restoring = false;
  ASSERT_NE(show(), nullptr);  // signed out: the sign-in route
  ASSERT_EQ(navigation::topLocationOf(router), "/auth");
  QPointer<QQuickItem> field = item("form-field");
  QPointer<QQuickItem> list = item("form-list");
  ASSERT_TRUE(field && list);
  field->setProperty("text", QStringLiteral("ada@example.com"));
  list->setProperty("contentY", 600);

  router.push(QStringLiteral("/users/abc"));
  settle();
  EXPECT_TRUE(visibleItem("pending-page"));
  ASSERT_TRUE(field) << "the page under the pushed one is kept";
  EXPECT_FALSE(field->isVisible());
  const QColor lightCanvas = harness.root()->property("color").value<QColor>();
  stage.theme.setDark(true);
  stage.language(QStringLiteral("tr"), harness.engine());
  settle();
  EXPECT_NE(harness.root()->property("color").value<QColor>(), lightCanvas);
  EXPECT_EQ(item("pending-page")->property("text").toString(), "Bu ekran daha sonra gelecek: /users/abc");

  router.pop();
  settle();
  ASSERT_TRUE(field && list) << "the page under the pushed one was kept";
  EXPECT_TRUE(field->isVisible());
  EXPECT_EQ(field->property("text").toString(), "ada@example.com");
  EXPECT_EQ(list->property("contentY").toReal(), 600);
  EXPECT_EQ(item("pending-page"), nullptr);
}

TEST_F(RootViewTest, Shots) {
  call = &calls;
  voice = &rooms;
  session.restoring = true;
  ASSERT_NE(show(), nullptr);
  settle();
  // The shell's faces beneath it never show.
  ASSERT_NE(item("shell-faces"), nullptr);
  stage.shoot(harness, QStringLiteral("root-launch-page"));
  session.restoring = false;
  router.refresh();
  router.push(QStringLiteral("/auth/forgot"));
  settle();
  stage.shoot(harness, QStringLiteral("root-pending-page"));
  // A call and a voice channel on a page outside the shell: the call strip above the voice bar.
  calls::CallSession running;
  running.state = calls::CallState::active;
  calls.setSession(running);
  calls.setPeerName(QStringLiteral("Grace <b>Hopper</b>"));
  rooms.setStatus(lifecycle::VoiceStatus::inChannel, QStringLiteral("makers lounge"));
  settle();
  stage.shoot(harness, QStringLiteral("root-furniture"));
  calls.setSession({});
  rooms.requestLeave();
  suspension.suspend({QStringLiteral("Sending the same link to many people."), std::nullopt});
  settle();
  stage.shoot(harness, QStringLiteral("root-suspended"));
}

}  // namespace
}  // namespace ravok::app
