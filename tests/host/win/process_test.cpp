// Single instance with real processes under Wine: the quit road against nothing, a cooperative and
// a stubborn instance; the hand-over of a link; a stranger's window of the same class and title; an
// abandoned mutex taken over.

#include <gtest/gtest.h>

#include "core/start_options.h"
#include "win/win_text.h"
#include "wine_test_support.h"

namespace ravok::host::test {
namespace {

using Env = std::map<std::wstring, std::wstring>;

// Real processes compete here for one named mutex, so a survivor of one test would turn the next
// test's first start into a later start and change what that test sees.
class SingleInstance : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so nothing is launched while the
  // mutex is still taken.
  void SetUp() override { ASSERT_TRUE(WaitUntilMutexIsFree(10000)) << "an instance of an earlier test still runs"; }
};

TEST_F(SingleInstance, QuitWithNothingRunningExitsAtOnceAndLeavesNoMutex) {
  // Taken before the launch, so the 3 s limit below covers process start-up as well as the search
  // for an instance.
  const ULONGLONG start = GetTickCount64();
  Child quit = Launch(L"ravok.exe", L"--quit");
  ASSERT_TRUE(quit.started());
  EXPECT_EQ(quit.Wait(10000), 0u);
  EXPECT_LT(GetTickCount64() - start, 3000u);
  EXPECT_TRUE(MutexIsFree());
}

TEST_F(SingleInstance, QuitEndsACooperativeInstance) {
  const std::wstring log = TempPath(L"cooperative");
  // The setting goes to the running instance, whose engine answers "quitPressed" by posting
  // WM_CLOSE to the main window; the quitting process needs no settings.
  Child running = Launch(L"ravok.exe", L"", {{L"RAVOK_STANDIN_LOG", log}, {L"RAVOK_STANDIN_ON_QUIT", L"close"}});
  ASSERT_TRUE(WaitForLine(log, "frame", 10000));
  Child quit = Launch(L"ravok.exe", L"--quit --hidden");
  EXPECT_EQ(quit.Wait(15000), 0u);
  EXPECT_EQ(running.Wait(5000), 0u) << "the instance quit through its own loop";
  EXPECT_EQ(CountLines(ReadLines(log), "event ravok/tray quitPressed"), 1)
      << "the tray turns the command into the app's quit";
  EXPECT_TRUE(MutexIsFree());
}

TEST_F(SingleInstance, QuitEndsAStubbornInstanceAfterTheWait) {
  const std::wstring log = TempPath(L"stubborn");
  Child running = Launch(L"ravok_probe.exe", L"", {{L"RAVOK_STANDIN_LOG", log}});
  ASSERT_TRUE(WaitForLine(log, "frame", 10000));
  const ULONGLONG start = GetTickCount64();
  // The wait is set on the quitting process because that is the side that waits and then
  // terminates the other.
  Child quit = Launch(L"ravok_probe.exe", L"--quit", {{L"RAVOK_PROBE_QUIT_WAIT_MS", L"1000"}});
  EXPECT_EQ(quit.Wait(15000), 0u) << "terminated and ended within the kill wait";
  // The lower bound shows that the instance got its full 1000 ms before it was ended; an immediate
  // kill would also give exit code 0 above.
  EXPECT_GE(GetTickCount64() - start, 1000u);
  EXPECT_EQ(running.Wait(5000), 1u) << "ended by TerminateProcess";
  // Both processes have ended, so the line is either in the log by now or never will be. It shows
  // that the instance was asked before it was terminated.
  EXPECT_TRUE(WaitForLine(log, "event ravok/tray quitPressed", 100));
  EXPECT_TRUE(MutexIsFree()) << "the ended instance's mutex was abandoned, not kept";
}

TEST_F(SingleInstance, LaterStartHandsItsLinkOverOnce) {
  const std::wstring log = TempPath(L"handover");
  Child running =
      Launch(L"ravok.exe", L"--hidden", {{L"RAVOK_STANDIN_LOG", log}, {L"RAVOK_STANDIN_ON_QUIT", L"close"}});
  ASSERT_TRUE(WaitForLine(log, "frame", 10000));
  // The scheme is in capitals on purpose: it must be recognised in any case, and the link must
  // arrive exactly as it was typed. The shared log would also show an engine started by this
  // process.
  Child later = Launch(L"ravok.exe", L"RAVOK:invite/abc123", {{L"RAVOK_STANDIN_LOG", log}});
  EXPECT_EQ(later.Wait(10000), 0u);
  Child plain = Launch(L"ravok.exe", L"ravok:invite/abc123 second", {{L"RAVOK_STANDIN_LOG", log}});
  EXPECT_EQ(plain.Wait(10000), 0u);
  const auto lines = ReadLines(log);
  EXPECT_EQ(CountLines(lines, "link RAVOK:invite/abc123"), 1) << "a line with two arguments hands nothing over";
  EXPECT_EQ(IndexOf(lines, "args [ravok"), -1) << "a later start never starts an engine";
  Child quit = Launch(L"ravok.exe", L"--quit");
  EXPECT_EQ(quit.Wait(15000), 0u);
  EXPECT_EQ(running.Wait(5000), 0u);
}

TEST_F(SingleInstance, FirstStartsLinkReachesTheAppAmongItsArguments) {
  const std::wstring log = TempPath(L"firstlink");
  Child running =
      Launch(L"ravok.exe", L"ravok:bot/helper", {{L"RAVOK_STANDIN_LOG", log}, {L"RAVOK_STANDIN_CLOSE_AFTER", L"200"}});
  EXPECT_EQ(running.Wait(15000), 0u);
  const auto lines = ReadLines(log);
  EXPECT_EQ(CountLines(lines, "args [ravok:bot/helper]"), 1);
  EXPECT_EQ(IndexOf(lines, "link "), -1);
}

TEST_F(SingleInstance, AStrangersWindowGetsNeitherQuitNorLink) {
  const std::wstring foreignLog = TempPath(L"foreign");
  Child foreign = Launch(L"host_helper.exe", L"foreign-window \"" + foreignLog + L"\" 8000");
  ASSERT_TRUE(WaitForLine(foreignLog, "ready", 10000));
  Child quit = Launch(L"ravok.exe", L"--quit");
  EXPECT_EQ(quit.Wait(10000), 0u) << "another program's window: nothing posted, exit 0";
  Child link = Launch(L"ravok.exe", L"ravok:invite/secret");
  EXPECT_EQ(link.Wait(10000), 0u);
  // A message that must not come cannot be waited for, so a late one gets 300 ms to show up in the
  // log.
  Sleep(300);
  const auto lines = ReadLines(foreignLog);
  EXPECT_EQ(lines, std::vector<std::string>{"ready"}) << "no WM_COMMAND and no WM_COPYDATA reached the stranger";
}

TEST_F(SingleInstance, AbandonedMutexIsTakenOver) {
  // The helper takes the mutex and exits while this test holds a handle, which keeps the abandoned
  // mutex alive.
  const std::wstring name = AsWide(kMutexName);
  Child holder = Launch(L"host_helper.exe", L"abandon-mutex 1000");
  HANDLE keep = nullptr;
  // Polls for up to 5 s (100 tries of 50 ms) until the helper has created the mutex. The handle is
  // only opened, never waited on: a wait that succeeded would make this test the owner and use up
  // the abandoned state.
  for (int i = 0; i < 100 && !keep; ++i) {
    keep = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    if (!keep) Sleep(50);
  }
  ASSERT_NE(keep, nullptr);
  ASSERT_EQ(holder.Wait(10000), 0u);
  const std::wstring log = TempPath(L"abandoned");
  Child start = Launch(L"ravok.exe", L"", {{L"RAVOK_STANDIN_LOG", log}, {L"RAVOK_STANDIN_CLOSE_AFTER", L"200"}});
  EXPECT_EQ(start.Wait(15000), 0u);
  EXPECT_TRUE(WaitForLine(log, "frame", 100)) << "the later start became the first instance";
  // Closed only after the start has ended. Without this handle the mutex would vanish with the
  // helper, and the start would simply create a new one.
  CloseHandle(keep);
}

}  // namespace
}  // namespace ravok::host::test
