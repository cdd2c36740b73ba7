#pragma once
// The host's channels on the app's in-process bus. Values cross as QVariant, which keeps the
// codec's widths: int is a 32-bit integer and qlonglong a 64-bit one (so an opaque colour stays
// 64 bits), a QVariantMap is a map and a QVariantList a list, an invalid QVariant is null. A map
// key that is not a string has no QVariantMap form and is dropped.
//
// AppBusMessenger lets the host's core channel objects run on Linux: a call the host sends reaches
// the app's handler, and its reply comes back as bytes (no handler, or a handler that does not
// implement the method, answers not implemented); a handler the host sets answers the app's calls.
// Main thread only.

#include <QVariant>

#include "core/base/method_channel.h"
#include "core/method_channel.h"

namespace ravok::host {

QVariant ToVariant(const EncodableValue& value);
EncodableValue ToEncodable(const QVariant& value);

class AppBusMessenger final : public BinaryMessenger {
 public:
  explicit AppBusMessenger(ChannelMessenger* bus = &ChannelMessenger::instance()) : bus_(bus) {}

  void Send(const std::string& channel, std::vector<uint8_t> message, ReplySink onReply) override;
  void SetMessageHandler(const std::string& channel, MessageHandler handler) override;

 private:
  ChannelMessenger* bus_;
};

}  // namespace ravok::host
