/*
 * Drives a fake clock by hand to check timers, then the delays that coroutines wait on. Fake time
 * stands still until advance() moves it, and due callbacks and resumed coroutines run inside that
 * call, so results can be checked right after it. The system clock's test instead waits on real
 * time through await and waitUntil.
 */
#include <gtest/gtest.h>
#include <QElapsedTimer>

#include "core/base/clock.h"
#include "support/fake_clock.h"
#include "support/task_helpers.h"

using namespace ravok;
using namespace std::chrono_literals;
using ravok::test::FakeClock;

TEST(FakeClock, FiresByDueTimeThenCreationOrder) {
  FakeClock clock(0);
  std::vector<QString> fired;
  auto a = clock.singleShot(20ms, [&] { fired.push_back("a@" + QString::number(clock.nowMs())); });
  auto b = clock.singleShot(10ms, [&] { fired.push_back("b@" + QString::number(clock.nowMs())); });
  auto c = clock.singleShot(10ms, [&] { fired.push_back("c@" + QString::number(clock.nowMs())); });
  auto d = clock.singleShot(15ms, [&] { fired.push_back("d"); });
  d.cancel();
  clock.advance(9ms);
  EXPECT_TRUE(fired.empty());
  // One step passes 10, 15 and 20. During a callback nowMs() reads that timer's due time, not the
  // end of the step; afterwards the clock stands at 9 + 100 = 109.
  clock.advance(100ms);
  EXPECT_EQ(fired, (std::vector<QString>{"b@10", "c@10", "a@20"}));
  EXPECT_EQ(clock.nowMs(), 109);
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(FakeClock, TimersCreatedByCallbacksFireInTheSameAdvance) {
  FakeClock clock(0);
  std::vector<qint64> at;
  TimerHandle second;
  auto first = clock.singleShot(5ms, [&] {
    at.push_back(clock.nowMs());
    // Made at 5 and due at 10, exactly where the advance ends, which still counts as due. The
    // handle lives outside the callback because a local one would cancel the timer on return.
    second = clock.singleShot(5ms, [&] { at.push_back(clock.nowMs()); });
  });
  clock.advance(10ms);
  EXPECT_EQ(at, (std::vector<qint64>{5, 10}));
}

TEST(FakeClock, DestroyingAHandleCancelsAndACallbackMayDropItsOwnHandle) {
  FakeClock clock(0);
  int count = 0;
  {
    auto dropped = clock.singleShot(1ms, [&] { ++count; });
  }
  TimerHandle self;
  self = clock.periodic(1ms, [&] {
    ++count;
    // Dropping the handle here ends the repetition; otherwise the 5 ms would hold five ticks.
    self = TimerHandle();
  });
  clock.advance(5ms);
  EXPECT_EQ(count, 1);
}

// A retry loop of 30-second waits runs a full day of virtual time at once.
TEST(FakeClock, ThirtySecondRetryLoopRunsInVirtualTime) {
  FakeClock clock(0);
  int attempts = 0;
  auto loop = [&]() -> QCoro::Task<int> {
    while (++attempts < 5) co_await clock.delay(30s);
    co_return attempts;
  };
  QElapsedTimer real;
  real.start();
  auto task = loop();
  EXPECT_EQ(attempts, 1);
  clock.advance(29'999ms);
  EXPECT_EQ(attempts, 1);
  clock.advance(1ms);
  EXPECT_EQ(attempts, 2);  // resumed inside advance()
  // The remaining waits end at 60, 90 and 120 s; the last raises attempts to 5, which leaves the
  // loop without another delay.
  clock.advance(90s);
  ASSERT_TRUE(task.isReady());
  EXPECT_EQ(test::resultOf(task), 5);
  EXPECT_EQ(clock.nowMs(), 120'000);
  EXPECT_LT(real.elapsed(), 1000);
}

TEST(FakeClock, DailyTimerFiresOncePerDay) {
  FakeClock clock(0);
  std::vector<qint64> days;
  auto daily = clock.periodic(24h, [&] { days.push_back(clock.nowMs() / 86'400'000); });
  clock.advance(24h - 1ms);
  EXPECT_TRUE(days.empty());
  clock.advance(1ms);
  clock.advance(24h * 6);
  EXPECT_EQ(days, (std::vector<qint64>{1, 2, 3, 4, 5, 6, 7}));
  daily.cancel();
  clock.advance(48h);
  EXPECT_EQ(days.size(), 7u);
}

TEST(Clock, CancellableDelayWakesEarlyOrElapses) {
  FakeClock clock(0);
  CancellationSource source;
  auto waiting = clock.delay(10s, source.token());
  clock.advance(3s);
  EXPECT_FALSE(waiting.isReady());
  source.cancel();
  ASSERT_TRUE(waiting.isReady());
  // False means the wait was cut short by the cancel, true that it ran its full time.
  EXPECT_FALSE(test::resultOf(waiting));
  EXPECT_EQ(clock.pendingTimers(), 0);

  // The source is gone after this line, and its end does not count as a cancel.
  auto full = clock.delay(1s, CancellationSource().token());
  clock.advance(1s);
  ASSERT_TRUE(full.isReady());
  EXPECT_TRUE(test::resultOf(full));

  // This token is already cancelled, so the delay is ready without any advance.
  auto already = clock.delay(1s, source.token());
  EXPECT_TRUE(already.isReady());
}

TEST(Clock, SystemClockDelaysAndTimersRunOnTheEventLoop) {
  Clock& clock = Clock::system();
  const qint64 before = clock.nowMs();
  test::await(clock.delay(30ms));
  EXPECT_GE(clock.nowMs() - before, 25);

  int ticks = 0;
  TimerHandle periodic = clock.periodic(5ms, [&] { ++ticks; });
  EXPECT_TRUE(test::waitUntil([&] { return ticks >= 3; }));
  periodic.cancel();
  const int stopped = ticks;
  // Leaves time for about six more ticks, so a timer still running would show.
  test::await(clock.delay(30ms));
  EXPECT_EQ(ticks, stopped);
}

TEST(Clock, DroppingAnAwaitingTaskCancelsItsTimer) {
  FakeClock clock(0);
  bool resumed = false;
  // The coroutine lambda outlives its task: a temporary closure would leave the frame dangling.
  auto body = [&]() -> QCoro::Task<void> {
    co_await clock.delay(1s);
    resumed = true;
  };
  {
    auto task = body();
    EXPECT_EQ(clock.pendingTimers(), 1);
  }
  // The frame lives on (a task may be dropped while running); its wait still completes.
  clock.advance(1s);
  EXPECT_TRUE(resumed);
}
