/*
 * Turns low-level key and button events into "pressed" and "released" calls to the app. The two
 * OnLowLevel functions flip a binding's `held` flag and post; PushToTalkChannel::Post makes that a
 * window message, which HandleWindowMessage passes to Deliver to send the event and run the poll
 * timer. Poll ends presses whose release was not seen, and RefreshHooks renews the hooks while
 * nothing is held. Each new or ended watch raises the generation, so messages posted for an older
 * list are recognised and dropped.
 */
#include "push_to_talk.h"

namespace ravok::host {
namespace {

// The modifier bit a key stands for, 0 for any other key.
uint32_t ModifierBitOf(uint32_t virtualKey) {
  // The general code and both sided codes share one bit, so left and right count as the same
  // modifier.
  switch (virtualKey) {
    case kVkShift:
    case kVkLShift:
    case kVkRShift:
      return kModShift;
    case kVkControl:
    case kVkLControl:
    case kVkRControl:
      return kModCtrl;
    case kVkMenu:
    case kVkLMenu:
    case kVkRMenu:
      return kModAlt;
    case kVkLWin:
    case kVkRWin:
      return kModWin;
    default:
      return 0;
  }
}

}  // namespace

// Needs a map with a non-empty name and a kind of "key" or "mouse", plus a positive code or a
// known button; anything else gives nullopt. The optional fields never refuse a binding: `exact`
// falls back to false and `modifiers` to 0.
std::optional<PushToTalkBinding> ParseBinding(const EncodableValue& value) {
  const EncodableMap* map = value.AsMap();
  if (!map) return std::nullopt;
  const EncodableValue* name = FindKey(*map, "name");
  const EncodableValue* kind = FindKey(*map, "kind");
  const std::string* nameText = name ? name->AsString() : nullptr;
  const std::string* kindText = kind ? kind->AsString() : nullptr;
  if (!nameText || nameText->empty() || !kindText) return std::nullopt;
  PushToTalkBinding binding;
  binding.name = *nameText;
  const EncodableValue* exact = FindKey(*map, "exact");
  binding.exact = exact && exact->AsBool().value_or(false);
  if (*kindText == "key") {
    const EncodableValue* code = FindKey(*map, "code");
    const std::optional<int64_t> codeValue = code ? code->AsInteger() : std::nullopt;
    if (!codeValue || *codeValue <= 0) return std::nullopt;
    binding.isKey = true;
    binding.code = static_cast<uint32_t>(*codeValue);
    const EncodableValue* modifiers = FindKey(*map, "modifiers");
    binding.modifiers = static_cast<uint32_t>(modifiers ? modifiers->AsInteger().value_or(0) : 0);
    return binding;
  }
  if (*kindText == "mouse") {
    const EncodableValue* button = FindKey(*map, "button");
    const std::string* buttonText = button ? button->AsString() : nullptr;
    if (!buttonText || (*buttonText != "back" && *buttonText != "forward")) return std::nullopt;
    binding.isKey = false;
    // OnLowLevelButton compares these same numbers and derives the virtual key from them.
    binding.button = *buttonText == "back" ? 1 : 2;
    return binding;
  }
  return std::nullopt;
}

uint32_t ModifierSnapshot(const KeyStateQuery& keys) {
  uint32_t mask = 0;
  if (keys.IsDown(kVkControl)) mask |= kModCtrl;
  if (keys.IsDown(kVkMenu)) mask |= kModAlt;
  if (keys.IsDown(kVkShift)) mask |= kModShift;
  // Windows has no general key code for the Win key, so both sides are asked.
  if (keys.IsDown(kVkLWin) || keys.IsDown(kVkRWin)) mask |= kModWin;
  return mask;
}

// Tries one key event on every key binding, so a single key can press several. `held` changes here
// at once, while the app hears of it later through the poster; a release is posted only for a
// binding whose press was.
void OnLowLevelKey(std::vector<PushToTalkBinding>& bindings, const LowLevelKey& event, const KeyStateQuery& keys,
                   HookPoster& poster) {
  std::optional<uint32_t> modifiers;  // read once, and only when a bound key goes down
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    PushToTalkBinding& binding = bindings[i];
    if (!binding.isKey) continue;
    if (event.code == binding.code) {
      if (event.up) {
        if (binding.held) {
          binding.held = false;
          poster.Post(false, i);
        }
        continue;
      }
      if (binding.held) continue;  // auto-repeat of a held key gives no second press
      // An exact binding ignores the auto-repeat of a key that was down before its modifiers.
      if (binding.exact && keys.IsDown(event.virtualKey)) continue;
      if (!modifiers) modifiers = ModifierSnapshot(keys);
      // With Ctrl and Shift down, a binding that asks for Ctrl matches if it is not exact, because
      // the extra Shift is masked away; an exact one needs the mask to be Ctrl alone.
      const bool match =
          binding.exact ? *modifiers == binding.modifiers : (*modifiers & binding.modifiers) == binding.modifiers;
      if (!match) continue;
      binding.held = true;
      // Kept for Poll, which asks for the key's state by virtual key, not by the code matched
      // above.
      binding.virtualKey = event.virtualKey;
      poster.Post(true, i);
    } else if (event.up && binding.held && !binding.exact) {
      // Letting go of one required modifier releases, even while its twin on the other side is down.
      if (ModifierBitOf(event.virtualKey) & binding.modifiers) {
        // The key's own key-up then finds `held` false and posts no second release.
        binding.held = false;
        poster.Post(false, i);
      }
    }
  }
}

