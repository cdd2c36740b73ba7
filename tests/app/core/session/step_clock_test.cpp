/*
 * Checks how named steps are timed, on a fake clock so that no test really waits. Timed owns the
 * clock and collects the written lines, and its timing() hands both to a StepClock. Advancing the
 * clock then finishes the delayed step and moves the measured time together. A slow step writes a
 * warning while it runs, and the totals come from done() or summary().
 */
#include "core/session/step_clock.h"

#include <gtest/gtest.h>
#include <QStringList>
#include <stdexcept>

#include "core/base/completer.h"
#include "support/fake_clock.h"
#include "support/task_helpers.h"

namespace ravok::session {
namespace {

struct Timed {
  test::FakeClock clock;
  QStringList lines;
  StepTiming timing() {
    // Both functions capture this, so a Timed must stay in place and outlive the StepClock using
    // it. The reading is in microseconds, 1000 to each millisecond of the clock.
    return StepTiming{&clock, [this] { return clock.nowMs() * 1000; }, [this](const QString& l) { lines << l; }};
  }
};

QCoro::Task<void> after(test::FakeClock& clock, Millis duration) { co_await clock.delay(duration); }

QCoro::Task<void> failingAfter(test::FakeClock& clock, Millis duration) {
  co_await clock.delay(duration);
  throw std::runtime_error("refused");
}

TEST(StepClock, TimesEachStepAndWarnsOnceForAStepPastTenSeconds) {
  Timed t;
  StepClock clock(QStringLiteral("sign-in"), t.timing());
  auto quick = clock.time(QStringLiteral("socket"), after(t.clock, Millis(9900)));
  t.clock.advance(Millis(9900));
  ASSERT_TRUE(quick.isReady());
  EXPECT_TRUE(t.lines.isEmpty());

  auto slow = clock.time(QStringLiteral("prekeys"), after(t.clock, Millis(25000)));
  t.clock.advance(Millis(10000));
  EXPECT_EQ(t.lines, QStringList({"sign-in: prekeys still running after 10 s"}));
  t.clock.advance(Millis(15000));
  ASSERT_TRUE(slow.isReady());
  EXPECT_EQ(t.lines.size(), 1);

  clock.done();
  // 9900 + 25000 = 34900 ms.
  EXPECT_EQ(t.lines.last(), "sign-in: 34900 ms (socket 9900 ms, prekeys 25000 ms)");
}

TEST(StepClock, AFailedStepKeepsItsDurationAndARunningOneIsUnfinished) {
  Timed t;
  StepClock clock(QStringLiteral("sign-out"), t.timing());
  bool passedOn = false;
  auto timeFailing = [&]() -> QCoro::Task<void> {
    try {
      // time() passes the step's exception on to its caller after noting the duration.
      co_await clock.time(QStringLiteral("revoke"), failingAfter(t.clock, Millis(1234)));
    } catch (const std::runtime_error&) {
      passedOn = true;
    }
  };
  auto failed = timeFailing();
  t.clock.advance(Millis(1234));
  EXPECT_TRUE(passedOn);

  Completer<void> never;
  auto running = clock.time(QStringLiteral("erase"), never.wait());
  t.clock.advance(Millis(7));
  // The total is 1234 + 7 = 1241 ms: the time of the unfinished step counts although it has no
  // duration of its own yet.
  EXPECT_EQ(clock.summary(), "sign-out: 1241 ms (revoke 1234 ms, erase unfinished)");
}

}  // namespace
}  // namespace ravok::session
