/*
 * Starts two detached tasks on a fake clock and checks that a failure is logged under its label
 * and a success not at all.
 */
#include <gtest/gtest.h>

#include "core/base/log.h"
#include "core/base/task.h"
#include "support/fake_clock.h"

using namespace ravok;
using namespace std::chrono_literals;

TEST(RunDetached, LogsTheFailureOfWorkNobodyAwaits) {
  test::FakeClock clock(0);
  QStringList lines;
  auto previous = log::setSink([&](const QString& l) { lines << l; });
  bool finished = false;
  // Kept in a variable because a coroutine lambda reads its captures through the closure, which
  // must live until it ends.
  auto failing = [&]() -> QCoro::Task<int> {
    co_await clock.delay(1s);
    throw std::runtime_error("disk full");
  };
  auto succeeding = [&]() -> QCoro::Task<void> {
    co_await clock.delay(2s);
    finished = true;
  };
  runDetached("upload resume", failing());
  runDetached("sweep", succeeding());
  EXPECT_TRUE(lines.isEmpty());
  clock.advance(2s);
  log::setSink(previous);
  EXPECT_TRUE(finished);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0], "upload resume failed: disk full");
}
