#pragma once
// Starting the host's programs as real processes under Wine and reading what they logged.

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace ravok::host::test {

// The folder the test and the programs lie in.
std::wstring BinDir();
// A fresh file path in the temporary folder.
std::wstring TempPath(const std::wstring& stem);

class Child {
 public:
  Child() = default;
  explicit Child(HANDLE process) : process_(process) {}
  Child(Child&& other) noexcept : process_(other.process_) { other.process_ = nullptr; }
  Child& operator=(Child&& other) noexcept;
  ~Child();  // ends a child still running

  bool started() const { return process_ != nullptr; }
  // The exit code, or STILL_ACTIVE when it has not ended within `ms`.
  DWORD Wait(DWORD ms);

 private:
  HANDLE process_ = nullptr;
};

// Starts `program` from BinDir() with `arguments` and `environment` added to the test's own.
Child Launch(const std::wstring& program, const std::wstring& arguments,
             const std::map<std::wstring, std::wstring>& environment = {});

std::vector<std::string> ReadLines(const std::wstring& path);
// Waits until the file has a line equal to (or, with `prefix`, beginning with) `line`.
bool WaitForLine(const std::wstring& path, const std::string& line, DWORD ms, bool prefix = false);
int CountLines(const std::vector<std::string>& lines, const std::string& line);
// The index of the first line beginning with `prefix`, or -1.
int IndexOf(const std::vector<std::string>& lines, const std::string& prefix);

// True when nobody holds the single-instance mutex now.
bool MutexIsFree();
// Waits up to `ms` for every instance to end.
bool WaitUntilMutexIsFree(DWORD ms);

std::wstring Utf8ToWideForTest(const std::string& text);

// A program started with the stand-in engine's log and a script of app steps (standin_engine.cpp).
struct Scripted {
  Child child;
  std::wstring log;
};
Scripted LaunchScripted(const std::wstring& program, const std::wstring& arguments,
                        const std::vector<std::string>& steps, std::map<std::wstring, std::wstring> environment = {});

// The main window of the running instance, or null.
HWND FindMainWindow();

// A hidden top-level window of this test, for adapters that need a main window.
class TestWindow {
 public:
  TestWindow();
  ~TestWindow();
  HWND handle() const { return window_; }

 private:
  HWND window_ = nullptr;
};

// "WIDTHxHEIGHT" of the screen, for Wine's virtual desktops: one of another size would change the
// display mode that later programs of the prefix read.
std::wstring ScreenSizeText();

// Dispatches this thread's messages for `ms`.
void PumpFor(DWORD ms);

}  // namespace ravok::host::test
