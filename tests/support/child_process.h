#pragma once
// A helper program a test starts (its service, its other app, its sound or bus daemon) is ended by
// the kernel when the test process dies: a test that crashes otherwise leaves them running, and
// one that holds the output pipe which ctest reads keeps ctest waiting for the test's whole timeout,
// so that a crash is reported as a hang minutes later. Call before QProcess::start().
//
// The kernel sends the signal when the thread that started the child ends: start children from
// the thread that lives as long as they should (the tests' main thread).

#include <QProcess>

#ifdef Q_OS_LINUX
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace ravok::test {

inline void endWithTheTest(QProcess& process) {
#ifdef Q_OS_LINUX
  const pid_t test = getpid();
  process.setChildProcessModifier([test] {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The test may have died between the fork and the line above.
    if (getppid() != test) _exit(1);
  });
#else
  (void)process;
#endif
}

}  // namespace ravok::test
