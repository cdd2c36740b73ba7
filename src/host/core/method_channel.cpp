/*
 * Carries calls between the byte messenger and typed handlers in both directions. An incoming
 * message gets a one-shot result wrapped round its reply sink before it is decoded, so that a
 * failed decode is answered by the same path. An outgoing call turns its result into a reply
 * callback that decodes the bytes and picks the matching answer.
 */
#include "method_channel.h"

namespace ravok::host {

void MethodResult::Answer(const MethodReply& reply) {
  if (answered_) return;
  // Set before the sink runs, so a sink that came back to this result would find it answered.
  answered_ = true;
  if (sink_) sink_(reply);
}

MethodChannel::MethodChannel(BinaryMessenger* messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

MethodChannel::~MethodChannel() {
  if (handlerSet_) messenger_->SetMessageHandler(name_, nullptr);
}

void MethodChannel::SetMethodCallHandler(Handler handler) {
  // Read before the move below empties the handler; the destructor clears the name only when this
  // is true.
  handlerSet_ = static_cast<bool>(handler);
  if (!handler) {
    messenger_->SetMessageHandler(name_, nullptr);
    return;
  }
  messenger_->SetMessageHandler(
      name_, [handler = std::move(handler)](std::span<const uint8_t> message, BinaryMessenger::ReplySink reply) {
        auto result = std::make_unique<MethodResult>(
            [reply = std::move(reply)](const MethodReply& answer) { reply(EncodeReply(answer)); });
        auto call = DecodeMethodCall(message);
        if (!call) {
          result->Error("bad-message", "the call could not be decoded");
          return;
        }
        handler(*call, std::move(result));
      });
}

void MethodChannel::InvokeMethod(std::string method, EncodableValue arguments, std::unique_ptr<MethodResult> result) {
  BinaryMessenger::ReplySink onReply;
  if (result) {
    // std::function needs a copyable target, so the unique result moves into a shared_ptr.
    onReply = [result = std::shared_ptr<MethodResult>(std::move(result))](std::span<const uint8_t> bytes) {
      auto reply = DecodeReply(bytes);
      if (!reply) {
        result->Error("bad-reply", "the reply could not be decoded");
      } else if (auto* success = std::get_if<ReplySuccess>(&*reply)) {
        result->Success(std::move(success->value));
      } else if (auto* error = std::get_if<ReplyError>(&*reply)) {
        result->Error(std::move(error->code), std::move(error->message), std::move(error->details));
      } else {
        result->NotImplemented();
      }
    };
  }
  messenger_->Send(name_, EncodeMethodCall(MethodCall{std::move(method), std::move(arguments)}), std::move(onReply));
}

}  // namespace ravok::host
