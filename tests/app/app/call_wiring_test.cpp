// The call holder in the app: a block ends the call with the blocked person through the holder,
// the session's end hangs up, resets and forgets whose call it was, and the root view's bottom
// furniture draws the call's own strip while the call runs elsewhere.

#include <gtest/gtest.h>

#include <QQuickItem>

#include "app/app_entry.h"
#include "app/call_holders.h"
#include "app/call_screens.h"
#include "app/features/calls/call_bloc_fixture.h"
#include "app/root_view_model.h"
#include "features/calls/call_strip_model.h"
#include "features/people/block_flow.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/view_stage.h"

namespace ravok::app {
namespace {

using calls::CallState;
using callscreens::test::CallBlocFixture;
using roommedia::CallControlType;

// Puts a real router in front of the bloc from CallBlocFixture. The pointer from shared() carries
// no ownership, so a holder that drops it never deletes the bloc.
class CallWiringTest : public CallBlocFixture {
 protected:
  // The holder follows the fixture's bloc, which outlives it.
  std::shared_ptr<callscreens::CallBloc> shared() { return {std::shared_ptr<void>(), bloc.get()}; }

  // The router's callback returns whatever this holds when it asks, so a test signs in by
  // assigning here and then navigating.
  navigation::RouteSession session;
  navigation::Router router{[this] { return session; }};
};

TEST_F(CallWiringTest, ABlockEndsTheCallWithThatPersonAndNoOtherCall) {
  struct Case {
    const char* name;
    std::function<void(CallWiringTest&)> start;
    QString sent;  // the control the peer is told
  };
  // The control depends on the state the block finds: an unanswered outgoing call is cancelled, an
  // incoming one declined and a running one hung up. In each case the peer is b.
  const std::vector<Case> cases{
      {"ringing out", [](CallWiringTest& t) { t.place(); }, QStringLiteral("call_cancel call-1 conv b")},
      {"ringing in", [](CallWiringTest& t) { t.ringIn(); }, QStringLiteral("call_decline their-1 conv b")},
      {"running", [](CallWiringTest& t) { t.activeWithPeer(); }, QStringLiteral("call_hangup call-1 conv b")},
  };
  // The holder takes its bloc pointer after make() and goes out of scope before the next pass
  // calls make() again. Clearing the log means a control found in it was sent in this pass.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make();
    log.clear();
    CallStateHolder holder(router, shared());
    HolderCallEnding ending(holder);
    c.start(*this);
    // Blocking z must leave this state as it was, whichever of the three it is; only then does
    // blocking b end the call.
    const CallState before = now();
    people::endCallWith(&ending, QStringLiteral("z"));
    EXPECT_EQ(now(), before) << "someone else was blocked";
    people::endCallWith(&ending, QStringLiteral("b"));
    EXPECT_EQ(now(), CallState::ended);
    EXPECT_EQ(holder.session().state, CallState::ended) << "the holder follows the bloc";
    EXPECT_TRUE(log.contains(c.sent)) << log.join(QLatin1Char('\n')).toStdString();
  }
}

TEST_F(CallWiringTest, TheSessionsEndHangsUpResetsAndForgetsTheOwnUser) {
  activeWithPeer();
  ASSERT_EQ(bloc->ownUserId(), QStringLiteral("a"));
  ravok::test::await(endCallAtSessionEnd(shared()));
  EXPECT_TRUE(log.contains(QStringLiteral("call_hangup call-1 conv b")));
  EXPECT_EQ(now(), CallState::idle);
  EXPECT_FALSE(bloc->ownUserId().has_value()) << "the next account's glare compares its own id";
  // Nothing to end: still reset and forgotten, and nothing sent.
  const qsizetype mark = log.size();
  // The bloc is already idle here, so this run covers a session that ends without a call. The mark
  // taken before it keeps the earlier hangup out of the comparison.
  ravok::test::await(endCallAtSessionEnd(shared()));
  EXPECT_EQ(since(mark), QStringList());
}

// Loads the root view over the real holder, strip model and router. The holder and strip bind to
// the bloc while the fixture is being constructed, so a bloc made later would not reach them.
class CallFurnitureTest : public CallWiringTest {
 protected:
  CallFurnitureTest() {
    pages.add("LaunchPage", {QUrl("qrc:/qt/qml/Ravok/Features/Router/LaunchPage.qml"), {}});
    pages.add("SignInPage", {QUrl::fromLocalFile(RAVOK_TESTS_DIR "/app/app/qml/FormPage.qml"), {}});
  }
  // Signed in, on a page outside the shell.
  QObject* show() {
    // Must come before go(), so that the router sees a signed-in session when it decides on the
    // location.
    session = {true, false};
    router.go("/settings/profile");
    RootViewParts parts;
    parts.updates = &updates;
    parts.suspension = &suspension;
    parts.router = &router;
    parts.pages = &pages;
    parts.clock = &stage.clock;
    parts.call = holder.get();
    parts.callStrip = strip.get();
    model = std::make_unique<RootViewModel>(std::move(parts));
    return harness.load(rootViewUrl(), {{"viewModel", QVariant::fromValue(model.get())}});
  }
  // False both when the item does not exist and when it, or a parent, is hidden. A test that needs
  // to tell these apart calls find() itself.
  bool shown(const QString& key) {
    auto* found = harness.find<QQuickItem>(key);
    return found && found->isVisible();
  }

  ravok::test::ViewStage stage;
  network::AppUpdateStore updates;
  session::AccountSuspensionStore suspension;
  PageDirectory pages;
  QStringList pushed;
  std::unique_ptr<CallStateHolder> holder = std::make_unique<CallStateHolder>(router, shared());
  // The last move records the target instead of routing, so opening the strip leaves the router on
  // /settings/profile and the test can compare the path.
  std::unique_ptr<callscreens::CallStripModel> strip = std::make_unique<callscreens::CallStripModel>(
      *bloc, clock, &stage.translations,
      callscreens::CallStripMoves{
          [this] { return navigation::topLocationOf(router); }, {}, [this](const QString& to) { pushed << to; }});
  std::unique_ptr<RootViewModel> model;
  // Declared last so that it is destroyed first, while the view model, strip and holder its QML
  // points at still exist.
  ravok::test::QmlHarness harness;
};

TEST_F(CallFurnitureTest, TheFurnitureDrawsTheCallsOwnStripWhileTheCallRuns) {
  ASSERT_NE(show(), nullptr);
  EXPECT_EQ(harness.find<QQuickItem>(QStringLiteral("call-strip")), nullptr) << "not made before a call shows it";
  activeWithPeer();
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return shown(QStringLiteral("call-strip")); }, 5000));
  EXPECT_FALSE(shown(QStringLiteral("host-call-strip"))) << "no stand-in beside it";
  auto* name = harness.find<QQuickItem>(QStringLiteral("call-strip-name"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->property("text").toString(), QStringLiteral("b"));
  strip->open();
  EXPECT_EQ(pushed, QStringList{QStringLiteral("/calls/active")});
  bloc->add(callscreens::CallHangup{});
  EXPECT_TRUE(ravok::test::sleepUntil([&] { return !shown(QStringLiteral("call-strip")); }, 5000));
}

}  // namespace
}  // namespace ravok::app
