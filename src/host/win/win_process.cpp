/*
 * Lets a starting program deal with an instance that already runs. A named mutex shows that there
 * is one; it is then found by its window and can be handed a link, brought to the front, asked to
 * quit or terminated. WinProcessOps carries out single steps and keeps the mutex and process
 * handles between them, while the caller chooses the order. CreateInstanceMutex comes before the
 * other mutex calls, and OpenWindowProcess before those that read, wait for or end the process.
 */
#include "win/win_process.h"

#include "core/host_window_core.h"
#include "core/url_protocol.h"
#include "win/win_text.h"

namespace ravok::host {
namespace {

constexpr DWORD kPathCapacity = 260;

HWND AsWindow(ProcessOps::WindowId window) { return reinterpret_cast<HWND>(window); }

}  // namespace

void RestoreAndFocus(HWND window) {
  // Restoring only a minimised window and showing only a hidden one keeps a maximised window
  // maximised; SW_RESTORE would shrink it.
  if (IsIconic(window)) {
    ShowWindow(window, SW_RESTORE);
  } else if (!IsWindowVisible(window)) {
    ShowWindow(window, SW_SHOW);
  }
  SetForegroundWindow(window);
}

void SendAppLink(HWND window, const std::wstring& link) {
  const std::string utf8 = ToUtf8(link);
  if (utf8.empty()) return;
  COPYDATASTRUCT data{};
  data.dwData = kAppLinkCopyDataTag;
  data.cbData = static_cast<DWORD>(utf8.size());
  data.lpData = const_cast<char*>(utf8.data());
  DWORD_PTR ignored = 0;
  // The send is synchronous because the data must stay valid while the receiver reads it. A hung
  // receiver ends the wait early, a slow one after 5 seconds.
  SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000, &ignored);
}

std::optional<std::wstring> ModuleFileName(HMODULE module) {
  wchar_t path[kPathCapacity];
  const DWORD length = GetModuleFileNameW(module, path, kPathCapacity);
  // A cut path returns the full capacity: 259 characters still fit beside the terminating null,
  // while a longer path returns 260 and is refused.
  if (length == 0 || length >= kPathCapacity) return std::nullopt;
  return std::wstring(path, length);
}

void RegisterUrlProtocolFor(const std::optional<std::wstring>& path) {
  if (!path) return;
  for (const auto& row : UrlProtocolRows(AsU16(*path))) {
    const std::wstring key = AsWide(row.key), name = AsWide(row.valueName), data = AsWide(row.data);
    // A null name writes the key's default value.
    RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name.empty() ? nullptr : name.c_str(), REG_SZ, data.c_str(),
                    static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  }
}

WinProcessOps::~WinProcessOps() {
  if (process_) CloseHandle(process_);
}

ProcessOps::MutexCreation WinProcessOps::CreateInstanceMutex() {
  const std::wstring name = AsWide(kMutexName);
  SetLastError(ERROR_SUCCESS);  // a fresh mutex leaves the error as it was
  // TRUE asks for ownership at creation, which Windows ignores when the mutex exists already;
  // mutex_ is then open but not owned until WaitForMutex acquires it.
  mutex_ = CreateMutexW(nullptr, TRUE, name.c_str());
  const DWORD error = GetLastError();
  MutexCreation created{mutex_ != nullptr, MutexError::None};
  if (error == ERROR_ALREADY_EXISTS) {
    created.error = MutexError::AlreadyExists;
  } else if (error == ERROR_ACCESS_DENIED) {
    created.error = MutexError::AccessDenied;
  } else if (!mutex_) {
    created.error = MutexError::Other;
  }
  return created;
}

ProcessOps::WaitResult WinProcessOps::WaitForMutex(uint32_t ms) {
  switch (WaitForSingleObject(mutex_, ms)) {
    case WAIT_OBJECT_0:
      return WaitResult::Acquired;
    // The former owner ended without releasing the mutex; the caller owns it now, as with
    // Acquired.
    case WAIT_ABANDONED:
      return WaitResult::Abandoned;
    case WAIT_TIMEOUT:
      return WaitResult::Timeout;
    default:
      return WaitResult::Failed;
  }
}

void WinProcessOps::Sleep(uint32_t ms) { ::Sleep(ms); }

void WinProcessOps::ReleaseMutex() { ::ReleaseMutex(mutex_); }

void WinProcessOps::CloseMutex() {
  CloseHandle(mutex_);
  mutex_ = nullptr;
}

ProcessOps::WindowId WinProcessOps::FindMainWindow() {
  const std::wstring cls = AsWide(kMainWindowClass), title = AsWide(kMainWindowTitle);
  return reinterpret_cast<WindowId>(FindWindowW(cls.c_str(), title.c_str()));
}

std::optional<std::u16string> WinProcessOps::OwnProgramPath() {
  auto path = host::OwnProgramPath();
  if (!path) return std::nullopt;
  return AsU16(*path);
}

ProcessOps::OpenResult WinProcessOps::OpenWindowProcess(WindowId window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(AsWindow(window), &pid);
  // The rights match the later steps: waiting, reading the image path and terminating.
  process_ = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid);
  if (process_) return OpenResult::Opened;
  // A window that has gone leaves pid at 0, which OpenProcess refuses with the same error as an id
  // no longer in use, so both count as ended.
  return GetLastError() == ERROR_INVALID_PARAMETER ? OpenResult::Ended : OpenResult::Refused;
}

std::optional<std::u16string> WinProcessOps::ProcessImagePath() {
  wchar_t path[kPathCapacity];
  DWORD length = kPathCapacity;
  if (!QueryFullProcessImageNameW(process_, 0, path, &length)) return std::nullopt;
  return AsU16(std::wstring_view(path, length));
}

bool WinProcessOps::SamePath(const std::u16string& a, const std::u16string& b) {
  const std::wstring wa = AsWide(a), wb = AsWide(b);
  // Compares the text by ordinal value without regard to case; two spellings of one file, such as
  // a long and a short 8.3 name, do not match.
  return CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(), static_cast<int>(wb.size()), TRUE) ==
         CSTR_EQUAL;
}

void WinProcessOps::PostQuitCommand(WindowId window) { PostMessageW(AsWindow(window), WM_COMMAND, kQuitCommand, 0); }

bool WinProcessOps::WaitForProcess(uint32_t ms) { return WaitForSingleObject(process_, ms) == WAIT_OBJECT_0; }

void WinProcessOps::TerminateProcess() { ::TerminateProcess(process_, 1); }

void WinProcessOps::CloseProcess() {
  if (process_) CloseHandle(process_);
  process_ = nullptr;
}

void WinProcessOps::SendAppLink(WindowId window, const std::u16string& link) {
  host::SendAppLink(AsWindow(window), AsWide(link));
}

void WinProcessOps::RestoreAndFocus(WindowId window) { host::RestoreAndFocus(AsWindow(window)); }

}  // namespace ravok::host
