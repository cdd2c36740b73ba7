// The lifecycle service: what each report does to the socket and the database, and how a claimed
// focus is confirmed with the window.

#include <gtest/gtest.h>
#include <coroutine>

#include "app/sync_window_state.h"
#include "core/lifecycle/app_lifecycle_service.h"
#include "core/lifecycle/qt_app_lifecycle.h"
#include "support/fake_clock.h"
#include "support/task_helpers.h"

using namespace ravok;
using namespace ravok::lifecycle;
using namespace ravok::test;
using S = LifecycleState;
using W = AppWindowState;

namespace {

// Completes when released.
struct Gate {
  // Once open, the gate stays open and a later wait passes without suspending. A test that wants
  // to hold something closes it before the wait begins.
  bool open = false;
  std::vector<std::coroutine_handle<>> waiting;
  // The list is swapped out before anything is resumed, because a resumed coroutine may wait again
  // and push into the vector while the loop is walking it. Setting the flag first lets such a
  // second wait pass straight through.
  void release() {
    open = true;
    for (auto h : std::exchange(waiting, {})) h.resume();
  }
  struct Awaiter {
    // Points at the gate and does not own it, so the gate must stay alive and in place while a
    // coroutine waits on it.
    Gate* gate;
    bool await_ready() const noexcept { return gate->open; }
    void await_suspend(std::coroutine_handle<> h) { gate->waiting.push_back(h); }
    void await_resume() const noexcept {}
  };
};

Gate openGate() {
  Gate gate;
  gate.open = true;
  return gate;
}

// One object plays the socket, the database and the pickup box, so a single list shows the order
// of effects across all three.
class Recorder final : public LifecycleSocket, public LifecycleDatabase, public PickupBoxCollector {
 public:
  // No grace given and a grace of zero are different calls: the first is noted as "pause after
  // grace", the second as "pause 0".
  void onAppPaused(std::optional<Millis> grace) override {
    effects << (grace ? QStringLiteral("pause %1").arg(grace->count()) : QStringLiteral("pause after grace"));
  }
  void onAppResumed() override { effects << QStringLiteral("resume socket"); }
  QCoro::Task<void> checkpoint() override {
    effects << QStringLiteral("checkpoint");
    // The effect is noted before the throw, so a failed checkpoint still shows up in the list.
    if (checkpointFails) throw std::runtime_error("busy");
    co_return;
  }
  QCoro::Task<void> notifyMessagesChanged() override {
    effects << QStringLiteral("messages changed");
    co_return;
  }
  QCoro::Task<void> collect() override {
    effects << QStringLiteral("collect");
    Gate::Awaiter wait{&pickup};
    co_await std::move(wait);
  }

  QStringList effects;
  bool checkpointFails = false;
  // Open by default, so collecting finishes without suspending and a test sees all effects of a
  // resume as soon as the report returns.
  Gate pickup = openGate();
};

class FakeSource final : public AppLifecycleSource {
 public:
  std::optional<LifecycleState> current() const override { return present; }
  lifecycle::Subscription observe(std::function<void(LifecycleState)> listener) override {
    return listeners.add(std::move(listener));
  }
  // The state is stored before the listeners run, so one that asks for the current state gets the
  // value it is being told.
  void report(LifecycleState s) {
    present = s;
    listeners.notify(s);
  }
  std::optional<LifecycleState> present;
  Listeners<LifecycleState> listeners;
};

class FakeProbe final : public WindowFocusProbe {
 public:
  lifecycle::Subscription onFocusGained(std::function<void()> listener) override {
    return gained.add(std::move(listener));
  }
  // The answer is read after the wait, not when the question is asked. That lets answerHeld choose
  // the reply to a question already under way.
  QCoro::Task<std::optional<AppWindowState>> currentWindowState() override {
    ++asked;
    if (hold) {
      // Each held question has its own gate, shared between the list and the coroutine, so it
      // lives on after answerHeld has emptied the list.
      auto gate = std::make_shared<Gate>();
      held.push_back(gate);
      Gate::Awaiter wait{gate.get()};
      co_await std::move(wait);
    }
    co_return std::optional<AppWindowState>(answer);
  }
  void answerHeld(std::optional<AppWindowState> state) {
    answer = state;
    for (auto& gate : std::exchange(held, {})) gate->release();
  }

  std::optional<AppWindowState> answer;
  bool hold = false;
  int asked = 0;
  std::vector<std::shared_ptr<Gate>> held;
  Listeners<> gained;
};

class AppLifecycleTest : public ::testing::Test {
 protected:
  // The service is built on the first call and returned as it is afterwards, so the argument
  // counts only that first time. A test that needs another value must pass it before anything else
  // touches the service.
  AppLifecycleService& service(bool holdsSocketWhileHidden = true) {
    if (!service_) {
      AppLifecycleService::Dependencies deps;
      deps.source = &source;
      deps.socket = &recorder;
      deps.database = &recorder;
      deps.pickupBox = &recorder;
      deps.focusProbe = &probe;
      deps.clock = &clock;
      deps.holdsSocketWhileHidden = holdsSocketWhileHidden;
      service_ = std::make_unique<AppLifecycleService>(deps);
      QObject::connect(service_.get(), &AppLifecycleService::windowStateChanged,
                       [this](AppWindowState s) { emitted.push_back(s); });
    }
    return *service_;
  }