// Modifiers and `exact` play no part for buttons. A repeated down or an up without a press changes
// nothing and posts nothing.
void OnLowLevelButton(std::vector<PushToTalkBinding>& bindings, uint16_t button, bool down, HookPoster& poster) {
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    PushToTalkBinding& binding = bindings[i];
    if (binding.isKey || binding.button != button) continue;
    if (down && !binding.held) {
      binding.held = true;
      binding.virtualKey = button == 1 ? kVkXButton1 : kVkXButton2;
      poster.Post(true, i);
    } else if (!down && binding.held) {
      binding.held = false;
      poster.Post(false, i);
    }
  }
}

PushToTalkChannel::PushToTalkChannel(BinaryMessenger& messenger, PushToTalkOps& ops)
    : channel_(&messenger, kPushToTalkChannel), ops_(ops) {
  channel_.SetMethodCallHandler(
      [this](const MethodCall& call, std::unique_ptr<MethodResult> result) { HandleMethodCall(call, *result); });
}

// Does not go through UnwatchBindings, which would send "released" for held bindings: here the
// handler is cleared first, then hooks, list and timers go without an event.
PushToTalkChannel::~PushToTalkChannel() {
  channel_.SetMethodCallHandler(nullptr);
  if (keyboardHook_) ops_.RemoveHook(keyboardHook_);
  if (mouseHook_) ops_.RemoveHook(mouseHook_);
  keyboardHook_ = mouseHook_ = 0;
  bindings_.clear();
  ops_.StopTimer(kKeyPollTimer);
  ops_.StopTimer(kHookRefreshTimer);
}

// Answers before it returns on each path, as the result behind the reference is destroyed right
// after. A watch that cannot be set up is still a success, with the text "failed" as its value.
void PushToTalkChannel::HandleMethodCall(const MethodCall& call, MethodResult& result) {
  if (call.method == "unwatch") {
    UnwatchBindings();
    return result.Success();
  }
  if (call.method == "watch") {
    // Arguments that are not a map change nothing: what was watched stays.
    if (!call.arguments.AsMap()) return result.Success("failed");
    return result.Success(WatchBindings(call.arguments) ? "watching" : "failed");
  }
  result.NotImplemented();
}

// Ends the old watch first, so a map with a missing, empty or malformed list leaves nothing
// watched. The new list is parsed whole before it is stored, then only the hooks it needs are
// installed.
bool PushToTalkChannel::WatchBindings(const EncodableValue& arguments) {
  UnwatchBindings();
  const EncodableMap* map = arguments.AsMap();
  const EncodableValue* list = map ? FindKey(*map, "bindings") : nullptr;
  const EncodableList* items = list ? list->AsList() : nullptr;
  if (!items || items->empty()) return false;
  std::vector<PushToTalkBinding> parsed;
  for (const EncodableValue& item : *items) {
    std::optional<PushToTalkBinding> binding = ParseBinding(item);
    if (!binding) return false;  // none of the new list is kept
    parsed.push_back(std::move(*binding));
  }
  bindings_ = std::move(parsed);
  bool keys = false, buttons = false;
  for (const auto& binding : bindings_) (binding.isKey ? keys : buttons) = true;
  if (keys && !(keyboardHook_ = ops_.InstallHook(PushToTalkOps::Hook::Keyboard))) {
    UnwatchBindings();
    return false;
  }
  // The hook ids are stored as they are tested, so UnwatchBindings can undo a half-finished start:
  // if the mouse hook fails after the keyboard hook went in, the keyboard hook is removed too.
  if (buttons && !(mouseHook_ = ops_.InstallHook(PushToTalkOps::Hook::Mouse))) {
    UnwatchBindings();
    return false;
  }
  ops_.StartTimer(kHookRefreshTimer, kHookRefreshMs);
  return true;
}

