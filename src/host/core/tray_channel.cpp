/*
 * Keeps the notification-area icon in line with the app's last "show" or "remove", and turns
 * window messages into icon actions or events for the app. A non-empty tooltip_ marks an icon as
 * wanted, added_ tells whether the shell took it, and retries_ bounds the repeated adds. The retry
 * timer and the return of the taskbar read these fields and come back to AddOrUpdateTrayIcon. The
 * end of a session is reported to the app, and the message queue is then served for a limited
 * time.
 */
#include "tray_channel.h"

#include "text_convert.h"

namespace ravok::host {
namespace {

// A text of the "show" map: missing, not a text, or not valid UTF-8 counts as empty.
std::u16string TextOf(const EncodableMap& map, std::string_view key) {
  const EncodableValue* value = FindKey(map, key);
  const std::string* text = value ? value->AsString() : nullptr;
  return text ? Utf8ToUtf16(*text) : std::u16string();
}

uint16_t LowWord(uint64_t value) { return static_cast<uint16_t>(value & 0xFFFF); }
uint16_t HighWord(uint64_t value) { return static_cast<uint16_t>((value >> 16) & 0xFFFF); }

}  // namespace

std::u16string RunValueData(std::u16string_view programPath) {
  // The quotes keep a path with blanks as one argument when the value is run as a command line.
  return u"\"" + std::u16string(programPath) + u"\" --hidden";
}

std::u16string CutTooltip(std::u16string_view tooltip) {
  if (tooltip.size() <= kTooltipUnits) return std::u16string(tooltip);
  std::size_t length = kTooltipUnits;
  // The last unit kept must not open a pair whose second half is cut off.
  if (tooltip[length - 1] >= 0xD800 && tooltip[length - 1] <= 0xDBFF) --length;
  return std::u16string(tooltip.substr(0, length));
}

// A wait may return early, so the time left is worked out anew from the fixed deadline on each
// round. The clock is read only after the queue has been emptied.
void RunEndOfSessionPump(TrayOps& ops, uint32_t ms) {
  const uint64_t deadline = ops.TickMs() + ms;
  for (uint64_t now = ops.TickMs(); now < deadline; now = ops.TickMs()) {
    ops.WaitForMessages(static_cast<uint32_t>(deadline - now));
    for (;;) {
      int exitCode = 0;
      const TrayOps::Taken taken = ops.TakeMessage(exitCode);
      if (taken == TrayOps::Taken::Nothing) break;
      if (taken == TrayOps::Taken::Quit) {
        // Taking WM_QUIT removes it from the queue, so without this the outer message loop would
        // not see it.
        ops.PostQuit(exitCode);
        return;
      }
    }
  }
}

TrayChannel::TrayChannel(BinaryMessenger& messenger, TrayOps& ops, uint32_t taskbarCreatedMessage)
    : channel_(&messenger, kTrayChannel), ops_(ops), taskbarCreated_(taskbarCreatedMessage) {
  channel_.SetMethodCallHandler(
      [this](const MethodCall& call, std::unique_ptr<MethodResult> result) { HandleMethodCall(call, *result); });
}

TrayChannel::~TrayChannel() {
  // The handler captures this, so it must be gone before the members are. RemoveTrayIcon still
  // calls ops_, which therefore has to outlive the channel.
  channel_.SetMethodCallHandler(nullptr);
  RemoveTrayIcon();
}

void TrayChannel::HandleMethodCall(const MethodCall& call, MethodResult& result) {
  if (call.method == "show") {
    const EncodableMap* map = call.arguments.AsMap();
    if (!map) return result.NotImplemented();
    tooltip_ = TextOf(*map, "tooltip");
    openLabel_ = TextOf(*map, "open");
    quitLabel_ = TextOf(*map, "quit");
    AddOrUpdateTrayIcon();
    return result.Success();
  }
  if (call.method == "remove") {
    RemoveTrayIcon();
    return result.Success();
  }
  if (call.method == "startWithWindows") {
    const EncodableMap* map = call.arguments.AsMap();
    if (!map) return result.NotImplemented();
    const EncodableValue* on = FindKey(*map, "on");
    const std::optional<bool> value = on ? on->AsBool() : std::nullopt;
    // A missing "on" and one that is not a bool both end here, before the start value is touched.
    if (!value) return result.Error("arguments", "startWithWindows takes on");
    if (!ops_.SetStartWithWindows(*value)) return result.Error("registry", "the Run value could not be changed");
    return result.Success();
  }
  result.NotImplemented();
}

void TrayChannel::AddOrUpdateTrayIcon() {
  const std::u16string tip = CutTooltip(tooltip_);
  if (added_) {
    ops_.ModifyIcon(tip);
    return;
  }
  // An icon of this window and id may still be there from before: modify it then.
  if (ops_.AddIcon(tip) || ops_.ModifyIcon(tip)) {
    added_ = true;
    // The event and anchor layout that HandleWindowMessage unpacks belongs to version 4, so it is
    // set after each successful add.
    ops_.SetIconVersion4();
    return;
  }
  added_ = false;
  // 30 retries at 2000 ms go on for about a minute. Only OnTaskbarCreated sets the count back to
  // 0.
  if (retries_ < kTrayRetryLimit) {
    ++retries_;
    ops_.StartRetryTimer(kTrayRetryMs);
  }
}

void TrayChannel::RemoveTrayIcon() {
  ops_.StopRetryTimer();
  // A non-empty tooltip with added_ false means an add was refused; the icon is deleted in that
  // case too.
  if (added_ || !tooltip_.empty()) ops_.DeleteIcon();
  added_ = false;
  // Must follow the test above. The empty tooltip also makes a late OnRetryTimer or
  // OnTaskbarCreated do nothing.
  tooltip_.clear();
}

void TrayChannel::OnIconEvent(uint16_t event, int x, int y) {
  if (event == kIconContextMenu) {
    ops_.ShowMenu(openLabel_, quitLabel_, x, y);
  } else if (event == kIconSelect || event == kIconKeySelect) {
    ops_.RestoreAndFocus();
  }
}

bool TrayChannel::OnCommand(uint16_t command) {
  if (command == kOpenCommand) {
    ops_.RestoreAndFocus();
    return true;
  }
  if (command == kQuitCommand) {
    SendEvent("quitPressed");
    return true;
  }
  return false;
}

void TrayChannel::OnRetryTimer() {
  ops_.StopRetryTimer();
  if (!tooltip_.empty() && !added_) AddOrUpdateTrayIcon();
}

void TrayChannel::OnTaskbarCreated() {
  // An empty tooltip means no icon is wanted (never shown, or removed since).
  if (tooltip_.empty()) return;
  // The new taskbar has no icons, so added_ must be false or the next call would only modify one
  // that is gone.
  added_ = false;
  retries_ = 0;
  AddOrUpdateTrayIcon();
}

void TrayChannel::OnQueryEndSession() { SendEvent("sessionEnding"); }

void TrayChannel::OnEndSession(bool ends) {
  if (!ends) return SendEvent("sessionContinues");
  SendEvent("sessionEnds");
  // Blocks the caller for up to 4000 ms so that the app's messages still get served; messages
  // dispatched meanwhile can enter this channel again.
  RunEndOfSessionPump(ops_);
}

std::optional<intptr_t> TrayChannel::HandleWindowMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  // The event is in the low word of lparam, and wparam holds x low and y high: 0x0064FF9C gives x
  // = -100 and y = 100.
  if (message == kTrayCallbackMessage) {
    // The anchor's coordinates are signed: a display left of or above the primary one is negative.
    OnIconEvent(LowWord(static_cast<uint64_t>(lparam)), static_cast<int16_t>(LowWord(wparam)),
                static_cast<int16_t>(HighWord(wparam)));
    return 0;
  }
  if (message == kWmTimer && wparam == kTrayRetryTimer) {
    OnRetryTimer();
    return 0;
  }
  // A menu choice has 0 in the high word. A command that OnCommand refuses ends as nullopt, left
  // for others to handle.
  if (message == kWmCommand && HighWord(wparam) == 0 && OnCommand(LowWord(wparam))) return 0;
  // 0 stands for no registered id; without the first test, message 0 would match it.
  if (taskbarCreated_ != 0 && message == taskbarCreated_) {
    OnTaskbarCreated();
    return 0;
  }
  // The end of the session goes on to the engine and DefWindowProcW: the host never holds it up.
  if (message == kWmQueryEndSession) {
    OnQueryEndSession();
  } else if (message == kWmEndSession) {
    OnEndSession(wparam != 0);
  }
  return std::nullopt;
}

void TrayChannel::SendEvent(const char* name) { channel_.InvokeMethod(name); }

}  // namespace ravok::host
