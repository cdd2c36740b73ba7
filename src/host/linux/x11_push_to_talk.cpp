/*
 * Turns raw X input into the calls the push-to-talk rules expect. The constructor opens the
 * connection and checks for XInput 2; InstallHook and RemoveHook change the event selection
 * through Select; Drain then reads events and passes them to OnRawKey or OnRawButton, which tell
 * the channel first and update down_ afterwards. Timers and posted messages reach the same channel
 * through HandleWindowMessage. Without a usable connection Connected() stays false and InstallHook
 * returns 0. A channel must stay valid while it is attached.
 */
#include "linux/x11_push_to_talk.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QCoreApplication>
#include <cstdlib>
#include <cstring>

#include "core/settings/key_codes.h"

namespace ravok::host {
namespace {

// Above every Windows virtual key: the rules compare these for equality only.
constexpr uint32_t kScanKeyBase = 0x10000;

constexpr uint32_t kKeyMask = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE;
constexpr uint32_t kButtonMask = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;

}  // namespace

// Modifiers get their sided Windows codes, which IsDown joins into the unsided ones. Another code
// is moved above them: 0x1E becomes 0x1001E. Zero stays zero instead of turning into 0x10000.
uint32_t X11PushToTalkOps::VirtualKeyOf(uint32_t code) {
  switch (code) {
    case 0x1D:
      return kVkLControl;
    case 0xE01D:
      return kVkRControl;
    case 0x2A:
      return kVkLShift;
    case 0x36:
      return kVkRShift;
    case 0x38:
      return kVkLMenu;
    case 0xE038:
      return kVkRMenu;
    case 0xE05B:
      return kVkLWin;
    case 0xE05C:
      return kVkRWin;
    default:
      return code == 0 ? 0 : kScanKeyBase + code;
  }
}

// Either sign is enough; a WAYLAND_DISPLAY that is set but empty does not count.
bool X11PushToTalkOps::WaylandSession() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (type && std::strcmp(type, "wayland") == 0) || (wayland && *wayland);
}

X11PushToTalkOps::X11PushToTalkOps(const char* display, QObject* parent) : QObject(parent) {
  if (WaylandSession()) return;
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(display, &screenNumber);
  // xcb_connect reports failure through a connection object in an error state, which still has to
  // be released.
  if (!connection || xcb_connection_has_error(connection)) {
    if (connection) xcb_disconnect(connection);
    return;
  }
  connection_ = connection;
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  // Steps to the screen the display name chose: for number 1 the iterator moves once, and rem
  // guards against running past the last screen.
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  if (screens.rem) root_ = screens.data->root;

  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_input_id);
  if (!extension || !extension->present) return;
  xcb_input_xi_query_version_reply_t* version =
      xcb_input_xi_query_version_reply(connection_, xcb_input_xi_query_version(connection_, 2, 0), nullptr);
  const bool two = version && version->major_version >= 2;
  std::free(version);
  if (!two) return;
  // A non-zero opcode is what makes Connected() true, so the returns above leave the hooks
  // unavailable.
  xinputOpcode_ = extension->major_opcode;
  notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Drain(); });
}

X11PushToTalkOps::~X11PushToTalkOps() {
  channel_ = nullptr;
  timers_.clear();
  // The notifier goes before the connection, because disconnecting closes the descriptor it
  // watches.
  notifier_.reset();
  if (connection_) xcb_disconnect(connection_);
}

bool X11PushToTalkOps::IsDown(uint32_t virtualKey) const {
  switch (virtualKey) {
    case kVkControl:
      return down_.count(kVkLControl) || down_.count(kVkRControl);
    case kVkShift:
      return down_.count(kVkLShift) || down_.count(kVkRShift);
    case kVkMenu:
      return down_.count(kVkLMenu) || down_.count(kVkRMenu);
    default:
      return down_.count(virtualKey) > 0;
  }
}

PushToTalkOps::HookId X11PushToTalkOps::InstallHook(Hook kind) {
  if (!Connected()) return 0;
  // Counting starts at 1, which keeps 0 free to mean failure.
  const HookId hook = ++nextHook_;
  hooks_[hook] = kind;
  Select();
  return hook;
}

void X11PushToTalkOps::RemoveHook(HookId hook) {
  if (hooks_.erase(hook)) Select();
}

