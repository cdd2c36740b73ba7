#pragma once
// The main window with the UI engine's view and the app: registers the plug-ins, creates the host's
// channel objects on the engine's messenger, shows itself on the first frame unless started hidden,
// and gives every window message to the channel objects before the engine and the base see it.
// Channel objects are created after the view exists (tray, self-update, sharing frame,
// push-to-talk, window chrome) and deleted before the engine stops. Main thread only.

#include <functional>
#include <memory>

#include "core/host_window_core.h"
#include "core/method_channel.h"
#include "core/start_options.h"
#include "win/engine_abi.h"
#include "win/engine_messenger.h"
#include "win/win32_window.h"

namespace ravok::host {

// Makers of the channel objects that the window owns; a maker left empty means that object is not
// part of this build, and the window skips it everywhere.
struct ChannelMakers {
  using Maker = std::function<std::unique_ptr<ChannelHost>(HWND mainWindow, BinaryMessenger& messenger)>;
  Maker tray, selfUpdate, sharingFrame, pushToTalk;
};

// Registers every plug-in with the engine, in the fixed order.
void RegisterHostPlugins(RavokEngineRef engine);

class HostWindow final : public Win32Window {
 public:
  HostWindow(EngineProject project, bool startedHidden, ChannelMakers makers = {});
  ~HostWindow() override;

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  bool OnWindowCreated() override;
  void OnWindowDestroyed() override;

 private:
  static void OnFirstFrame(void* self);
  // Deletes the view controller (the engine stops), then the messenger wrapper.
  void StopEngine();

  EngineProject project_;
  bool startedHidden_;
  ChannelMakers makers_;
  RavokEngineControllerRef controller_ = nullptr;
  std::unique_ptr<EngineMessenger> messenger_;
  std::unique_ptr<ChannelHost> tray_, selfUpdate_, sharingFrame_, pushToTalk_;
  std::unique_ptr<MethodChannel> windowChrome_;
};

}  // namespace ravok::host
