#pragma once
// The host's end of "ravok/tray": the rules of the notification-area icon (its tooltip and two menu
// labels, whether it is added, the retries of a refused add, the re-add after the taskbar comes
// back), the start-with-Windows value, the events the host sends the app (quit, end of session) and
// the replies of each call. The icon, the menu, the timer, the registry and the message pump are
// reached through TrayOps, which the Windows adapter implements with the shell and the Linux tray
// with its own; the rules stay here, once.
//
// Main thread only. Nothing here fails: a refused icon is retried (the app still got its success),
// a refused start-with-Windows write answers the "registry" error. Events go out without a reply
// handler, so the host learns nothing of whether the app took them and carries on the same way.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host_window_core.h"
#include "method_channel.h"

namespace ravok::host {

inline constexpr char kTrayChannel[] = "ravok/tray";
inline constexpr std::size_t kTooltipUnits = 127;
inline constexpr int kTrayRetryLimit = 30;
inline constexpr uint32_t kTrayRetryMs = 2000;
inline constexpr uint32_t kEndOfSessionPumpMs = 4000;

// The icon events carried in the low word of the callback's lParam (version 4 of the icon).
inline constexpr uint16_t kIconContextMenu = 0x007B;  // WM_CONTEXTMENU
inline constexpr uint16_t kIconSelect = 0x0400;       // NIN_SELECT
inline constexpr uint16_t kIconKeySelect = 0x0401;    // NIN_KEYSELECT

// The start-with-Windows value: the quoted program path and the hidden switch.
inline constexpr char16_t kRunKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char16_t kRunValueName[] = u"Ravok";
std::u16string RunValueData(std::u16string_view programPath);

// The tooltip as the icon shows it: at most 127 UTF-16 units, and never half a surrogate pair (a
// pair that would straddle the cut is left out whole).
std::u16string CutTooltip(std::u16string_view tooltip);

class TrayOps {
 public:
  // What one pass of the end-of-session pump took from the queue.
  enum class Taken { Nothing, Quit, Dispatched };

  virtual ~TrayOps() = default;
  // The icon of the main window with id 1, carrying `tooltip` (already cut); true when the shell
  // took it.
  virtual bool AddIcon(const std::u16string& tooltip) = 0;
  virtual bool ModifyIcon(const std::u16string& tooltip) = 0;
  virtual void SetIconVersion4() = 0;
  virtual void DeleteIcon() = 0;
  virtual void StartRetryTimer(uint32_t ms) = 0;
  virtual void StopRetryTimer() = 0;
  // Shows the two-item menu at the anchor; the choice arrives later as a command.
  virtual void ShowMenu(const std::u16string& openLabel, const std::u16string& quitLabel, int x, int y) = 0;
  virtual void RestoreAndFocus() = 0;
  // Writes (on) or deletes (off) the start-with-Windows value; deleting a missing one succeeds.
  virtual bool SetStartWithWindows(bool on) = 0;

  // The end-of-session pump's view of the message queue.
  virtual uint64_t TickMs() = 0;
  virtual void WaitForMessages(uint32_t ms) = 0;
  // Takes one queued message: nothing left, a WM_QUIT (its exit code in `exitCode`), or any other
  // message, which is translated and dispatched.
  virtual Taken TakeMessage(int& exitCode) = 0;
  virtual void PostQuit(int exitCode) = 0;
};

// Serves the queue for up to `ms` after the app was told that the session ends; a WM_QUIT ends the
// pump and is posted again, so the message loop still ends.
void RunEndOfSessionPump(TrayOps& ops, uint32_t ms = kEndOfSessionPumpMs);

class TrayChannel final : public ChannelHost {
 public:
  // `taskbarCreatedMessage` is the registered "TaskbarCreated" id, 0 when there is none.
  TrayChannel(BinaryMessenger& messenger, TrayOps& ops, uint32_t taskbarCreatedMessage);
  // Clears the channel's handler, then removes the icon.
  ~TrayChannel() override;

  void HandleMethodCall(const MethodCall& call, MethodResult& result);
  std::optional<intptr_t> HandleWindowMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

  // The platform's events, also reached through HandleWindowMessage on Windows.
  void OnIconEvent(uint16_t event, int x, int y);
  // The menu's choice; false for a command that is not the tray's.
  bool OnCommand(uint16_t command);
  void OnRetryTimer();
  void OnTaskbarCreated();
  void OnQueryEndSession();
  void OnEndSession(bool ends);

  void AddOrUpdateTrayIcon();
  void RemoveTrayIcon();

  const std::u16string& tooltip() const { return tooltip_; }
  const std::u16string& openLabel() const { return openLabel_; }
  const std::u16string& quitLabel() const { return quitLabel_; }
  bool added() const { return added_; }
  int retryCount() const { return retries_; }

 private:
  void SendEvent(const char* name);

  MethodChannel channel_;
  TrayOps& ops_;
  uint32_t taskbarCreated_;
  std::u16string tooltip_, openLabel_, quitLabel_;
  bool added_ = false;
  int retries_ = 0;
};

}  // namespace ravok::host