void X11PushToTalkOps::Select() {
  uint32_t mask = 0;
  // Hooks of one kind share their bits: with two keyboard hooks, removing one leaves the mask
  // unchanged and no request is sent.
  for (const auto& [id, kind] : hooks_) mask |= kind == Hook::Keyboard ? kKeyMask : kButtonMask;
  if (mask == selected_ || !Connected()) return;
  selected_ = mask;
  // Nothing selected is nothing seen: the watcher sees keys only while a binding asks for them.
  if (!(mask & kKeyMask)) {
    // Releases will no longer arrive, so a key held now would stay down for good; the side buttons
    // belong to the other mask and are kept.
    for (auto it = down_.begin(); it != down_.end();)
      it = *it == kVkXButton1 || *it == kVkXButton2 ? ++it : down_.erase(it);
  }
  if (!(mask & kButtonMask)) {
    down_.erase(kVkXButton1);
    down_.erase(kVkXButton2);
  }
  // XInput reads the mask words straight after the header, whose 1 is their count in four-byte
  // units.
  struct {
    xcb_input_event_mask_t head;
    uint32_t mask;
  } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, mask};
  // A round trip: once "watch" is answered, the server has the selection, and a key pressed after
  // that answer is seen (another client's requests may otherwise be taken first).
  xcb_generic_error_t* error =
      xcb_request_check(connection_, xcb_input_xi_select_events_checked(connection_, root_, 1, &selection.head));
  std::free(error);
  // Events read while waiting for the answer wait in xcb's queue, where the socket's notifier
  // does not see them.
  QMetaObject::invokeMethod(
      this, [this] { Drain(); }, Qt::QueuedConnection);
}

void X11PushToTalkOps::Drain() {
  if (!connection_) return;
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
    if ((event->response_type & 0x7F) == XCB_GE_GENERIC) {
      auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
      if (generic->extension == xinputOpcode_) {
        switch (generic->event_type) {
          case XCB_INPUT_RAW_KEY_PRESS:
          case XCB_INPUT_RAW_KEY_RELEASE: {
            auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event);
            // Events queued before a deselection may still arrive here; letting them through would
            // refill the state Select has cleared.
            if (selected_ & kKeyMask) OnRawKey(raw->detail, generic->event_type == XCB_INPUT_RAW_KEY_PRESS);
            break;
          }
          case XCB_INPUT_RAW_BUTTON_PRESS:
          case XCB_INPUT_RAW_BUTTON_RELEASE: {
            auto* raw = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
            if (selected_ & kButtonMask) OnRawButton(raw->detail, generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS);
            break;
          }
          default:
            break;
        }
      }
    }
    std::free(event);
  }
}

bool X11PushToTalkOps::Kept(uint32_t virtualKey) const {
  switch (virtualKey) {
    case kVkLControl:
    case kVkRControl:
    case kVkLShift:
    case kVkRShift:
    case kVkLMenu:
    case kVkRMenu:
    case kVkLWin:
    case kVkRWin:
      return true;
    default:
      break;
  }
  if (!channel_) return false;
  for (const PushToTalkBinding& binding : channel_->bindings()) {
    if (binding.isKey && VirtualKeyOf(binding.code) == virtualKey) return true;
  }
  return false;
}

void X11PushToTalkOps::OnRawKey(uint32_t keycode, bool down) {
  // A smaller code would wrap round in the unsigned subtraction below.
  if (keycode < keycodes::kXKeycodeOffset) return;
  const auto row = keycodes::rowOfEvdev(keycode - keycodes::kXKeycodeOffset);
  if (!row) return;
  const uint32_t virtualKey = VirtualKeyOf(row->set1);
  // The rules read the keys as they were before this event, as a low-level hook does.
  if (channel_) channel_->OnKey(LowLevelKey{row->set1, virtualKey, !down});
  // A release is erased without asking Kept, so a key unbound while held does not stay in the set.
  if (!down) {
    down_.erase(virtualKey);
  } else if (Kept(virtualKey)) {
    down_.insert(virtualKey);
  }
}

void X11PushToTalkOps::OnRawButton(uint32_t button, bool down) {
  if (button != 8 && button != 9) return;
  const uint16_t side = button == 8 ? 1 : 2;
  if (channel_) channel_->OnButton(side, down);
  const uint32_t virtualKey = side == 1 ? kVkXButton1 : kVkXButton2;
  if (down) {
    down_.insert(virtualKey);
  } else {
    down_.erase(virtualKey);
  }
}

void X11PushToTalkOps::StartTimer(uintptr_t id, uint32_t ms) {
  // The QTimer is made once per id and repeats until stopped; starting a running one begins its
  // interval afresh.
  std::unique_ptr<QTimer>& timer = timers_[id];
  if (!timer) {
    timer = std::make_unique<QTimer>();
    connect(timer.get(), &QTimer::timeout, this, [this, id] {
      if (channel_) channel_->HandleWindowMessage(kWmTimer, id, 0);
    });
  }
  timer->start(static_cast<int>(ms));
}

void X11PushToTalkOps::StopTimer(uintptr_t id) {
  const auto found = timers_.find(id);
  // Stopped but not deleted, since the stop may come from inside this timer's own time-out.
  if (found != timers_.end()) found->second->stop();
}

void X11PushToTalkOps::Post(uint32_t message, uintptr_t index, intptr_t generation) {
  // Queued, so the channel gets the message after the current call has returned; channel_ is read
  // at delivery.
  QMetaObject::invokeMethod(
      this,
      [this, message, index, generation] {
        if (channel_) channel_->HandleWindowMessage(message, index, generation);
      },
      Qt::QueuedConnection);
}

}  // namespace ravok::host
