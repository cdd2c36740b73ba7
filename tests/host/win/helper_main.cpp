// Small programs the Wine tests start:
//   register-url                 writes the URL-protocol values for its own path and exits
//   foreign-window LOG MS        another program: takes the single-instance mutex, opens a window of
//                                the main window's class and title, logs every WM_COMMAND and
//                                WM_COPYDATA it gets, and exits after MS milliseconds
//   abandon-mutex MS             takes the single-instance mutex and exits after MS milliseconds
//                                without releasing it

#include <windows.h>

#include <cstdio>
#include <string>

#include "core/host_window_core.h"
#include "core/start_options.h"
#include "win/win_process.h"
#include "win/win_text.h"

using namespace ravok::host;

namespace {

FILE* logFile = nullptr;

LRESULT CALLBACK ForeignProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND || message == WM_COPYDATA) {
    std::fprintf(logFile, "%s %u\n", message == WM_COMMAND ? "command" : "copydata", unsigned(LOWORD(wparam)));
    std::fflush(logFile);
    return message == WM_COPYDATA ? TRUE : 0;
  }
  if (message == WM_TIMER) PostQuitMessage(0);
  return DefWindowProcW(window, message, wparam, lparam);
}

int ForeignWindow(const wchar_t* log, int ms) {
  logFile = _wfopen(log, L"w");
  if (!logFile) return 2;
  const std::wstring mutexName = AsWide(kMutexName), cls = AsWide(kMainWindowClass), title = AsWide(kMainWindowTitle);
  HANDLE mutex = CreateMutexW(nullptr, TRUE, mutexName.c_str());
  WNDCLASSW wc{};
  wc.lpfnWndProc = ForeignProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = cls.c_str();
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, cls.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                                wc.hInstance, nullptr);
  std::fprintf(logFile, "ready\n");
  std::fflush(logFile);
  SetTimer(window, 1, ms, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  std::fclose(logFile);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"register-url") {
    RegisterUrlProtocol();
    return 0;
  }
  if (mode == L"foreign-window" && argc > 3) return ForeignWindow(argv[2], _wtoi(argv[3]));
  if (mode == L"abandon-mutex" && argc > 2) {
    const std::wstring name = AsWide(kMutexName);
    CreateMutexW(nullptr, TRUE, name.c_str());
    Sleep(_wtoi(argv[2]));
    return 0;  // the owned mutex goes with the process unreleased: it is abandoned
  }
  return 2;
}