// The order counts: the hooks go first so that no new press comes in, held bindings are released
// while the list still has their names, and only then is it cleared. With nothing watched it sends
// no event but still raises the generation.
void PushToTalkChannel::UnwatchBindings() {
  ops_.StopTimer(kHookRefreshTimer);
  if (keyboardHook_) ops_.RemoveHook(keyboardHook_);
  keyboardHook_ = 0;
  if (mouseHook_) ops_.RemoveHook(mouseHook_);
  mouseHook_ = 0;
  ReleaseAllBindings();
  bindings_.clear();
  ++generation_;  // presses posted for the old list are dropped on delivery
}

// Leaves the hooks and the list in place, so watching goes on afterwards. The events are sent
// directly, not posted.
void PushToTalkChannel::ReleaseAllBindings() {
  ops_.StopTimer(kKeyPollTimer);
  for (auto& binding : bindings_) {
    if (!binding.held) continue;
    binding.held = false;
    SendBindingEvent(binding, false);
  }
}

void PushToTalkChannel::Post(bool pressed, std::size_t index) {
  ops_.Post(pressed ? kKeyPressedMessage : kKeyReleasedMessage, index, static_cast<intptr_t>(generation_));
}

// Checks both numbers because the list may have changed since the post: a press posted under
// generation 4 is dropped once a new watch has made it 5, even if its index fits the new list.
void PushToTalkChannel::Deliver(bool pressed, uintptr_t index, intptr_t generation) {
  if (generation != static_cast<intptr_t>(generation_) || index >= bindings_.size()) return;
  PushToTalkBinding& binding = bindings_[index];
  SendBindingEvent(binding, pressed);
  // A quick release can clear `held` before the press is delivered; the press is still sent, but
  // there is nothing to poll for.
  if (pressed && binding.held) {
    binding.misses = 0;
    ops_.StartTimer(kKeyPollTimer, kKeyPollMs);
  } else if (!AnyHeld()) {
    ops_.StopTimer(kKeyPollTimer);
  }
}

// Ends a press whose key is up although no release was recorded. One miss is forgiven and the
// second in a row releases: up, down, up leaves `misses` at 1, while up, up sends "released". The
// timer stops once no held binding needs another look.
void PushToTalkChannel::Poll() {
  bool keepPolling = false;
  for (auto& binding : bindings_) {
    if (!binding.held || binding.virtualKey == 0) continue;
    if (ops_.IsDown(binding.virtualKey)) {
      binding.misses = 0;
      keepPolling = true;
    } else if (++binding.misses >= 2) {
      binding.held = false;
      SendBindingEvent(binding, false);
    } else {
      keepPolling = true;
    }
  }
  if (!keepPolling) ops_.StopTimer(kKeyPollTimer);
}

// The fresh hook goes in before the old one comes out, and if it cannot be installed the old one
// stays. While a binding is held nothing is swapped; a later timer message tries again.
void PushToTalkChannel::RefreshHooks() {
  if (AnyHeld()) return;
  for (PushToTalkOps::HookId* hook : {&keyboardHook_, &mouseHook_}) {
    if (!*hook) continue;
    const auto kind = hook == &keyboardHook_ ? PushToTalkOps::Hook::Keyboard : PushToTalkOps::Hook::Mouse;
    if (const PushToTalkOps::HookId fresh = ops_.InstallHook(kind)) {
      ops_.RemoveHook(*hook);
      *hook = fresh;
    }
  }
}

void PushToTalkChannel::SendBindingEvent(const PushToTalkBinding& binding, bool pressed) {
  channel_.InvokeMethod(pressed ? "pressed" : "released", EncodableValue(binding.name));
}

bool PushToTalkChannel::AnyHeld() const {
  for (const auto& binding : bindings_) {
    if (binding.held) return true;
  }
  return false;
}

// Consumes the posted key messages and its own two timers. Everything else gives nullopt, so
// RouteWindowMessage carries on to the next step.
std::optional<intptr_t> PushToTalkChannel::HandleWindowMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (message == kKeyPressedMessage || message == kKeyReleasedMessage) {
    Deliver(message == kKeyPressedMessage, wparam, lparam);
    return 0;
  }
  if (message == kWmTimer) {
    if (wparam == kKeyPollTimer) {
      Poll();
      return 0;
    }
    if (wparam == kHookRefreshTimer) {
      RefreshHooks();
      return 0;
    }
    // Another timer's id belongs to a later step of the route.
    return std::nullopt;
  }
  // Suspend and the session's end or lock release what is held; the message goes on.
  if (message == kWmPowerBroadcast && wparam == kPbtApmSuspend) ReleaseAllBindings();
  if (message == kWmWtsSessionChange && (wparam == kWtsConsoleDisconnect || wparam == kWtsRemoteDisconnect ||
                                         wparam == kWtsSessionLogoff || wparam == kWtsSessionLock)) {
    ReleaseAllBindings();
  }
  return std::nullopt;
}

}  // namespace ravok::host
