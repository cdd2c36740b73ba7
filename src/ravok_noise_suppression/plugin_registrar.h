#pragma once
// What the host hands a native plug-in at start-up: the messenger its channels live on, and
// ownership of the plug-in objects for the life of the engine.

#include <memory>
#include <vector>

#include "core/base/method_channel.h"

namespace ravok {

class Plugin {
 public:
  virtual ~Plugin() = default;
};

class PluginRegistrar {
 public:
  explicit PluginRegistrar(ChannelMessenger* messenger = &ChannelMessenger::instance()) : messenger_(messenger) {}
  PluginRegistrar(const PluginRegistrar&) = delete;
  PluginRegistrar& operator=(const PluginRegistrar&) = delete;

  ChannelMessenger* messenger() const { return messenger_; }
  void addPlugin(std::unique_ptr<Plugin> plugin) { plugins_.push_back(std::move(plugin)); }
  std::size_t pluginCount() const { return plugins_.size(); }

 private:
  ChannelMessenger* messenger_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
};

}  // namespace ravok

// Registers the noise-suppression plug-in (the plug-in library's one export). The host calls it
// once at start-up on the platform thread, with the registrar it made for
// "RavokNoiseSuppressionPluginCApi".
extern "C" void RavokNoiseSuppressionPluginCApiRegisterWithRegistrar(ravok::PluginRegistrar* registrar);
