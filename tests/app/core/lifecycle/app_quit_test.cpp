// Quitting: the steps in order, each bounded, the end once; leaving the room and hanging up.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>

#include "core/base/log.h"
#include "core/lifecycle/app_quit.h"
#include "support/fake_clock.h"
#include "support/fake_room_holders.h"
#include "support/log_capture.h"
#include "support/task_helpers.h"

using namespace ravok;
using namespace ravok::lifecycle;
using namespace ravok::test;

namespace {

QCoro::Task<void> done() { co_return; }
// The co_return after the throw is never reached, but it makes this a coroutine, so the exception
// travels in the task. Without it the call itself would throw.
QCoro::Task<void> failing() {
  throw std::runtime_error("the database is locked");
  co_return;
}
// An hour on the fake clock, far beyond the 5000 ms a step is given, so it stands for a step that
// hangs without making the test wait.
QCoro::Task<void> never(FakeClock& clock) { co_await clock.delay(Millis(3'600'000)); }

class AppQuitTest : public ::testing::Test {
 protected:
  // The name is noted when the action starts, not when it ends, so a step that hangs or fails is
  // listed too.
  AppQuit::Action noting(const QString& what, AppQuit::Action action) {
    return [this, what, action] {
      ran << what;
      return action();
    };
  }

  FakeClock clock;
  QStringList ran;
  LogCapture log;
};

TEST_F(AppQuitTest, AHungStepIsLoggedAfterItsLimitAndTheRestStillRun) {
  // One step that succeeds, one that throws and one that hangs, in that order, so the run must get
  // past a failure to reach the time-out.
  std::vector<AppQuit::Step> steps{
      {"hide the window", noting("hide", done)},
      {"close the socket", noting("socket", failing)},
      {"close the database", noting("database", [this] { return never(clock); })},
  };
  AppQuit quit(std::move(steps), noting("end", done), clock);
  auto first = quit.quit();
  // Joins the run already under way: each step is still listed once, and both tasks become ready
  // together at the end.
  auto second = quit.quit();
  EXPECT_EQ(ran, QStringList({"hide", "socket", "database"}));
  EXPECT_EQ(log.lines, QStringList{"quit: could not close the socket: the database is locked"});

  // The hung step started at 0, so 4999 ms leaves it pending and one more reaches its limit.
  clock.advance(Millis(4999));
  EXPECT_FALSE(first.isReady());
  clock.advance(Millis(1));
  EXPECT_EQ(log.lines.value(1), QStringLiteral("quit: could not close the database: time-out after 5000 ms"));
  EXPECT_EQ(ran.last(), QStringLiteral("end"));
  EXPECT_TRUE(first.isReady());
  EXPECT_TRUE(second.isReady());

  // Asking again after the end runs nothing again.
  auto third = quit.quit();
  EXPECT_TRUE(third.isReady());
  EXPECT_EQ(ran.count(QStringLiteral("end")), 1);
}

TEST_F(AppQuitTest, SeveralRequestsRunTheStepsOnce) {
  std::vector<AppQuit::Step> steps{{"close the socket", noting("socket", [this] { return never(clock); })}};
  AppQuit quit(std::move(steps), noting("end", done), clock);
  auto menu = quit.quit();
  auto sessionEnd = quit.quit();
  auto windowClose = quit.quit();
  clock.advance(Millis(5000));
  EXPECT_EQ(ran, QStringList({"socket", "end"}));
  EXPECT_TRUE(menu.isReady() && sessionEnd.isReady() && windowClose.isReady());
}

TEST(LeavingTest, AVoiceRoomIsLeftOnceTheHolderIsOut) {
  FakeVoice voice;
  auto notInRoom = leaveVoiceRoom(voice);
  EXPECT_TRUE(notInRoom.isReady());
  EXPECT_EQ(voice.leaves, 0);

  voice.status = VoiceStatus::inChannel;
  auto leaving = leaveVoiceRoom(voice);
  EXPECT_EQ(voice.leaves, 1);
  // A lost connection does not count as being out; only closed completes the task.
  voice.set(VoiceStatus::lost);
  EXPECT_FALSE(leaving.isReady());
  voice.set(VoiceStatus::closed);
  EXPECT_TRUE(leaving.isReady());

  // A holder that ends at once is not missed.
  voice.status = VoiceStatus::connecting;
  voice.leavesAtOnce = true;
  auto atOnce = leaveVoiceRoom(voice);
  EXPECT_TRUE(atOnce.isReady());
  // No listener may stay behind, even when the holder ended during the call to leave.
  EXPECT_EQ(voice.listeners.size(), 0u);
}

TEST(LeavingTest, ACallIsHungUpUnlessItHasEnded) {
  FakeCall call;
  for (CallSessionState over : {CallSessionState::idle, CallSessionState::ended}) {
    call.state = over;
    auto task = hangUpCall(call);
    EXPECT_TRUE(task.isReady());
  }
  EXPECT_EQ(call.hangUps, 0);

  call.state = CallSessionState::active;
  auto hangingUp = hangUpCall(call);
  EXPECT_EQ(call.hangUps, 1);
  // Any change other than an end must leave the task waiting.
  call.set(CallSessionState::connecting);
  EXPECT_FALSE(hangingUp.isReady());
  call.set(CallSessionState::ended);
  EXPECT_TRUE(hangingUp.isReady());
}

TEST(QuitProcessTest, QuittingWithAStoreWritePendingWaitsForItAndExitsWith0) {
  QProcess child;
  QElapsedTimer clock;
  clock.start();
  child.start(QStringLiteral(RAVOK_QUIT_CHILD), QStringList());
  ASSERT_TRUE(child.waitForFinished(15000));
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0);
  EXPECT_EQ(child.readAllStandardOutput(), QByteArray("write done\n"));
  // The child's store write takes 300 ms, so a shorter run would mean it was not waited for.
  // Staying under 5000 shows that the quit did not sit out a step's time limit. The measured time
  // includes starting the process.
  EXPECT_GE(clock.elapsed(), 300);
  EXPECT_LT(clock.elapsed(), 5000);
}

}  // namespace
