/*
 * Checks how callers share one run of asynchronous work, how a restart parts old callers from new
 * ones, and what happens when a start throws or the flight is destroyed first. Work supplies runs
 * that wait on a latch, and noteOutcome writes each caller's value or error to a log whose order
 * shows who resumed when. Opening the latch resumes the callers at once, so the log can be read
 * right after it.
 */
#include "core/base/shared_flight.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include "latch.h"
#include "support/task_helpers.h"

namespace ravok {
namespace {

using test::Latch;

// The work a flight runs: counts its starts, waits for the latch, then gives its number or fails.
struct Work {
  Latch latch;
  int starts = 0;
  const char* error = nullptr;

  QCoro::Task<int> once() {
    // Taken before the wait, so the result tells which start produced it: the first run gives 1,
    // the second 2.
    const int number = ++starts;
    auto opened = latch.wait();
    co_await std::move(opened);
    if (error) throw std::runtime_error(error);
    co_return number;
  }
};

// Drops the number, so that Work can also feed a SharedFlight<void>.
QCoro::Task<void> dropValue(QCoro::Task<int> task) { co_await std::move(task); }

// Task and name live in the coroutine's frame, but `log` is a reference and must outlive it.
QCoro::Task<void> noteOutcome(QCoro::Task<int> task, QStringList& log, QString name) {
  try {
    log << name + "=" + QString::number(co_await std::move(task));
  } catch (const std::exception& e) {
    log << name + ":" + QString::fromUtf8(e.what());
  }
}

TEST(SharedFlight, CallersDuringARunShareItsOneOutcomeAndTheNextCallStartsAnew) {
  // The cast gives both list elements one type; a bare nullptr beside a literal would not compile.
  for (const char* error : {static_cast<const char*>(nullptr), "refused"}) {
    SharedFlight<int> flight;
    Work work;
    work.error = error;
    QStringList log;
    auto start = [&work] { return work.once(); };
    auto a = noteOutcome(flight.run(start), log, "a");
    auto b = noteOutcome(flight.run(start), log, "b");
    auto c = noteOutcome(flight.join(), log, "c");
    EXPECT_TRUE(flight.inFlight());
    EXPECT_EQ(work.starts, 1);

    // The callers resume in the order they joined, inside the end of the run, before any queued event.
    QTimer::singleShot(0, [&log] { log << "event"; });
    work.latch.open();
    const QString outcome = error ? QStringLiteral(":refused") : QStringLiteral("=1");
    EXPECT_EQ(log, (QStringList{"a" + outcome, "b" + outcome, "c" + outcome})) << error;
    EXPECT_FALSE(flight.inFlight());
    EXPECT_EQ(flight.finishedRuns(), 1u);

    work.error = nullptr;
    EXPECT_EQ(test::await(flight.run(start)), 2);  // the latch stays open: a second run, at once
  }
}

TEST(SharedFlight, ARestartLeavesTheOlderRunToItsCallers) {
  SharedFlight<int> flight;
  Work older, newer;
  QStringList log;
  auto a = noteOutcome(flight.run([&older] { return older.once(); }), log, "a");
  // Starts a new run although the older one still waits; `a` stays with the older.
  auto b = noteOutcome(flight.restart([&newer] { return newer.once(); }), log, "b");
  auto c = noteOutcome(flight.run([&older] { return older.once(); }), log, "c");  // joins the newer run

  older.latch.open();
  EXPECT_EQ(log, QStringList{"a=1"});
  EXPECT_TRUE(flight.inFlight());  // the older run's end leaves the newer one in flight
  newer.latch.open();
  EXPECT_EQ(log, (QStringList{"a=1", "b=1", "c=1"}));
  // Both works number from 1, so "c=1" alone does not tell them apart: one start here shows that c
  // began no second older run.
  EXPECT_EQ(older.starts, 1);
  EXPECT_EQ(flight.finishedRuns(), 2u);
}

TEST(SharedFlight, AStartThatThrowsFailsItsCallersWithoutStickingTheFlight) {
  SharedFlight<void> flight;
  // With no co_await or co_return this is no coroutine: it throws at the call, before any task
  // exists.
  auto throwing = []() -> QCoro::Task<void> { throw std::runtime_error("no start"); };
  EXPECT_THROW(test::await(flight.run(throwing)), std::runtime_error);
  EXPECT_FALSE(flight.inFlight());

  Work work;
  work.latch.open();
  auto ok = [&work] { return dropValue(work.once()); };
  test::await(flight.run(ok));
  EXPECT_EQ(work.starts, 1);
}

TEST(SharedFlight, ARunOutlivesTheFlightThatStartedIt) {
  Work work;
  QStringList log;
  QCoro::Task<void> a;
  {
    SharedFlight<int> flight;
    a = noteOutcome(flight.run([&work] { return work.once(); }), log, "a");
  }
  work.latch.open();
  EXPECT_EQ(log, QStringList{"a=1"});
}

}  // namespace
}  // namespace ravok
