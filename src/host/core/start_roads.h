#pragma once
// The three roads of a start and their exit codes: a start that finds no running instance becomes
// the first instance (prepares the process, opens the main window, runs the loop); a later start
// hands its link to the running instance and brings its window forward; a start with "--quit" asks
// the running instance to quit and ends it when it does not end in time.
//
// Everything the roads do to the system goes through two ports, so the same roads serve Windows
// (a named mutex, the main window's class and title) and Linux (a lock file, a local socket), and
// tests drive them on recording fakes in virtual time. Single-threaded: a start blocks while it
// searches (tries × step) and, on the quit road, while it waits (quit wait, then kill wait).
//
// Both later roads talk to a running window only after checking that its process runs this same
// program file: a window of another program with the same class and title counts as no window, so
// neither a quit request nor an invite link ever reaches a stranger.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "start_options.h"

namespace ravok::host {

struct RoadTimings {
  int searchTries = 50;
  uint32_t searchStepMs = 100;
  uint32_t quitWaitMs = 30000;
  uint32_t killWaitMs = 5000;
};

class ProcessOps {
 public:
  using WindowId = std::uintptr_t;  // 0: none
  enum class MutexError { None, AlreadyExists, AccessDenied, Other };
  struct MutexCreation {
    bool hasHandle = false;
    MutexError error = MutexError::None;
  };
  // Acquired and Abandoned both mean the running instance has ended and this start owns the mutex.
  enum class WaitResult { Acquired, Abandoned, Timeout, Failed };
  enum class OpenResult { Opened, Ended, Refused };

  virtual ~ProcessOps() = default;

  // Creates the single-instance mutex asking for initial ownership.
  virtual MutexCreation CreateInstanceMutex() = 0;
  virtual WaitResult WaitForMutex(uint32_t ms) = 0;
  virtual void Sleep(uint32_t ms) = 0;
  virtual void ReleaseMutex() = 0;
  virtual void CloseMutex() = 0;

  virtual WindowId FindMainWindow() = 0;
  // Empty when the path cannot be read whole.
  virtual std::optional<std::u16string> OwnProgramPath() = 0;
  // Opens the process that owns `window`; Ended when it has gone meanwhile.
  virtual OpenResult OpenWindowProcess(WindowId window) = 0;
  // The opened process's program file; empty when it cannot be read.
  virtual std::optional<std::u16string> ProcessImagePath() = 0;
  virtual bool SamePath(const std::u16string& a, const std::u16string& b) = 0;
  virtual void PostQuitCommand(WindowId window) = 0;
  // True when the opened process has ended within `ms`.
  virtual bool WaitForProcess(uint32_t ms) = 0;
  virtual void TerminateProcess() = 0;
  virtual void CloseProcess() = 0;

  virtual void SendAppLink(WindowId window, const std::u16string& link) = 0;
  virtual void RestoreAndFocus(WindowId window) = 0;
};

// The first instance's own steps, in the order the road calls them.
class FirstInstanceOps {
 public:
  virtual ~FirstInstanceOps() = default;
  virtual void SetAppUserModelId() = 0;
  virtual void RegisterUrlProtocol() = 0;
  virtual void AttachConsole() = 0;
  virtual void InitializeCom() = 0;
  virtual void StartEndpointWatcher() = 0;
  // Creates and opens the main window and sets quit-when-closed; false when it could not be opened.
  virtual bool OpenMainWindow(const EngineProject& project, bool hidden) = 0;
  virtual void RunMessageLoop() = 0;
  virtual void StopEndpointWatcher() = 0;
  virtual void UninitializeCom() = 0;
  virtual void DestroyMainWindow() = 0;
};

// Runs one start for `args` (the arguments after the program name); returns the exit code.
int RunStart(const std::vector<std::u16string>& args, ProcessOps& process, FirstInstanceOps& first,
             const RoadTimings& timings = {});

}  // namespace ravok::host