  // Suits a probe that answers at once. Tests that hold the probe start the task themselves, so
  // they can act while the question is open.
  W confirm() {
    auto task = service().confirmedWindowState();
    clock.flush();
    return resultOf(task);
  }

  FakeClock clock;
  FakeSource source;
  Recorder recorder;
  FakeProbe probe;
  std::vector<W> emitted;
  // Declared last and so destroyed first, while the fakes it holds pointers to are still alive.
  std::unique_ptr<AppLifecycleService> service_;
};

struct EffectCase {
  const char* name;
  S state;
  bool holdsSocketWhileHidden;
  QStringList effects;
  W window;
};

class EffectsTable : public AppLifecycleTest, public ::testing::WithParamInterface<EffectCase> {};

// Nothing is waited for between the report and the checks, so the effects must have run by the
// time report() returns. The source has no present state here, so start() emits nothing and the
// first emission belongs to the report.
TEST_P(EffectsTable, AReportActsAndEmitsItsWindowState) {
  const EffectCase& c = GetParam();
  service(c.holdsSocketWhileHidden).start();
  source.report(c.state);
  EXPECT_EQ(recorder.effects, c.effects);
  EXPECT_EQ(service().windowState(), c.window);
  EXPECT_EQ(emitted, std::vector<W>{c.window});
  // The same report again is emitted again.
  source.report(c.state);
  EXPECT_EQ(emitted.size(), 2u);
}

// The two hidden rows differ only in whether the socket is held while hidden: held gives just a
// checkpoint, not held adds a pause with zero grace. The row names become part of the test names,
// so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Lifecycle, EffectsTable,
    ::testing::Values(EffectCase{"detachedPausesAtOnce", S::detached, true, {"pause 0"}, W::hidden},
                      EffectCase{"resumedCollectsThenResumes",
                                 S::resumed,
                                 true,
                                 {"collect", "resume socket", "messages changed"},
                                 W::focused},
                      EffectCase{"inactiveDoesNothing", S::inactive, true, {}, W::visibleUnfocused},
                      EffectCase{"hiddenOnTheDesktopOnlyCheckpoints", S::hidden, true, {"checkpoint"}, W::hidden},
                      EffectCase{
                          "hiddenWithoutTheSocketHeldPausesIt", S::hidden, false, {"checkpoint", "pause 0"}, W::hidden},
                      EffectCase{"pausedPausesAfterTheGrace", S::paused, true, {"pause after grace"}, W::hidden}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppLifecycleTest, ResumingWaitsForThePickupBoxAndYieldsToALaterReport) {
  service().start();
  // Closed before the report, so the resume stops inside collect() with its later effects still to
  // come.
  recorder.pickup.open = false;
  source.report(S::resumed);
  EXPECT_EQ(recorder.effects, QStringList{"collect"});
  source.report(S::hidden);
  // The resume continues here, finds that hidden was reported meanwhile and gives up: neither
  // "resume socket" nor "messages changed" follows the checkpoint.
  recorder.pickup.release();
  EXPECT_EQ(recorder.effects, QStringList({"collect", "checkpoint"}));
}

TEST_F(AppLifecycleTest, AFailedCheckpointIsSwallowed) {
  recorder.checkpointFails = true;
  service().start();
  source.report(S::hidden);
  EXPECT_EQ(service().windowState(), W::hidden);
}

TEST_F(AppLifecycleTest, StartTakesThePresentStateWithoutEffectsAndStopEndsReports) {
  // Set directly instead of through report(), so the state exists before anyone listens.
  source.present = S::inactive;
  service().start();
  EXPECT_TRUE(recorder.effects.isEmpty());
  EXPECT_EQ(emitted, std::vector<W>{W::visibleUnfocused});
  service().stop();
  source.report(S::hidden);
  EXPECT_TRUE(recorder.effects.isEmpty());
  EXPECT_EQ(service().windowState(), W::visibleUnfocused);
}

TEST_F(AppLifecycleTest, AnUnfocusedStateIsAnsweredWithoutAskingTheWindow) {
  service().start();
  source.report(S::inactive);
  EXPECT_EQ(confirm(), W::visibleUnfocused);
  EXPECT_EQ(probe.asked, 0);
}

// The lifecycle may say focused while the window is really behind another. The probe's answer then
// overrides the reported state until a focus gain or a new answer of focused ends the correction.
TEST_F(AppLifecycleTest, AWindowBehindAnotherIsCorrectedUntilItGainsFocus) {
  service().start();
  source.report(S::resumed);
  // Drops the focused emission that the report caused, so the empty list below speaks for the
  // correction alone.
  emitted.clear();
  probe.answer = W::visibleUnfocused;
  EXPECT_EQ(confirm(), W::visibleUnfocused);
  EXPECT_TRUE(service().correcting());
  EXPECT_TRUE(emitted.empty());  // a correction is not emitted
  // While it holds, the window is asked again.
  EXPECT_EQ(confirm(), W::visibleUnfocused);
  EXPECT_EQ(probe.asked, 2);

  // The gain ends the correction without another probe, and this change is emitted although the
  // correction itself was not.
  probe.gained.notify();
  EXPECT_FALSE(service().correcting());
  EXPECT_EQ(service().windowState(), W::focused);
  EXPECT_EQ(emitted, std::vector<W>{W::focused});
}

TEST_F(AppLifecycleTest, AProbeThatSaysFocusedEndsTheCorrection) {
  service().start();
  source.report(S::resumed);
  // Any answer other than focused starts a correction, hidden included.
  probe.answer = W::hidden;
  EXPECT_EQ(confirm(), W::hidden);
  emitted.clear();
  probe.answer = W::focused;
  EXPECT_EQ(confirm(), W::focused);
  EXPECT_FALSE(service().correcting());
  EXPECT_EQ(emitted, std::vector<W>{W::focused});
}

TEST_F(AppLifecycleTest, AReportDuringTheProbeWinsOverItsAnswer) {
  service().start();
  source.report(S::resumed);
  probe.hold = true;
  auto task = service().confirmedWindowState();
  // Arrives while the question is open. The answer of hidden released next is stale, so the task
  // returns the state from this report and no correction begins.
  source.report(S::inactive);
  probe.answerHeld(W::hidden);
  EXPECT_EQ(resultOf(task), W::visibleUnfocused);
  EXPECT_FALSE(service().correcting());
}

TEST_F(AppLifecycleTest, AFocusGainDuringTheProbeDropsItsAnswer) {
  service().start();
  source.report(S::resumed);
  probe.answer = W::focused;
  EXPECT_EQ(confirm(), W::focused);  // subscribes to focus gains
  probe.hold = true;
  auto task = service().confirmedWindowState();
  // The lifecycle state does not change here, so the gain alone must make the pending answer void.
  // Otherwise an older visibleUnfocused would start a correction on a window that has just gained
  // focus.
  probe.gained.notify();
  probe.answerHeld(W::visibleUnfocused);
  EXPECT_EQ(resultOf(task), W::focused);
  EXPECT_FALSE(service().correcting());
}

TEST_F(AppLifecycleTest, ASlowProbeIsGivenUpAfter300ms) {
  service().start();
  source.report(S::resumed);
  probe.hold = true;
  auto task = service().confirmedWindowState();
  // At 299 ms the task still waits; one more makes 300 and it settles for the reported state,
  // focused.
  clock.advance(Millis(299));
  EXPECT_FALSE(task.isReady());
  clock.advance(Millis(1));
  ASSERT_TRUE(task.isReady());
  EXPECT_EQ(resultOf(task), W::focused);
  // Its late answer changes nothing.
  probe.answerHeld(W::hidden);
  EXPECT_EQ(service().windowState(), W::focused);
  EXPECT_FALSE(service().correcting());
}

TEST_F(AppLifecycleTest, SyncReadsTheConfirmedStateAndHearsEveryReportThroughItsPort) {
  service().start();
  app::LifecycleWindowStateSource port(service());
  std::vector<W> heard;
  {
    // Lives in its own block so that it ends before the last report, which must then go unheard.
    ravok::Subscription listening = port.observeWindowState([&](W s) { heard.push_back(s); });
    source.report(S::inactive);
    source.report(S::resumed);
    EXPECT_EQ(port.windowState(), W::focused);
    probe.answer = W::visibleUnfocused;
    auto task = port.confirmedWindowState();
    clock.flush();
    EXPECT_EQ(resultOf(task), W::visibleUnfocused);
  }
  source.report(S::hidden);  // after the subscription ended
  // Two entries for two reports: the correction to visibleUnfocused changed the confirmed answer
  // but was not passed on to the listener.
  EXPECT_EQ(heard, (std::vector<W>{W::visibleUnfocused, W::focused}));
}

TEST(QtAppLifecycleTest, QtStatesMapToLifecycleReports) {
  struct Row {
    Qt::ApplicationState application;
    bool visible, minimized, quitting;
    S expected;
  };
  // An active application still counts as hidden when its window is invisible or minimized, and
  // quitting turns an otherwise resumed state into detached.
  const Row rows[] = {
      {Qt::ApplicationActive, true, false, false, S::resumed},
      {Qt::ApplicationInactive, true, false, false, S::inactive},
      {Qt::ApplicationActive, false, false, false, S::hidden},
      {Qt::ApplicationActive, true, true, false, S::hidden},
      {Qt::ApplicationHidden, true, false, false, S::hidden},
      {Qt::ApplicationActive, true, false, true, S::detached},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(lifecycleStateOf(r.application, r.visible, r.minimized, r.quitting), r.expected)
        << lifecycleStateName(r.expected).toStdString();
  }
}

}  // namespace
