#pragma once
// The host's end of a named method channel on the engine's messenger. The app's calls arrive as
// bytes, are decoded whole and handed to the channel's handler with a MethodResult; the host's own
// events go out as encoded calls. Everything runs on the main thread, where the engine delivers
// messages; background work posts to the main window first.
//
// A MethodResult is answered once: the first Success, Error or NotImplemented goes out, later ones
// are dropped. One that is destroyed unanswered sends nothing (a reply held at teardown). Bytes that
// do not decode as a call are answered with the error "bad-message" and reach no handler.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "method_codec.h"

namespace ravok::host {

// The engine's messenger, seen from the host. Implemented over the engine seam on Windows and by
// in-memory fakes in tests.
class BinaryMessenger {
 public:
  using ReplySink = std::function<void(std::span<const uint8_t> reply)>;
  using MessageHandler = std::function<void(std::span<const uint8_t> message, ReplySink reply)>;

  virtual ~BinaryMessenger() = default;
  // Sends `message` on `channel`; `onReply` (may be empty) gets the other end's reply bytes.
  virtual void Send(const std::string& channel, std::vector<uint8_t> message, ReplySink onReply) = 0;
  // Sets, or with an empty handler clears, the handler of `channel`.
  virtual void SetMessageHandler(const std::string& channel, MessageHandler handler) = 0;
};

class MethodResult {
 public:
  using Sink = std::function<void(const MethodReply&)>;
  explicit MethodResult(Sink sink) : sink_(std::move(sink)) {}
  MethodResult(const MethodResult&) = delete;
  MethodResult& operator=(const MethodResult&) = delete;

  void Success(EncodableValue value = {}) { Answer(ReplySuccess{std::move(value)}); }
  void Error(std::string code, std::string message = {}, EncodableValue details = {}) {
    Answer(ReplyError{std::move(code), std::move(message), std::move(details)});
  }
  void NotImplemented() { Answer(ReplyNotImplemented{}); }
  bool answered() const { return answered_; }

 private:
  void Answer(const MethodReply& reply);

  Sink sink_;
  bool answered_ = false;
};

class MethodChannel {
 public:
  using Handler = std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

  MethodChannel(BinaryMessenger* messenger, std::string name);
  // Clears the handler it set, so no call reaches an object that is going away. A channel that only
  // sends leaves the name's handler alone (another object may serve the same channel).
  ~MethodChannel();
  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;

  const std::string& name() const { return name_; }
  void SetMethodCallHandler(Handler handler);
  // Sends an event or a call; `result` (may be null: no answer is expected) gets the decoded reply,
  // and an error "bad-reply" for bytes that do not decode.
  void InvokeMethod(std::string method, EncodableValue arguments = {}, std::unique_ptr<MethodResult> result = nullptr);

 private:
  BinaryMessenger* messenger_;
  std::string name_;
  bool handlerSet_ = false;
};

}  // namespace ravok::host
