/*
 * Fills a ChannelMakers with four functions that build their channel object when called, so
 * nothing is created here; the caller supplies the window and messenger and owns the result.
 */
#include "win/channels.h"

#include "win/push_to_talk.h"
#include "win/self_update.h"
#include "win/sharing_frame.h"
#include "win/tray.h"

namespace ravok::host {

ChannelMakers HostChannelMakers() {
  ChannelMakers makers;
  makers.tray = [](HWND window, BinaryMessenger& messenger) -> std::unique_ptr<ChannelHost> {
    return std::make_unique<WinTray>(window, messenger);
  };
  makers.selfUpdate = [](HWND window, BinaryMessenger& messenger) -> std::unique_ptr<ChannelHost> {
    return std::make_unique<WinSelfUpdate>(window, messenger);
  };
  // The window goes unused: this object is built on the messenger alone.
  makers.sharingFrame = [](HWND, BinaryMessenger& messenger) -> std::unique_ptr<ChannelHost> {
    return std::make_unique<WinSharingFrame>(messenger);
  };
  makers.pushToTalk = [](HWND window, BinaryMessenger& messenger) -> std::unique_ptr<ChannelHost> {
    return std::make_unique<WinPushToTalk>(window, messenger);
  };
  return makers;
}

}  // namespace ravok::host
