#pragma once
// Message sync adapted to the ports of the key store and the service client: the sender-key
// crypto asks what kind of scope an id names, and the local store's scope resolver answers; the
// pairwise facade's opened messages and the device client's fetched lists are sightings of the
// new-device watch. Main thread; failures pass through unchanged.

#include "core/keys/chat_crypto.h"
#include "core/keys/sender_key_crypto.h"
#include "core/network/auth_api.h"
#include "core/sync/message_scope.h"
#include "core/sync/new_device_watch.h"

namespace ravok::app {

class ResolverScopeKinds final : public crypto::ScopeKinds {
 public:
  explicit ResolverScopeKinds(sync::MessageScopeResolver& resolver) : resolver_(resolver) {}
  QCoro::Task<std::optional<crypto::MessageScopeKind>> kindOf(QString scopeId) override;

 private:
  sync::MessageScopeResolver& resolver_;
};

class WatchedOpenings final : public crypto::DeviceSightings {
 public:
  explicit WatchedOpenings(sync::NewDeviceWatch& watch) : watch_(watch) {}
  QCoro::Task<void> sawDevice(QString userId, qint64 deviceId) override {
    return watch_.sawDevice(std::move(userId), deviceId);
  }

 private:
  sync::NewDeviceWatch& watch_;
};

class WatchedDeviceLists final : public network::NewDeviceWatch {
 public:
  explicit WatchedDeviceLists(sync::NewDeviceWatch& watch) : watch_(watch) {}
  QCoro::Task<void> sawDeviceList(QString userId, QList<qint64> deviceIds, bool announced) override {
    return watch_.sawDeviceList(std::move(userId), std::move(deviceIds), announced);
  }

 private:
  sync::NewDeviceWatch& watch_;
};

}  // namespace ravok::app
