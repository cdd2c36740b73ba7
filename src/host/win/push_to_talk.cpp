/*
 * Connects the core's push-to-talk rules to Win32. Raw key and button events enter through the two
 * hook procedures, and timer, posted and session messages enter through HandleWindowMessage; both
 * paths end in the same core object. The core acts back through the private PushToTalkOps methods,
 * which use the main window as the target for timers and posts.
 */
#include "win/push_to_talk.h"

#include <wtsapi32.h>

namespace ravok::host {
namespace {

// Windows passes a hook procedure no user pointer, so these lead it to the current core. Both are
// set and cleared together; liveChannel only tells whose core it is.
WinPushToTalk* liveChannel = nullptr;
PushToTalkChannel* liveCore = nullptr;

}  // namespace

WinPushToTalk::WinPushToTalk(HWND mainWindow, BinaryMessenger& messenger) : window_(mainWindow) {
  core_ = std::make_unique<PushToTalkChannel>(messenger, static_cast<PushToTalkOps&>(*this));
  sessionNotifications_ = WTSRegisterSessionNotification(window_, NOTIFY_FOR_THIS_SESSION);
  liveChannel = this;
  liveCore = core_.get();
}

WinPushToTalk::~WinPushToTalk() {
  // A newer instance may have taken over the pointers, in which case they are left alone.
  if (liveChannel == this) {
    liveChannel = nullptr;
    liveCore = nullptr;
  }
  core_.reset();  // handler cleared, hooks removed, bindings dropped, timers stopped
  if (sessionNotifications_) WTSUnRegisterSessionNotification(window_);
}

std::optional<intptr_t> WinPushToTalk::HandleWindowMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return core_->HandleWindowMessage(message, wparam, lparam);
}

LRESULT CALLBACK WinPushToTalk::KeyboardHookProc(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION && liveCore) {
    const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
    // The extended flag separates keys that share a scan code: left Ctrl gives 0x1D, right Ctrl
    // gives 0x1D + kExtendedKey.
    const uint32_t key = event->scanCode + ((event->flags & LLKHF_EXTENDED) ? kExtendedKey : 0);
    liveCore->OnKey({key, event->vkCode, (event->flags & LLKHF_UP) != 0});
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CALLBACK WinPushToTalk::MouseHookProc(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION && liveCore && (wparam == WM_XBUTTONDOWN || wparam == WM_XBUTTONUP)) {
    const auto* event = reinterpret_cast<const MSLLHOOKSTRUCT*>(lparam);
    // For X-button messages the high word names the button, 1 or 2.
    const uint16_t button = HIWORD(event->mouseData);
    if (button == 1 || button == 2) liveCore->OnButton(button, wparam == WM_XBUTTONDOWN);
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

bool WinPushToTalk::IsDown(uint32_t virtualKey) const {
  // The high bit means the key is down now; the low bit, a press since an earlier query, is masked
  // off.
  return (GetAsyncKeyState(static_cast<int>(virtualKey)) & 0x8000) != 0;
}

// Thread id 0 makes the hook cover all threads of the desktop. A failed install returns a null
// handle, so the id is 0.
PushToTalkOps::HookId WinPushToTalk::InstallHook(Hook kind) {
  const bool keyboard = kind == Hook::Keyboard;
  return reinterpret_cast<HookId>(SetWindowsHookExW(keyboard ? WH_KEYBOARD_LL : WH_MOUSE_LL,
                                                    keyboard ? &KeyboardHookProc : &MouseHookProc,
                                                    GetModuleHandleW(nullptr), 0));
}

void WinPushToTalk::RemoveHook(HookId hook) { UnhookWindowsHookEx(reinterpret_cast<HHOOK>(hook)); }

// With no timer procedure, expiry arrives as WM_TIMER at the window. Starting an id that is
// already running replaces that timer.
void WinPushToTalk::StartTimer(uintptr_t id, uint32_t ms) { SetTimer(window_, id, ms, nullptr); }

void WinPushToTalk::StopTimer(uintptr_t id) { KillTimer(window_, id); }

void WinPushToTalk::Post(uint32_t message, uintptr_t index, intptr_t generation) {
  PostMessageW(window_, message, index, generation);
}

}  // namespace ravok::host
