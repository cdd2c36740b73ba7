#pragma once
// The service's key and device clients as the sources the pairwise facade and the sender-key
// manager take.

#include "core/crypto/chat_crypto.h"
#include "core/crypto/sender_key_manager.h"
#include "core/network/auth_api.h"

namespace ravok::crypto {

class KeyApiBundles final : public BundleSource {
 public:
  explicit KeyApiBundles(network::KeyApi& api) : api_(api) {}
  QCoro::Task<KeyBundle> fetchBundle(QString userId, qint64 deviceId) override;

 private:
  network::KeyApi& api_;
};

class DeviceApiLists final : public DeviceLists {
 public:
  explicit DeviceApiLists(network::DeviceApi& api) : api_(api) {}
  QCoro::Task<QList<qint64>> listDevices(QString userId) override;

 private:
  network::DeviceApi& api_;
};

}  // namespace ravok::crypto
