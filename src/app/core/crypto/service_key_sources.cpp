/*
 * Forwards bundle and device-list requests to network clients held by reference, which must
 * outlive a running call; device entries are reduced to their ids, order kept.
 */
#include "core/crypto/service_key_sources.h"

namespace ravok::crypto {

QCoro::Task<KeyBundle> KeyApiBundles::fetchBundle(QString userId, qint64 deviceId) {
  co_return co_await api_.fetchBundle(std::move(userId), deviceId);
}

QCoro::Task<QList<qint64>> DeviceApiLists::listDevices(QString userId) {
  const QList<network::DeviceEntry> entries = co_await api_.listDevices(std::move(userId));
  QList<qint64> deviceIds;
  for (const network::DeviceEntry& entry : entries) deviceIds.append(entry.deviceId);
  co_return deviceIds;
}

}  // namespace ravok::crypto
