#pragma once
// Push-to-talk's hooks on X11: XInput2 raw key and button events of the root window, read on a
// connection of its own, fed to the core's rules (core/push_to_talk.h) as its hook procedures
// would be on Windows: the X keycode becomes the evdev code and then the set-1 scan code, buttons
// 8 and 9 are back and forward, and IsDown answers from the keys seen down before the event.
// Raw events only watch: the focused application still gets every key (no XGrabKey, which would
// take the key from it). They are selected only while a hook is installed, the only keys whose
// state is kept are the modifiers and the bound keys, and no key is ever logged.
//
// A Wayland session lets no client watch keys while another has focus (XWayland sees them only
// while one of its own windows is focused): there every installation fails, so "watch" answers
// "failed" and the app's in-window shortcuts carry on.
//
// Main thread: events are read, posts delivered and timers fired on it.

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <map>
#include <memory>
#include <set>

#include "core/push_to_talk.h"

struct xcb_connection_t;

namespace ravok::host {

class X11PushToTalkOps final : public QObject, public PushToTalkOps {
  Q_OBJECT
 public:
  // Connects to the display named (none: $DISPLAY); without XInput 2 no hook installs.
  explicit X11PushToTalkOps(const char* display = nullptr, QObject* parent = nullptr);
  ~X11PushToTalkOps() override;

  // The channel whose rules the events feed; set once it is made.
  void Attach(PushToTalkChannel* channel) { channel_ = channel; }
  bool Connected() const { return connection_ != nullptr && xinputOpcode_ != 0; }

  // A Wayland session's X server cannot watch the keyboard.
  static bool WaylandSession();

  bool IsDown(uint32_t virtualKey) const override;
  HookId InstallHook(Hook kind) override;
  void RemoveHook(HookId hook) override;
  void StartTimer(uintptr_t id, uint32_t ms) override;
  void StopTimer(uintptr_t id) override;
  void Post(uint32_t message, uintptr_t index, intptr_t generation) override;

  // The virtual key the rules see for an X keycode: the Windows one for the modifiers, else the
  // scan code in a range of its own; 0 for a key outside the table.
  static uint32_t VirtualKeyOf(uint32_t setOneCode);

 private:
  void Select();
  void Drain();
  void OnRawKey(uint32_t keycode, bool down);
  void OnRawButton(uint32_t button, bool down);
  bool Kept(uint32_t virtualKey) const;

  xcb_connection_t* connection_ = nullptr;
  uint32_t root_ = 0;
  uint8_t xinputOpcode_ = 0;
  std::unique_ptr<QSocketNotifier> notifier_;
  PushToTalkChannel* channel_ = nullptr;
  HookId nextHook_ = 0;
  std::map<HookId, Hook> hooks_;
  uint32_t selected_ = 0;  // the raw event mask selected now
  std::set<uint32_t> down_;
  std::map<uintptr_t, std::unique_ptr<QTimer>> timers_;
};

}  // namespace ravok::host
