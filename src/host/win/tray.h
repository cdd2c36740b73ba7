#pragma once
// The tray channel's Windows end: the notification-area icon (Shell_NotifyIconW, version 4), its
// popup menu, the retry timer, the start-with-Windows value under the current user's Run key, and
// the end-of-session pump, under the core's rules (core/tray_channel.h). Main thread only. Teardown
// clears the channel's handler, removes the icon, then frees the small icon.

#include <windows.h>
// (after windows.h, which it needs)
#include <shellapi.h>

#include <memory>

#include "core/host_window_core.h"
#include "core/method_channel.h"
#include "core/tray_channel.h"

namespace ravok::host {

class WinTray final : public ChannelHost, private TrayOps {
 public:
  WinTray(HWND mainWindow, BinaryMessenger& messenger);
  ~WinTray() override;

  std::optional<intptr_t> HandleWindowMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

 private:
  bool AddIcon(const std::u16string& tooltip) override;
  bool ModifyIcon(const std::u16string& tooltip) override;
  void SetIconVersion4() override;
  void DeleteIcon() override;
  void StartRetryTimer(uint32_t ms) override;
  void StopRetryTimer() override;
  void ShowMenu(const std::u16string& openLabel, const std::u16string& quitLabel, int x, int y) override;
  void RestoreAndFocus() override;
  bool SetStartWithWindows(bool on) override;
  uint64_t TickMs() override;
  void WaitForMessages(uint32_t ms) override;
  Taken TakeMessage(int& exitCode) override;
  void PostQuit(int exitCode) override;

  NOTIFYICONDATAW IconData(const std::u16string& tooltip) const;

  HWND window_;
  HICON icon_ = nullptr;
  std::unique_ptr<TrayChannel> core_;
};

// Writes or deletes the start-with-Windows value for `programPath` (null: unavailable).
bool WriteRunValue(bool on, const std::optional<std::wstring>& programPath);

}  // namespace ravok::host
