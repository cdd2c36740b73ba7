#pragma once
// The push-to-talk channel's Windows end: low-level keyboard and mouse hooks installed with the
// program's module for the whole session, the poll and refresh timers on the main window, key
// states from GetAsyncKeyState, the posted presses and releases, and session notifications for this
// session. The rules are the core's (core/push_to_talk.h). Main thread only: the hook procedures
// run on it and reach the one live channel through a process-wide pointer; they never log a key and
// always pass the event on.

#include <windows.h>

#include <memory>

#include "core/push_to_talk.h"

namespace ravok::host {

class WinPushToTalk final : public ChannelHost, private PushToTalkOps {
 public:
  WinPushToTalk(HWND mainWindow, BinaryMessenger& messenger);
  ~WinPushToTalk() override;
  std::optional<intptr_t> HandleWindowMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

 private:
  static LRESULT CALLBACK KeyboardHookProc(int code, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK MouseHookProc(int code, WPARAM wparam, LPARAM lparam);

  bool IsDown(uint32_t virtualKey) const override;
  HookId InstallHook(Hook kind) override;
  void RemoveHook(HookId hook) override;
  void StartTimer(uintptr_t id, uint32_t ms) override;
  void StopTimer(uintptr_t id) override;
  void Post(uint32_t message, uintptr_t index, intptr_t generation) override;

  HWND window_;
  bool sessionNotifications_ = false;
  std::unique_ptr<PushToTalkChannel> core_;
};

}  // namespace ravok::host
