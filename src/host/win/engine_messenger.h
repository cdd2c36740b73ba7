#pragma once
// The engine's messenger as the host's BinaryMessenger: handlers by channel behind the engine's C
// callbacks, replies routed back to the call they answer. Main thread only. Must outlive every
// MethodChannel made on it and must not outlive the engine.

#include <map>
#include <memory>

#include "core/method_channel.h"
#include "win/engine_abi.h"

namespace ravok::host {

class EngineMessenger final : public BinaryMessenger {
 public:
  explicit EngineMessenger(RavokMessengerRef messenger) : messenger_(messenger) {}
  ~EngineMessenger() override;

  void Send(const std::string& channel, std::vector<uint8_t> message, ReplySink onReply) override;
  void SetMessageHandler(const std::string& channel, MessageHandler handler) override;

 private:
  struct Entry {
    EngineMessenger* owner;
    MessageHandler handler;
  };
  static void OnMessage(RavokMessengerRef messenger, const char* channel, const uint8_t* message, size_t size,
                        RavokResponseHandle* response, void* userData);

  RavokMessengerRef messenger_;
  std::map<std::string, std::unique_ptr<Entry>> handlers_;
};

}  // namespace ravok::host
