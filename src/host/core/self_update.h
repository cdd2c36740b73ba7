#pragma once
// The host's end of "ravok/self_update": answers which version runs and from which file, and takes
// a downloaded installer from the app. The installer file is held against writes, its signature and
// signer are checked on a worker thread (release_signer.h), and only then is it started silently;
// its exit code goes back to the app as "setupEnded". One installer at a time: the channel is busy
// from an accepted "install" until its check is answered, and while the installer runs.
//
// States: Idle, Checking (a pending install, its file held), Running (a process with an exit wait).
// Threads: method calls, both private messages, the start and destruction run on the main thread;
// the check worker only writes the shared outcome under its mutex and posts kSetupCheckedMessage;
// the exit wait (the launcher's) only posts kSetupEndedMessage. The outcome is shared, so a worker
// that outlives the channel finishes on its own and its post is lost. Every refusal answers
// "started" false with a "why" text in English; a pending reply dropped at teardown sends nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "host_window_core.h"
#include "method_channel.h"
#include "release_signer.h"

namespace ravok::host {

inline constexpr char kSelfUpdateChannel[] = "ravok/self_update";
inline constexpr uint32_t kErrorAccessDenied = 5;

// The version name and build number of this release, as the build sets them for the app too.
const char* RunningVersion();
const char* RunningBuild();

// The installer's command line: the quoted path, the silent switches, and the log switch when a log
// path is given. Paths are not escaped (the app names files it saved itself).
std::u16string SetupCommandLine(const std::u16string& setupPath, const std::u16string& logPath);

// The installer file held open for reading with read sharing only, so nobody can write or delete it
// between the check and the start; closed when destroyed.
class HeldFile {
 public:
  virtual ~HeldFile() = default;
};

class FileLock {
 public:
  struct Result {
    std::unique_ptr<HeldFile> file;  // null on failure
    uint32_t error = 0;
  };
  virtual ~FileLock() = default;
  virtual bool Exists(const std::u16string& path) = 0;
  virtual Result Lock(const std::u16string& path) = 0;
};

class ProcessLauncher {
 public:
  struct Started {
    bool ok = false;
    uint32_t error = 0;
  };
  virtual ~ProcessLauncher() = default;
  // Starts `application` with `commandLine`; on success the launcher holds the process.
  virtual Started Start(const std::u16string& application, const std::u16string& commandLine, bool breakaway) = 0;
  // A one-time wait on the held process whose callback posts kSetupEndedMessage with the exit code;
  // false when it could not be registered.
  virtual bool WatchExit() = 0;
  // Unregisters the wait: `blocking` returns only after a running callback has finished.
  virtual void UnwatchExit(bool blocking) = 0;
  virtual void CloseProcess() = 0;
};

class SignatureVerifier {
 public:
  virtual ~SignatureVerifier() = default;
  // Called on the check worker; must not touch the channel.
  virtual std::optional<Refusal> Verify(const std::u16string& setupPath) = 0;
};

// Posts a private message to the main window; callable from any thread.
using PostToMain = std::function<void(uint32_t message, uintptr_t wparam, intptr_t lparam)>;
// Runs `work` on a thread of its own, detached; false when no thread could be started.
using StartWorker = std::function<bool(std::function<void()> work)>;
StartWorker DetachedThreadWorker();

class SelfUpdateChannel final : public ChannelHost {
 public:
  enum class State { Idle, Checking, Running };

  struct Ports {
    FileLock& files;
    ProcessLauncher& launcher;
    std::shared_ptr<SignatureVerifier> verifier;  // shared with the workers
    PostToMain post;
    StartWorker startWorker = DetachedThreadWorker();
    // The running program's full path; empty when it cannot be read.
    std::function<std::u16string()> programPath;
  };

  SelfUpdateChannel(BinaryMessenger& messenger, Ports ports);
  ~SelfUpdateChannel() override;

  void HandleMethodCall(const MethodCall& call, std::unique_ptr<MethodResult> result);
  std::optional<intptr_t> HandleWindowMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

  State state() const;

 private:
  struct CheckOutcome {
    std::mutex mutex;
    std::optional<Refusal> refusal;
  };
  struct PendingInstall {
    std::unique_ptr<MethodResult> reply;
    std::u16string setupPath, logPath;
    std::unique_ptr<HeldFile> file;
    std::shared_ptr<CheckOutcome> outcome;
  };

  void Install(const EncodableValue& arguments, std::unique_ptr<MethodResult> result);
  void OnSetupChecked();
  void OnSetupEnded(uintptr_t exitCode);
  EncodableValue StartSetup(const std::u16string& setupPath, const std::u16string& logPath);

  MethodChannel channel_;
  Ports ports_;
  bool processHeld_ = false;
  bool waitRegistered_ = false;
  std::optional<PendingInstall> pending_;
};

}  // namespace ravok::host
