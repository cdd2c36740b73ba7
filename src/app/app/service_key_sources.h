#pragma once
// The service's key and device clients adapted to the ports of the key store: the bundles and
// device lists the pairwise facade and the sender-key manager take, and the key resource the
// prekey top-up takes. The providers (network) and the consumers (keys) know nothing of each
// other; only this composition code sees both. Main thread, like the clients they wrap; failures
// pass through unchanged.

#include "core/keys/chat_crypto.h"
#include "core/keys/prekey_top_up.h"
#include "core/keys/sender_key_manager.h"
#include "core/network/auth_api.h"

namespace ravok::app {

class KeyApiBundles final : public crypto::BundleSource {
 public:
  explicit KeyApiBundles(network::KeyApi& api) : api_(api) {}
  QCoro::Task<crypto::KeyBundle> fetchBundle(QString userId, qint64 deviceId) override;

 private:
  network::KeyApi& api_;
};

class DeviceApiLists final : public crypto::DeviceLists {
 public:
  explicit DeviceApiLists(network::DeviceApi& api) : api_(api) {}
  QCoro::Task<QList<qint64>> listDevices(QString userId) override;

 private:
  network::DeviceApi& api_;
};

class KeyApiPrekeys final : public crypto::PrekeyApi {
 public:
  explicit KeyApiPrekeys(network::KeyApi& api) : api_(api) {}
  QCoro::Task<crypto::PrekeyCounts> prekeyCounts() override;
  QCoro::Task<crypto::PrekeyCounts> uploadBundle(QList<crypto::Prekey> pqPrekeys, QList<crypto::Prekey> prekeys,
                                                 std::optional<crypto::WeeklyPair> weekly) override;
  // The code of the service's error reply, when the failure is one.
  std::optional<QString> errorCode(const std::exception_ptr& error) const override;

 private:
  network::KeyApi& api_;
};

}  // namespace ravok::app
