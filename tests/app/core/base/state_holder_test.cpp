/*
 * Drives a small Bloc and a Cubit and checks the order of events, the logging of failures and the
 * change signals. Each event added to the Bloc reaches handle by the mode modeOf gives it:
 * sequential events queue, a concurrent one starts at once, a droppable one is discarded while
 * another runs. Handlers that wait go on only when the test advances the fake clock.
 */
#include <gtest/gtest.h>

#include "core/base/log.h"
#include "core/base/state_holder.h"
#include "support/fake_clock.h"

using namespace ravok;
using namespace std::chrono_literals;

namespace {

struct CountState {
  QStringList log;
  int value = 0;
  bool operator==(const CountState&) const = default;
};

// Leaves a one-second gap between its start and end lines, in which other events can arrive.
struct Slow {
  QString tag;
};
struct Fast {
  QString tag;
};
struct Fail {};
struct Refresh {};
struct Ping {};
using CountEvent = std::variant<Slow, Fast, Fail, Refresh, Ping>;

class CountBloc : public Bloc<CountState, CountEvent> {
 public:
  explicit CountBloc(Clock& clock) : Bloc("CountBloc", CountState{}), clock_(clock) {}
  // Kept outside the state, so a refresh is counted without a state change.
  int refreshes = 0;

 protected:
  EventMode modeOf(const CountEvent& e) const override {
    if (std::holds_alternative<Refresh>(e)) return EventMode::Droppable;
    if (std::holds_alternative<Ping>(e)) return EventMode::Concurrent;
    return EventMode::Sequential;
  }

  // The event is taken by value and lives in the coroutine's frame, so `slow` still points at it
  // after the delay.
  QCoro::Task<void> handle(CountEvent event) override {
    if (auto* slow = std::get_if<Slow>(&event)) {
      append("start " + slow->tag);
      co_await clock_.delay(1s);
      append("end " + slow->tag);
    } else if (auto* fast = std::get_if<Fast>(&event)) {
      append(fast->tag);
    } else if (std::holds_alternative<Fail>(event)) {
      throw std::runtime_error("handler broke");
    } else if (std::holds_alternative<Refresh>(event)) {
      ++refreshes;
      co_await clock_.delay(1s);
    } else {
      append("ping");
    }
  }

 private:
  // Reads the state afresh for each line, so a line added by a ping during a slow event's delay is
  // not overwritten by its end line.
  void append(const QString& line) {
    CountState next = state();
    next.log << line;
    setState(std::move(next));
  }
  Clock& clock_;
};

class Counter : public Cubit<int> {
 public:
  Counter() : Cubit("Counter", 0) {}
  void set(int v) { setState(v); }
};

}  // namespace

TEST(Bloc, EventsAreHandledInArrivalOrderEvenWhenAHandlerAwaits) {
  test::FakeClock clock(0);
  CountBloc bloc(clock);
  QList<QStringList> stream;
  // Copies the whole log at each signal, so a missing or doubled signal changes the size of
  // `stream`.
  QObject::connect(&bloc, &StateHolderBase::stateChanged, [&] { stream << bloc.state().log; });
  bloc.add(Slow{"first"});
  bloc.add(Fast{"second"});
  EXPECT_EQ(bloc.state().log, QStringList{"start first"});
  // Resumes the slow handler, and the queued second event is handled before advance returns.
  clock.advance(1s);
  EXPECT_EQ(bloc.state().log, (QStringList{"start first", "end first", "second"}));
  // Each change appears once in the stream.
  ASSERT_EQ(stream.size(), 3);
  EXPECT_EQ(stream[0], QStringList{"start first"});
  EXPECT_EQ(stream[2], (QStringList{"start first", "end first", "second"}));
}

TEST(Bloc, AFailingHandlerIsLoggedAndTheQueueGoesOn) {
  test::FakeClock clock(0);
  CountBloc bloc(clock);
  QStringList lines;
  auto previous = log::setSink([&](const QString& l) { lines << l; });
  bloc.add(Fail{});
  bloc.add(Fast{"after"});
  log::setSink(previous);
  EXPECT_EQ(lines, QStringList{"CountBloc event failed: handler broke"});
  EXPECT_EQ(bloc.state().log, QStringList{"after"});
}

TEST(Bloc, ConcurrentAndDroppableModes) {
  test::FakeClock clock(0);
  CountBloc bloc(clock);
  bloc.add(Slow{"long"});
  bloc.add(Ping{});  // does not wait behind the slow event
  EXPECT_EQ(bloc.state().log, (QStringList{"start long", "ping"}));
  bloc.add(Refresh{});
  bloc.add(Refresh{});  // dropped: the first is still running
  EXPECT_EQ(bloc.refreshes, 1);
  // Ends the first refresh as well, so the next one is accepted and the count goes to 2.
  clock.advance(1s);
  bloc.add(Refresh{});
  EXPECT_EQ(bloc.refreshes, 2);
}

TEST(Bloc, AClosedHolderIgnoresLateEventsAndChanges) {
  test::FakeClock clock(0);
  CountBloc bloc(clock);
  int changes = 0;
  QObject::connect(&bloc, &StateHolderBase::stateChanged, [&] { ++changes; });
  bloc.add(Slow{"x"});
  bloc.add(Fast{"queued"});
  // Closed while "x" waits: its end line, the queued event and the late one all leave no trace, so
  // "start x" stays the only change.
  bloc.close();
  bloc.add(Fast{"late"});
  clock.advance(1s);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(bloc.state().log, QStringList{"start x"});
}

TEST(Bloc, DestroyingTheHolderWhileAHandlerWaitsIsSafe) {
  test::FakeClock clock(0);
  auto bloc = std::make_unique<CountBloc>(clock);
  bloc->add(Refresh{});
  bloc->add(Fast{"queued"});
  // The clock was made first and outlives the holder, so the pending delay can still end.
  bloc.reset();
  clock.advance(1s);  // the waiting handler resumes and must not touch the holder
  SUCCEED();
}

TEST(Cubit, SignalsOnlyRealChanges) {
  Counter counter;
  QList<int> seen;
  QObject::connect(&counter, &StateHolderBase::stateChanged, [&] { seen << counter.state(); });
  counter.set(1);
  counter.set(1);
  counter.set(2);
  counter.set(2);
  counter.set(1);
  // A value is compared with the current one, not with those seen before: the repeats are silent,
  // the return to 1 signals.
  EXPECT_EQ(seen, (QList<int>{1, 2, 1}));
}
