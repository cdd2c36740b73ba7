/*
 * Adapts C++ handlers and reply sinks to the engine's C callbacks, which carry only a function
 * pointer and a user-data pointer. An outgoing call's reply travels through a heap-allocated sink,
 * while an incoming message finds its handler through an Entry kept in handlers_. Each Entry must
 * stay at its address for as long as the engine holds that pointer.
 */
#include "win/engine_messenger.h"

namespace ravok::host {

EngineMessenger::~EngineMessenger() = default;

void EngineMessenger::Send(const std::string& channel, std::vector<uint8_t> message, ReplySink onReply) {
  if (!onReply) {
    RavokMessengerSend(messenger_, channel.c_str(), message.data(), message.size(), nullptr, nullptr);
    return;
  }
  // Freed by the trampoline once the reply has been delivered, or below when the send fails.
  auto* sink = new ReplySink(std::move(onReply));
  auto trampoline = [](const uint8_t* reply, size_t size, void* userData) {
    std::unique_ptr<ReplySink> owned(static_cast<ReplySink*>(userData));
    (*owned)(std::span<const uint8_t>(reply, size));
  };
  if (!RavokMessengerSend(messenger_, channel.c_str(), message.data(), message.size(), trampoline, sink)) delete sink;
}

void EngineMessenger::SetMessageHandler(const std::string& channel, MessageHandler handler) {
  if (!handler) {
    RavokMessengerSetCallback(messenger_, channel.c_str(), nullptr, nullptr);
    handlers_.erase(channel);
    return;
  }
  auto entry = std::make_unique<Entry>(Entry{this, std::move(handler)});
  // The engine gets the new entry before the assignment below frees the old one, so its pointer
  // does not dangle in between.
  RavokMessengerSetCallback(messenger_, channel.c_str(), &EngineMessenger::OnMessage, entry.get());
  handlers_[channel] = std::move(entry);
}

void EngineMessenger::OnMessage(RavokMessengerRef messenger, const char*, const uint8_t* message, size_t size,
                                RavokResponseHandle* response, void* userData) {
  auto* entry = static_cast<Entry*>(userData);
  entry->handler(std::span<const uint8_t>(message, size), [messenger, response](std::span<const uint8_t> reply) {
    RavokMessengerSendResponse(messenger, response, reply.data(), reply.size());
  });
}

}  // namespace ravok::host
