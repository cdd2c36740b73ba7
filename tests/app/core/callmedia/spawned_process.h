#pragma once
// A helper program of a test (a PulseAudio daemon, an X server), started with posix_spawn and
// ended with the object. Not QProcess: Qt starts a child with clone(CLONE_VM | CLONE_VFORK), and
// ThreadSanitizer's clone interceptor runs its after-fork step for that child in the memory it
// shares with the parent; a test process that has threads by then takes itself for a forked child
// and dies at its next new thread ("starting new threads after multi-threaded fork"). glibc's
// posix_spawn clones from inside glibc, out of the interceptor's reach. Main thread.
//
// The helper goes through util-linux's setpriv, which gives it a parent-death signal before it
// becomes the program: a test that dies would otherwise leave its daemon holding the output pipe
// that ctest reads, and the crash would show as a hang until the test's timeout (the kernel sends
// the signal when the starting thread ends: the main thread, as said).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ravok::callmedia::test {

class SpawnedProcess {
 public:
  SpawnedProcess() = default;
  SpawnedProcess(const SpawnedProcess&) = delete;
  SpawnedProcess& operator=(const SpawnedProcess&) = delete;
  ~SpawnedProcess() { stop(); }

  // Starts `program` (looked up in PATH) with this process's environment and `set` over it; its
  // errors go where this process's go, its output into the file `output` (none: nowhere). False
  // when it could not be started.
  bool start(const QString& program, const QStringList& arguments, const QHash<QString, QString>& set = {},
             const QString& output = QStringLiteral("/dev/null")) {
    stop();
    std::vector<std::string> words;
    if (access("/usr/bin/setpriv", X_OK) == 0) words = {"/usr/bin/setpriv", "--pdeathsig", "KILL", "--"};
    words.push_back(program.toStdString());
    for (const QString& argument : arguments) words.push_back(argument.toStdString());
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
      const std::string variable(*entry);
      if (!set.contains(QString::fromStdString(variable.substr(0, variable.find('='))))) variables.push_back(variable);
    }
    for (auto it = set.begin(); it != set.end(); ++it) variables.push_back((it.key() + '=' + it.value()).toStdString());
    std::vector<char*> argv = pointersTo(words);
    std::vector<char*> envp = pointersTo(variables);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray outputPath = output.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return false;
    pid_ = pid;
    return true;
  }

  // What `program` writes to its standard output until it ends (it is ended after `timeoutMs`);
  // empty when it could not be started.
  static QByteArray outputOf(const QString& program, const QStringList& arguments, int timeoutMs = 10000) {
    QTemporaryDir dir;
    if (!dir.isValid()) return {};
    const QString file = dir.filePath(QStringLiteral("output"));
    SpawnedProcess process;
    if (!process.start(program, arguments, {}, file)) return {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (process.running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    process.stop();
    QFile written(file);
    return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
  }

  // Whether it started and has not ended yet.
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
  }

  // Asks it to end, kills it after `graceMs`, and waits for it.
  void stop(int graceMs = 3000) {
    if (!running()) return;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    while (running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  static std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
  }

  pid_t pid_ = -1;
};

}  // namespace ravok::callmedia::test
