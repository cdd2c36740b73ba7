#pragma once
// An in-memory messenger for the channel objects' tests: the test plays the app, calling a channel
// through the byte form and reading the reply, and every event the host sends is recorded.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/method_channel.h"

namespace ravok::host::test {

class FakeMessenger : public BinaryMessenger {
 public:
  struct Sent {
    std::string channel;
    MethodCall call;
    bool expectsReply;
  };

  void Send(const std::string& channel, std::vector<uint8_t> message, ReplySink onReply) override {
    sent.push_back({channel, *DecodeMethodCall(message), static_cast<bool>(onReply)});
  }
  void SetMessageHandler(const std::string& channel, MessageHandler handler) override {
    if (handler) {
      handlers[channel] = std::move(handler);
    } else {
      handlers.erase(channel);
    }
  }

  // Calls `method` on `channel`; the reply lands in the returned slot when (and if) it comes.
  std::shared_ptr<std::optional<MethodReply>> CallLater(const std::string& channel, const std::string& method,
                                                        EncodableValue arguments = {}) {
    auto slot = std::make_shared<std::optional<MethodReply>>();
    auto it = handlers.find(channel);
    if (it == handlers.end()) return slot;
    const auto bytes = EncodeMethodCall(MethodCall{method, std::move(arguments)});
    it->second(bytes, [slot](std::span<const uint8_t> reply) { *slot = DecodeReply(reply); });
    return slot;
  }
  // Calls and expects an answer at once.
  MethodReply Call(const std::string& channel, const std::string& method, EncodableValue arguments = {}) {
    auto slot = CallLater(channel, method, std::move(arguments));
    return slot->value_or(ReplyError{"no-reply", "", {}});
  }

  // The events sent so far as "method" or "method argument" (strings and integers), then cleared.
  std::vector<std::string> TakeEvents() {
    std::vector<std::string> events;
    for (const auto& s : sent) {
      std::string line = s.call.method;
      if (const std::string* text = s.call.arguments.AsString()) line += " " + *text;
      if (auto number = s.call.arguments.AsInteger()) line += " " + std::to_string(*number);
      events.push_back(line);
    }
    sent.clear();
    return events;
  }

  std::map<std::string, MessageHandler> handlers;
  std::vector<Sent> sent;
};

inline bool IsSuccess(const MethodReply& reply, const EncodableValue& value = {}) {
  const auto* success = std::get_if<ReplySuccess>(&reply);
  return success && success->value == value;
}
inline bool IsNotImplemented(const MethodReply& reply) { return std::holds_alternative<ReplyNotImplemented>(reply); }
inline std::string ErrorCode(const MethodReply& reply) {
  const auto* error = std::get_if<ReplyError>(&reply);
  return error ? error->code + ": " + error->message : "";
}

inline EncodableValue Map(std::initializer_list<std::pair<const char*, EncodableValue>> entries) {
  EncodableMap map;
  for (const auto& [key, value] : entries) map[EncodableValue(key)] = value;
  return map;
}

}  // namespace ravok::host::test
