/*
 * Carries one start from the instance mutex to an exit code. Run creates the mutex, judges from
 * the result whether another instance runs, and takes one of three roads. The quit and hand-over
 * roads search for the running window while waiting on the mutex; if the mutex becomes theirs
 * meanwhile, the first exits and the second turns into the first-instance road. hasMutex_ and
 * ownsMutex_ carry the mutex state across the roads, and CloseMutex clears both.
 */
#include "start_roads.h"

namespace ravok::host {
namespace {

using WindowId = ProcessOps::WindowId;

class Start {
 public:
  Start(ProcessOps& process, FirstInstanceOps& first, const RoadTimings& timings)
      : process_(process), first_(first), timings_(timings) {}

  int Run(const std::vector<std::u16string>& args) {
    const StartOptions options = ParseStartOptions(args);
    const auto created = process_.CreateInstanceMutex();
    hasMutex_ = created.hasHandle;
    // A mutex that may not be opened gives AccessDenied and no handle, which still shows that
    // another instance runs. With no handle and any other error the start goes on as if alone,
    // without a mutex.
    const bool otherRuns = (created.hasHandle && created.error == ProcessOps::MutexError::AlreadyExists) ||
                           (!created.hasHandle && created.error == ProcessOps::MutexError::AccessDenied);
    ownsMutex_ = hasMutex_ && !otherRuns;
    if (options.quit) return QuitRoad(otherRuns);
    if (otherRuns) return HandOverRoad(args, options);
    return FirstInstanceRoad(args);
  }

 private:
  struct Search {
    WindowId window = 0;
    bool mutexBecameOurs = false;
  };

  Search FindRunningWindow() {
    // The last miss leaves before pausing: 50 tries at 100 ms make 49 pauses, about 4.9 s. Waiting
    // on the mutex serves as the pause and also notices when the other instance ends.
    for (int attempt = 0; attempt < timings_.searchTries; ++attempt) {
      if (WindowId window = process_.FindMainWindow()) return {window, false};
      if (attempt + 1 == timings_.searchTries) break;
      if (hasMutex_) {
        const auto waited = process_.WaitForMutex(timings_.searchStepMs);
        if (waited == ProcessOps::WaitResult::Acquired || waited == ProcessOps::WaitResult::Abandoned) {
          ownsMutex_ = true;
          return {0, true};
        }
        // A wait that fails returns at once; keep the pace of the search anyway.
        if (waited == ProcessOps::WaitResult::Failed) process_.Sleep(timings_.searchStepMs);
      } else {
        process_.Sleep(timings_.searchStepMs);
      }
    }
    return {};
  }

  void CloseMutex() {
    if (!hasMutex_) return;
    // Only the owner may release a mutex; a start that merely opened it just closes its handle.
    if (ownsMutex_) process_.ReleaseMutex();
    process_.CloseMutex();
    hasMutex_ = ownsMutex_ = false;
  }

  int Exit(int code) {
    CloseMutex();
    return code;
  }

  // Opens the window's process and tells whether it runs this program file. The process stays open
  // only when it does.
  enum class Owner { Same, Other, Ended, Unknown };
  // ownPath must hold a value; both callers test that first. After Same the caller has to call
  // CloseProcess.
  Owner CheckOwner(WindowId window, const std::optional<std::u16string>& ownPath) {
    switch (process_.OpenWindowProcess(window)) {
      case ProcessOps::OpenResult::Ended:
        return Owner::Ended;
      case ProcessOps::OpenResult::Refused:
        return Owner::Unknown;
      case ProcessOps::OpenResult::Opened:
        break;
    }
    const auto image = process_.ProcessImagePath();
    Owner owner = !image ? Owner::Unknown : process_.SamePath(*ownPath, *image) ? Owner::Same : Owner::Other;
    if (owner != Owner::Same) process_.CloseProcess();
    return owner;
  }

  // Exit code 0 means there was nothing to quit or the process has ended. A window that is never
  // found, or a path that cannot be read, gives 1, since the outcome is then unknown.
  int QuitRoad(bool otherRuns) {
    if (!otherRuns) return Exit(0);
    const Search search = FindRunningWindow();
    if (search.mutexBecameOurs) return Exit(0);
    if (!search.window) return Exit(1);
    const auto ownPath = process_.OwnProgramPath();
    if (!ownPath) return Exit(1);
    switch (CheckOwner(search.window, ownPath)) {
      case Owner::Ended:
      case Owner::Other:
        return Exit(0);
      case Owner::Unknown:
        return Exit(1);
      case Owner::Same:
        break;
    }
    process_.PostQuitCommand(search.window);
    int code = 0;
    // With the default timings this allows 30 s to quit, then 5 s after the termination; the code
    // is 1 only when both waits run out.
    if (!process_.WaitForProcess(timings_.quitWaitMs)) {
      process_.TerminateProcess();
      code = process_.WaitForProcess(timings_.killWaitMs) ? 0 : 1;
    }
    process_.CloseProcess();
    return Exit(code);
  }

  int HandOverRoad(const std::vector<std::u16string>& args, const StartOptions& options) {
    const Search search = FindRunningWindow();
    // The mutex is already owned here, so this start can take over at once; args still carry its
    // link and hidden switch.
    if (search.mutexBecameOurs) return FirstInstanceRoad(args);
    if (!search.window) return Exit(0);
    // Only a window of this same program gets the link and the focus.
    const auto ownPath = process_.OwnProgramPath();
    if (!ownPath || CheckOwner(search.window, ownPath) != Owner::Same) return Exit(0);
    process_.CloseProcess();
    if (options.link) process_.SendAppLink(search.window, *options.link);
    if (!options.hidden) process_.RestoreAndFocus(search.window);
    return Exit(0);
  }

  int FirstInstanceRoad(const std::vector<std::u16string>& args) {
    first_.SetAppUserModelId();
    first_.RegisterUrlProtocol();
    first_.AttachConsole();
    first_.InitializeCom();
    first_.StartEndpointWatcher();
    const EngineProject project = MakeEngineProject(args);
    if (!first_.OpenMainWindow(project, IsStartedHidden(args))) {
      // COM, the watcher and the mutex are left to the end of the process.
      first_.DestroyMainWindow();
      return 1;
    }
    first_.RunMessageLoop();
    first_.StopEndpointWatcher();
    first_.UninitializeCom();
    // From here a start waiting in FindRunningWindow can acquire the mutex and become the first
    // instance.
    CloseMutex();
    first_.DestroyMainWindow();
    return 0;
  }

  ProcessOps& process_;
  FirstInstanceOps& first_;
  const RoadTimings& timings_;
  bool hasMutex_ = false;
  bool ownsMutex_ = false;
};

}  // namespace

int RunStart(const std::vector<std::u16string>& args, ProcessOps& process, FirstInstanceOps& first,
             const RoadTimings& timings) {
  return Start(process, first, timings).Run(args);
}

}  // namespace ravok::host
