/*
 * Puts an icon in the notification area and carries out what the tray channel decides. Window
 * messages go through HandleWindowMessage to the channel, which calls back through the private
 * TrayOps interface for the icon, menu, timer and registry. The window and the id 1 together name
 * the icon, so add, modify, version and delete must use the same pair. WaitForMessages,
 * TakeMessage and PostQuit are the pieces of a message loop that the channel can run itself.
 */
#include "win/tray.h"

#include <cwchar>

#include "win/win_process.h"
#include "win/win_text.h"

namespace ravok::host {

WinTray::WinTray(HWND mainWindow, BinaryMessenger& messenger) : window_(mainWindow) {
  icon_ = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101), IMAGE_ICON,
                                        GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  // The cast is made here because the base is private and make_unique could not convert to it. The
  // shell broadcasts TaskbarCreated when the taskbar is made anew and icons must be added again;
  // its number is known only at run time.
  core_ =
      std::make_unique<TrayChannel>(messenger, static_cast<TrayOps&>(*this), RegisterWindowMessageW(L"TaskbarCreated"));
}

WinTray::~WinTray() {
  core_.reset();  // its handler is cleared, then the icon removed
  if (icon_) DestroyIcon(icon_);
}

std::optional<intptr_t> WinTray::HandleWindowMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return core_->HandleWindowMessage(message, wparam, lparam);
}

NOTIFYICONDATAW WinTray::IconData(const std::u16string& tooltip) const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = 1;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  data.uCallbackMessage = kTrayCallbackMessage;
  data.hIcon = icon_;
  const std::wstring tip = AsWide(tooltip);  // already cut to 127 units
  wcsncpy_s(data.szTip, std::size(data.szTip), tip.c_str(), _TRUNCATE);
  return data;
}

bool WinTray::AddIcon(const std::u16string& tooltip) {
  NOTIFYICONDATAW data = IconData(tooltip);
  return Shell_NotifyIconW(NIM_ADD, &data);
}

bool WinTray::ModifyIcon(const std::u16string& tooltip) {
  NOTIFYICONDATAW data = IconData(tooltip);
  return Shell_NotifyIconW(NIM_MODIFY, &data);
}

// The version belongs to the added icon, so it must be set again after each NIM_ADD.
void WinTray::SetIconVersion4() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = 1;
  data.uVersion = NOTIFYICON_VERSION_4;
  Shell_NotifyIconW(NIM_SETVERSION, &data);
}

void WinTray::DeleteIcon() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = 1;
  Shell_NotifyIconW(NIM_DELETE, &data);
}

void WinTray::StartRetryTimer(uint32_t ms) { SetTimer(window_, kTrayRetryTimer, ms, nullptr); }

void WinTray::StopRetryTimer() { KillTimer(window_, kTrayRetryTimer); }

void WinTray::ShowMenu(const std::u16string& openLabel, const std::u16string& quitLabel, int x, int y) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  const std::wstring open = AsWide(openLabel), quit = AsWide(quitLabel);
  AppendMenuW(menu, MF_STRING, kOpenCommand, open.c_str());
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kQuitCommand, quit.c_str());
  SetMenuDefaultItem(menu, kOpenCommand, FALSE);
  // Without the foreground the menu would stay open when the user clicks elsewhere.
  SetForegroundWindow(window_);
  UINT flags = TPM_RIGHTBUTTON;
  if (GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0) flags |= TPM_RIGHTALIGN;
  // Returns only once the menu has closed. The choice arrives at window_ as WM_COMMAND, the form
  // in which PostQuitCommand in win_process.cpp sends kQuitCommand too.
  TrackPopupMenuEx(menu, flags, x, y, window_, nullptr);
  // The menu closes properly when the user clicks elsewhere only after the window gets a message.
  PostMessageW(window_, WM_NULL, 0, 0);
  DestroyMenu(menu);
}

void WinTray::RestoreAndFocus() { host::RestoreAndFocus(window_); }

bool WriteRunValue(bool on, const std::optional<std::wstring>& programPath) {
  const std::wstring key = AsWide(kRunKey), name = AsWide(kRunValueName);
  if (!on) {
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
  }
  if (!programPath) return false;
  const std::wstring data = AsWide(RunValueData(AsU16(*programPath)));
  // The byte count includes the terminating null: 10 characters give (10 + 1) * 2 = 22 bytes.
  return RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), REG_SZ, data.c_str(),
                         static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool WinTray::SetStartWithWindows(bool on) { return WriteRunValue(on, on ? OwnProgramPath() : std::nullopt); }

uint64_t WinTray::TickMs() { return GetTickCount64(); }

void WinTray::WaitForMessages(uint32_t ms) {
  // MWMO_INPUTAVAILABLE also wakes for messages already seen but left in the queue, which would
  // otherwise wait out the full time.
  MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT | QS_TOUCH | QS_POINTER, MWMO_INPUTAVAILABLE);
}

TrayOps::Taken WinTray::TakeMessage(int& exitCode) {
  MSG message;
  if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return Taken::Nothing;
  // PM_REMOVE has taken WM_QUIT out of the queue, so the exit code is handed out and can be posted
  // again with PostQuit.
  if (message.message == WM_QUIT) {
    exitCode = static_cast<int>(message.wParam);
    return Taken::Quit;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
  return Taken::Dispatched;
}

void WinTray::PostQuit(int exitCode) { PostQuitMessage(exitCode); }

}  // namespace ravok::host
