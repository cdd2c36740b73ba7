#pragma once
// The native channels the Linux host serves beside the tray, with the core's rules and what X11
// and Wayland allow: the screen-share border answers "show" with false (neither can keep a window
// out of captures, and a border a capture could see is never shown); push-to-talk watches keys
// through XInput2 raw events on X11 (linux/x11_push_to_talk.h) and answers "watch" with "failed"
// in a Wayland session, where the app's in-window shortcuts take over. There is no self-update
// channel: the Linux app has no installer to hand over. Main thread only.

#include <memory>

#include "core/method_channel.h"

namespace ravok::host {

class LinuxHostChannels {
 public:
  explicit LinuxHostChannels(BinaryMessenger& messenger);
  ~LinuxHostChannels();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace ravok::host
