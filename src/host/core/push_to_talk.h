#pragma once
// The host's end of "chat_app/push_to_talk": named global bindings (a key with modifier keys, or a
// mouse side button) watched through low-level hooks, reported to the app as "pressed" and
// "released". Here live the binding rules (ParseBinding), the decision for each key event
// (OnLowLevelKey, a pure function of the event, the bindings and a key-state query), the delivery of
// posted presses by generation and index, the poll that releases a key whose key-up the hook missed,
// the periodic re-installation of the hooks, and the releases on suspend, lock, "watch" and
// "unwatch". Hooks, timers, key states and posting are PushToTalkOps (the Windows adapter's).
//
// Main thread only: the hook procedures run on it while it waits for messages, only flip held flags
// and post; events reach the app only from message handling and method calls. Input is only
// observed, never swallowed. Hook procedures never log a key. The only answers of "watch" are
// "watching" and "failed".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host_window_core.h"
#include "method_channel.h"

namespace ravok::host {

inline constexpr char kPushToTalkChannel[] = "chat_app/push_to_talk";
inline constexpr uint32_t kKeyPollMs = 250;
inline constexpr uint32_t kHookRefreshMs = 30000;

inline constexpr uint32_t kModCtrl = 1, kModAlt = 2, kModShift = 4, kModWin = 8;
inline constexpr uint32_t kExtendedKey = 0xE000;

// Virtual keys the rules read, written out.
inline constexpr uint32_t kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12;
inline constexpr uint32_t kVkLWin = 0x5B, kVkRWin = 0x5C;
inline constexpr uint32_t kVkLShift = 0xA0, kVkRShift = 0xA1, kVkLControl = 0xA2, kVkRControl = 0xA3;
inline constexpr uint32_t kVkLMenu = 0xA4, kVkRMenu = 0xA5;
inline constexpr uint32_t kVkXButton1 = 0x05, kVkXButton2 = 0x06;

// Power and session messages that release every held binding.
inline constexpr uintptr_t kPbtApmSuspend = 0x4;
inline constexpr uintptr_t kWtsConsoleDisconnect = 0x2, kWtsRemoteDisconnect = 0x4;
inline constexpr uintptr_t kWtsSessionLogoff = 0x6, kWtsSessionLock = 0x7;

struct PushToTalkBinding {
  std::string name;
  bool exact = false;
  bool isKey = true;
  uint32_t code = 0;       // key bindings: scan code, 0xE000 added for an extended key
  uint32_t modifiers = 0;  // key bindings: kMod* bits
  uint16_t button = 0;     // mouse bindings: 1 back, 2 forward
  bool held = false;
  uint32_t virtualKey = 0;  // the virtual key that last pressed the binding
  uint32_t misses = 0;      // consecutive polls that found it up
};

// A binding map, or null when it breaks a rule (name, kind, a key's code above 0, a known button).
std::optional<PushToTalkBinding> ParseBinding(const EncodableValue& value);

// Whether a key is down now (GetAsyncKeyState's high bit). Inside a low-level hook the current
// event is not yet applied, so a bound key already down is an auto-repeat.
class KeyStateQuery {
 public:
  virtual ~KeyStateQuery() = default;
  virtual bool IsDown(uint32_t virtualKey) const = 0;
};

struct LowLevelKey {
  uint32_t code = 0;  // scan code, 0xE000 added for an extended key
  uint32_t virtualKey = 0;
  bool up = false;
};

// Receives the presses and releases a hook decided on, to be posted with the generation.
class HookPoster {
 public:
  virtual ~HookPoster() = default;
  virtual void Post(bool pressed, std::size_t index) = 0;
};

// The modifier mask down now: Ctrl 1, Alt 2, Shift 4, either Windows key 8.
uint32_t ModifierSnapshot(const KeyStateQuery& keys);

// Applies one keyboard event to the key bindings in list order (each judged on its own; mouse
// bindings skipped): sets or clears held, records the virtual key, and posts. The modifier snapshot
// is read only when a bound key goes down.
void OnLowLevelKey(std::vector<PushToTalkBinding>& bindings, const LowLevelKey& event, const KeyStateQuery& keys,
                   HookPoster& poster);
// The same for a side button (1 or 2) going down or up; modifiers play no part.
void OnLowLevelButton(std::vector<PushToTalkBinding>& bindings, uint16_t button, bool down, HookPoster& poster);

class PushToTalkOps : public KeyStateQuery {
 public:
  enum class Hook { Keyboard, Mouse };
  using HookId = uintptr_t;  // 0: none
  // Installs a new hook of that kind; 0 when it could not be installed.
  virtual HookId InstallHook(Hook kind) = 0;
  virtual void RemoveHook(HookId hook) = 0;
  virtual void StartTimer(uintptr_t id, uint32_t ms) = 0;
  virtual void StopTimer(uintptr_t id) = 0;
  // Posts kKeyPressedMessage or kKeyReleasedMessage to the main window.
  virtual void Post(uint32_t message, uintptr_t index, intptr_t generation) = 0;
};

class PushToTalkChannel final : public ChannelHost, private HookPoster {
 public:
  PushToTalkChannel(BinaryMessenger& messenger, PushToTalkOps& ops);
  // Clears the handler, removes the hooks, drops the bindings without events, stops both timers.
  ~PushToTalkChannel() override;

  void HandleMethodCall(const MethodCall& call, MethodResult& result);
  std::optional<intptr_t> HandleWindowMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

  // The hook procedures' entries.
  void OnKey(const LowLevelKey& event) { OnLowLevelKey(bindings_, event, ops_, *this); }
  void OnButton(uint16_t button, bool down) { OnLowLevelButton(bindings_, button, down, *this); }

  bool WatchBindings(const EncodableValue& arguments);
  void UnwatchBindings();
  void ReleaseAllBindings();

  const std::vector<PushToTalkBinding>& bindings() const { return bindings_; }
  uint32_t generation() const { return generation_; }

 private:
  void Post(bool pressed, std::size_t index) override;
  void Deliver(bool pressed, uintptr_t index, intptr_t generation);
  void Poll();
  void RefreshHooks();
  void SendBindingEvent(const PushToTalkBinding& binding, bool pressed);
  bool AnyHeld() const;

  MethodChannel channel_;
  PushToTalkOps& ops_;
  PushToTalkOps::HookId keyboardHook_ = 0, mouseHook_ = 0;
  std::vector<PushToTalkBinding> bindings_;
  uint32_t generation_ = 0;
};

}  // namespace ravok::host
