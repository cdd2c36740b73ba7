#pragma once
// The start roads' view of Windows: the named single-instance mutex, the running main window found
// by its class and title, that window's process (opened to compare its program file, to post the
// quit command, to wait for it and to end it), the hand-over of a link and the focus. Main thread
// only; the handles belong to the one start that runs.

#include <windows.h>

#include "core/start_roads.h"

namespace ravok::host {

// Restores a minimised window, shows a hidden one, and brings it to the front.
void RestoreAndFocus(HWND window);

// Hands `link` to the instance that owns `window`: a WM_COPYDATA tagged kAppLinkCopyDataTag that
// carries the link in UTF-8, taken by that instance's engine. A hung instance is given 5 s.
void SendAppLink(HWND window, const std::wstring& link);

// A module's full path (the program's for null); empty when it does not fit 260 characters.
std::optional<std::wstring> ModuleFileName(HMODULE module);
inline std::optional<std::wstring> OwnProgramPath() { return ModuleFileName(nullptr); }

// Writes the URL-protocol values for `programPath`; nothing when it is empty (unavailable).
void RegisterUrlProtocolFor(const std::optional<std::wstring>& programPath);
inline void RegisterUrlProtocol() { RegisterUrlProtocolFor(OwnProgramPath()); }

class WinProcessOps final : public ProcessOps {
 public:
  ~WinProcessOps() override;

  MutexCreation CreateInstanceMutex() override;
  WaitResult WaitForMutex(uint32_t ms) override;
  void Sleep(uint32_t ms) override;
  void ReleaseMutex() override;
  void CloseMutex() override;
  WindowId FindMainWindow() override;
  std::optional<std::u16string> OwnProgramPath() override;
  OpenResult OpenWindowProcess(WindowId window) override;
  std::optional<std::u16string> ProcessImagePath() override;
  bool SamePath(const std::u16string& a, const std::u16string& b) override;
  void PostQuitCommand(WindowId window) override;
  bool WaitForProcess(uint32_t ms) override;
  void TerminateProcess() override;
  void CloseProcess() override;
  void SendAppLink(WindowId window, const std::u16string& link) override;
  void RestoreAndFocus(WindowId window) override;

 private:
  HANDLE mutex_ = nullptr;
  HANDLE process_ = nullptr;
};

}  // namespace ravok::host
