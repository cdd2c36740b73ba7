/*
 * Checks that a Completer hands one outcome, a value or an exception, to the coroutines waiting on
 * it. Each waiter writes what it received to a shared log, whose order shows who resumed first.
 */
#include "core/base/completer.h"

#include <gtest/gtest.h>
#include <QString>
#include <stdexcept>

namespace ravok {
namespace {

// The completer is passed by value, yet completing the caller's object wakes the wait here, so
// copies share one outcome.
template <typename T>
QCoro::Task<void> record(Completer<T> completer, QStringList& log, QString name) {
  try {
    // A void wait gives nothing to store in a variable, so it needs its own branch.
    if constexpr (std::is_void_v<T>) {
      co_await completer.wait();
      log << name;
    } else {
      const T value = co_await completer.wait();
      log << name + QLatin1Char('=') + QString::number(value);
    }
  } catch (const std::exception& e) {
    log << name + QLatin1Char('!') + QString::fromUtf8(e.what());
  }
}

TEST(Completer, WaitersGetTheFirstOutcomeInOrderAndLateWaitersAtOnce) {
  Completer<int> result;
  QStringList log;
  auto a = record(result, log, "a");
  auto b = record(result, log, "b");
  EXPECT_TRUE(log.isEmpty());
  result.complete(7);
  result.complete(8);  // ignored
  result.fail(std::make_exception_ptr(std::runtime_error("late")));
  EXPECT_EQ(log, QStringList({"a=7", "b=7"}));
  // The outcome is already set, so record() runs to its end within this call.
  auto c = record(result, log, "c");
  EXPECT_EQ(log.last(), "c=7");
  EXPECT_TRUE(result.isCompleted());
}

TEST(Completer, AFailureReachesEveryWaiterAndANeverCompletedOneHoldsThem) {
  Completer<void> failing;
  Completer<void> never;
  QStringList log;
  auto a = record(failing, log, "a");
  auto n = record(never, log, "n");
  failing.fail(std::make_exception_ptr(std::runtime_error("gone")));
  EXPECT_EQ(log, QStringList({"a!gone"}));
  EXPECT_FALSE(n.isReady());
}

}  // namespace
}  // namespace ravok
