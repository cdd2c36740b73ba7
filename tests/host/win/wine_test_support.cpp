/*
 * Starts programs for the tests and watches them from outside, through their log files, their main
 * window and the named mutex. A launch passes its settings in environment variables, and the tests
 * then poll the log until an expected line turns up. Child owns the process and ends it if a test
 * leaves early. The mutex tells whether an instance is still alive, even one that another program
 * started. The rest gives tests a hidden window of their own and a message loop with a time limit.
 */
#include "wine_test_support.h"

#include <algorithm>
#include <fstream>

#include "core/start_options.h"
#include "win/win_text.h"

namespace ravok::host::test {

// The folder of the running test program, without a backslash at the end; callers add their own.
std::wstring BinDir() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, length);
  return dir.substr(0, dir.find_last_of(L"\\/"));
}

// Process id and counter keep names apart between runs and within one. A leftover file of the same
// name is deleted, so that no old line can satisfy a wait.
std::wstring TempPath(const std::wstring& stem) {
  static int counter = 0;
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  std::wstring path =
      std::wstring(dir) + stem + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
  DeleteFileW(path.c_str());
  return path;
}

// After the swap the other object holds the old process, and its destructor ends and closes it.
Child& Child::operator=(Child&& other) noexcept {
  std::swap(process_, other.process_);
  return *this;
}

Child::~Child() {
  if (!process_) return;
  // A process still running is killed and given up to five seconds to go, so that it doesn't
  // disturb the next test.
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_, 9);
    WaitForSingleObject(process_, 5000);
  }
  CloseHandle(process_);
}

// A timeout and an empty Child both give STILL_ACTIVE, which is not 0, so a check for exit code 0
// fails in either case.
DWORD Child::Wait(DWORD ms) {
  if (WaitForSingleObject(process_, ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return code;
}

Child Launch(const std::wstring& program, const std::wstring& arguments,
             const std::map<std::wstring, std::wstring>& environment) {
  // The child inherits this process's environment, so the variables are set here just for the
  // launch. Afterwards they are removed, not put back to an earlier value.
  for (const auto& [name, value] : environment) SetEnvironmentVariableW(name.c_str(), value.c_str());
  // A bare name such as host_helper.exe is looked for beside the tests; a name with a backslash is
  // used as it is.
  const std::wstring path = program.find(L'\\') == std::wstring::npos ? BinDir() + L"\\" + program : program;
  std::wstring line = L"\"" + path + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // The program is named on the command line alone, so a path beyond MAX_PATH can start too.
  const BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info);
  for (const auto& [name, value] : environment) SetEnvironmentVariableW(name.c_str(), nullptr);
  if (!ok) return Child();
  CloseHandle(info.hThread);
  return Child(info.hProcess);
}

// A missing file gives no lines, so a log can be polled before its program has created it. A line
// still being written may come back cut short.
std::vector<std::string> ReadLines(const std::wstring& path) {
  std::vector<std::string> lines;
  std::ifstream file(path.c_str());
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Reads the file afresh on each turn and at least once, even with ms at 0. A line caught
// half-written fails the exact comparison and is seen whole on a later turn; with prefix set, it
// can match before its end is there.
bool WaitForLine(const std::wstring& path, const std::string& line, DWORD ms, bool prefix) {
  const ULONGLONG deadline = GetTickCount64() + ms;
  do {
    for (const auto& l : ReadLines(path)) {
      if (prefix ? l.starts_with(line) : l == line) return true;
    }
    Sleep(50);
  } while (GetTickCount64() < deadline);
  return false;
}

int CountLines(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// Matches by prefix, whereas CountLines wants the whole line.
int IndexOf(const std::vector<std::string>& lines, const std::string& prefix) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with(prefix)) return static_cast<int>(i);
  }
  return -1;
}

bool WaitUntilMutexIsFree(DWORD ms) {
  const ULONGLONG deadline = GetTickCount64() + ms;
  while (!MutexIsFree()) {
    if (GetTickCount64() >= deadline) return false;
    Sleep(50);
  }
  return true;
}

// A mutex that can't be opened counts as free. One that exists may merely be open somewhere, so a
// wait of 0 ms tests for an owner; getting it, even abandoned by a dead owner, means that nobody
// holds it, and it is released at once.
bool MutexIsFree() {
  const std::wstring name = AsWide(kMutexName);
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
  if (!mutex) return true;
  const DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) ReleaseMutex(mutex);
  CloseHandle(mutex);
  return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

std::wstring Utf8ToWideForTest(const std::string& text) { return ToWide(text); }

Scripted LaunchScripted(const std::wstring& program, const std::wstring& arguments,
                        const std::vector<std::string>& steps, std::map<std::wstring, std::wstring> environment) {
  Scripted run;
  run.log = TempPath(L"standin");
  const std::wstring script = TempPath(L"script");
  {
    // The block closes the file, and so writes it out, before the child that reads it is started.
    std::ofstream file(script.c_str(), std::ios::binary);
    for (const auto& step : steps) file << step << "\n";
  }
  // Set last, so these two replace entries of the same name from the caller.
  environment[L"RAVOK_STANDIN_LOG"] = run.log;
  environment[L"RAVOK_STANDIN_SCRIPT"] = script;
  run.child = Launch(program, arguments, environment);
  return run;
}

HWND FindMainWindow() {
  const std::wstring cls = AsWide(kMainWindowClass), title = AsWide(kMainWindowTitle);
  return FindWindowW(cls.c_str(), title.c_str());
}

TestWindow::TestWindow() {
  // A class name can be registered only once in a process, so the static runs this for the first
  // window alone.
  static const bool registered = [] {
    WNDCLASSW cls{};
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"RavokTestWindow";
    return RegisterClassW(&cls) != 0;
  }();
  (void)registered;
  // Created without WS_VISIBLE: the tray test relies on the window starting hidden.
  window_ = CreateWindowExW(0, L"RavokTestWindow", L"test", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
}

TestWindow::~TestWindow() {
  if (window_) DestroyWindow(window_);
}

std::wstring ScreenSizeText() {
  return std::to_wstring(GetSystemMetrics(SM_CXSCREEN)) + L"x" + std::to_wstring(GetSystemMetrics(SM_CYSCREEN));
}

void PumpFor(DWORD ms) {
  const ULONGLONG deadline = GetTickCount64() + ms;
  while (GetTickCount64() < deadline) {
    // Sleeps until a message arrives or the time is up, instead of spinning.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - GetTickCount64()), QS_ALLINPUT);
    MSG message;
    // The queue is emptied on each turn, because the wait above doesn't wake for messages that an
    // earlier look has already seen.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

}  // namespace ravok::host::test
