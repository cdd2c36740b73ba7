/*
 * Supplies the Win32 side of a start: the arguments without the program name, and the process-wide
 * steps that RunStart calls through WinFirstInstance. RunStart decides which steps run and in what
 * order; this adapter only carries them out. The channel makers wait in the adapter until the main
 * window is opened, and the window lives there until it is destroyed explicitly or the adapter
 * goes.
 */
#include "win/host_main.h"

#include <fcntl.h>
#include <io.h>
#include <objbase.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <cstdio>
#include <iostream>

#include "win/endpoint_watcher.h"
#include "win/win_process.h"
#include "win/win_text.h"

namespace ravok::host {
namespace {

std::vector<std::u16string> CommandLineArguments() {
  std::vector<std::u16string> args;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  // A failed parse gives an empty list, the same as a start without arguments.
  if (!argv) return args;
  for (int i = 1; i < count; ++i) args.push_back(AsU16(argv[i]));
  LocalFree(argv);
  return args;
}

// A console of the program's own, for a debugger started without one.
void AttachDebugConsole() {
  if (!AllocConsole()) return;
  FILE* ignored = nullptr;
  if (freopen_s(&ignored, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
  if (freopen_s(&ignored, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
  std::ios::sync_with_stdio();
}

class WinFirstInstance final : public FirstInstanceOps {
 public:
  explicit WinFirstInstance(ChannelMakers makers) : makers_(std::move(makers)) {}

  void SetAppUserModelId() override {
    const std::wstring id = AsWide(kAppUserModelId);
    SetCurrentProcessExplicitAppUserModelID(id.c_str());
  }
  // The host:: qualifier reaches the free function; without it the method would call itself. The
  // two watcher methods below need it for the same reason.
  void RegisterUrlProtocol() override { host::RegisterUrlProtocol(); }
  void AttachConsole() override {
    // The parent's console comes first; a new one is made only when that fails and a debugger is
    // present.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) AttachDebugConsole();
  }
  void InitializeCom() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void StartEndpointWatcher() override { host::StartEndpointWatcher(); }
  bool OpenMainWindow(const EngineProject& project, bool hidden) override {
    // The makers are moved out here, so a second call would open a window without channel objects.
    window_ = std::make_unique<HostWindow>(project, hidden, std::move(makers_));
    if (!window_->Open(AsWide(kMainWindowTitle), {kMainWindowX, kMainWindowY}, {kMainWindowWidth, kMainWindowHeight})) {
      return false;
    }
    window_->SetQuitWhenClosed(true);
    return true;
  }
  void RunMessageLoop() override {
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on error; comparing with zero ends the loop on
    // both, where a plain truth test would spin on -1.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  void StopEndpointWatcher() override { host::StopEndpointWatcher(); }
  void UninitializeCom() override { CoUninitialize(); }
  void DestroyMainWindow() override { window_.reset(); }

 private:
  ChannelMakers makers_;
  std::unique_ptr<HostWindow> window_;
};

}  // namespace

int RunHost(const RoadTimings& timings, ChannelMakers makers) {
  WinProcessOps process;
  WinFirstInstance first(std::move(makers));
  return RunStart(CommandLineArguments(), process, first, timings);
}

}  // namespace ravok::host
