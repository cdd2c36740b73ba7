// What a stuck test program leaves behind: started by the test main, a thread of its own writes,
// shortly before CTest would kill the program, where each of its threads stands (through gdb, when
// the machine has it) and which test was running, to RAVOK_HANG_REPORT_DIR. A hang seen once on a
// busy machine can then be read afterwards instead of waited for again; CI prints the reports
// short (scripts/hang-summary).

#include "hang_report.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

extern char** environ;

namespace {

// The test running now, as the watchdog reads it from its own thread.
std::atomic<const char*> runningSuite{nullptr};
std::atomic<const char*> runningTest{nullptr};

class RunningTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& info) override {
    runningSuite = info.test_suite_name();
    runningTest = info.name();
  }
  void OnTestEnd(const ::testing::TestInfo&) override { runningTest = nullptr; }
};

void reportHang(const std::string& program, int seconds) {
  const QString directory = qEnvironmentVariable("RAVOK_HANG_REPORT_DIR");
  if (directory.isEmpty() || !QDir().mkpath(directory)) return;
  const std::string path = QDir(directory)
                               .filePath(QStringLiteral("%1-%2.txt").arg(QString::fromStdString(program)).arg(getpid()))
                               .toStdString();
  FILE* out = std::fopen(path.c_str(), "w");
  if (!out) return;
  const char* suite = runningSuite.load();
  const char* test = runningTest.load();
  std::fprintf(out, "hang: %s still ran after %d s, in %s.%s\n", program.c_str(), seconds, suite ? suite : "-",
               test ? test : "(between tests)");
  std::fflush(out);
  std::fprintf(stderr, "hang: still running after %d s; where its threads stand: %s\n", seconds, path.c_str());
  writeThreadStacks(getpid(), fileno(out));
  std::fclose(out);
}

}  // namespace

void writeThreadStacks(long pid, int fd) {
  const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
  if (gdb.isEmpty()) {
    dprintf(fd, "(no gdb on this machine)\n");
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fd, STDERR_FILENO);
  // The debug information names its split-off parts from the source tree (the build maps its
  // paths there, so that every clone compiles alike).
  posix_spawn_file_actions_addchdir_np(&actions, RAVOK_SOURCE_DIR);
  const std::string gdbPath = gdb.toStdString();
  const std::string process = std::to_string(pid);
  const char* argv[] = {gdbPath.c_str(),          "-nx",  "-batch", "-p", process.c_str(), "-ex",
                        "thread apply all bt 40", nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, gdbPath.c_str(), &actions, nullptr, const_cast<char**>(argv), environ) == 0) {
    int status = 0;
    waitpid(child, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
}

// The time is set by the build from the test's limit; none when run by hand.
void reportHangs(const char* argv0) {
  ::testing::UnitTest::GetInstance()->listeners().Append(new RunningTest);
  const int seconds = qEnvironmentVariableIntValue("RAVOK_HANG_REPORT_SECONDS");
  if (seconds <= 0) return;
  // gdb, started by this process, may attach to it whatever the machine's ptrace scope.
  prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  const std::string program = QFileInfo(QString::fromLocal8Bit(argv0)).fileName().toStdString();
  std::thread([program, seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    reportHang(program, seconds);
  }).detach();
}
