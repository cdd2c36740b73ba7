#include "core/base/serial_gate.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QStringList>

#include "latch.h"
#include "support/task_helpers.h"

namespace ravok {
namespace {

using test::Latch;

// Takes a turn, notes its start, waits for `latch` inside the turn (when there is one), notes its
// end, and fails with `error` when there is one.
QCoro::Task<void> inTurn(SerialGate& gate, QStringList& log, QString name, Latch* latch = nullptr,
                         const char* error = nullptr) {
  auto wait = gate.wait();
  const SerialGate::Turn turn = co_await std::move(wait);
  log << name + " starts";
  if (latch) {
    auto opened = latch->wait();
    co_await std::move(opened);
  }
  log << name + " ends";
  if (error) throw std::runtime_error(error);
}

void drain() { QCoreApplication::processEvents(); }

TEST(SerialGate, TurnsFollowTheOrderOfAskingAndAFailureHoldsNoOneUp) {
  SerialGate gate;
  QStringList log;
  Latch first, second;
  auto a = inTurn(gate, log, "a", &first, "a failed");
  auto b = inTurn(gate, log, "b", &second);
  auto c = inTurn(gate, log, "c");
  EXPECT_EQ(log, QStringList{"a starts"});  // the first turn is free at once

  second.open();  // b's own wait is over, but a still holds the turn
  drain();
  EXPECT_EQ(log, QStringList{"a starts"});

  first.open();
  EXPECT_EQ(log, (QStringList{"a starts", "a ends"}));  // b starts from the event loop, not inside a
  EXPECT_THROW(test::await(std::move(a)), std::runtime_error);
  test::await(std::move(c));
  EXPECT_TRUE(b.isReady());
  EXPECT_EQ(log, (QStringList{"a starts", "a ends", "b starts", "b ends", "c starts", "c ends"}));
}

TEST(SerialGate, ALongLineOfInstantTurnsRunsInOrderWithoutDeepening) {
  SerialGate gate;
  QStringList log;
  Latch holder;
  auto first = inTurn(gate, log, "first", &holder);
  std::vector<QCoro::Task<void>> line;
  for (int i = 0; i < 20000; ++i) line.push_back(inTurn(gate, log, QString::number(i)));
  holder.open();
  test::await(std::move(line.back()));
  ASSERT_EQ(log.size(), 2 + 2 * 20000);
  EXPECT_EQ(log[2], "0 starts");
  EXPECT_EQ(log.last(), "19999 ends");
}

TEST(SerialGate, APlaceLeftBeforeItsTurnStillKeepsTheOrder) {
  SerialGate gate;
  QStringList log;
  Latch holder;
  auto a = inTurn(gate, log, "a", &holder);
  { auto abandoned = gate.wait(); }  // asked for a turn, then left without awaiting it
  auto c = inTurn(gate, log, "c");
  drain();
  EXPECT_EQ(log, QStringList{"a starts"});  // c does not overtake a
  holder.open();
  test::await(std::move(c));
  EXPECT_EQ(log, (QStringList{"a starts", "a ends", "c starts", "c ends"}));
}

QCoro::Task<void> noteIdle(SerialGate& gate, QStringList& log) {
  co_await gate.idle();
  log << "idle";
}

TEST(SerialGate, IdleWaitsForTheTurnsAskedBeforeItOnlyAndOutlivesTheGate) {
  QStringList log;
  Latch holder, later;
  QCoro::Task<void> a, idle, b;
  {
    SerialGate gate;
    a = inTurn(gate, log, "a", &holder);
    idle = noteIdle(gate, log);
    b = inTurn(gate, log, "b", &later);
    holder.open();
    drain();
    drain();
    EXPECT_EQ(log, (QStringList{"a starts", "a ends", "idle", "b starts"}));
  }  // the gate goes while b holds its turn
  later.open();
  test::await(std::move(b));
  EXPECT_EQ(log.last(), "b ends");
}

}  // namespace
}  // namespace ravok
