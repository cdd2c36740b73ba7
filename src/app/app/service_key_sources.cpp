/*
 * Passes the key store's requests straight to the service's clients, one client call for each,
 * with nothing cached or retried in between. Bundles and prekey counts come back as the client
 * gives them; device entries are cut down to their ids.
 */
#include "app/service_key_sources.h"

#include "core/network/api_exception.h"

namespace ravok::app {

QCoro::Task<crypto::KeyBundle> KeyApiBundles::fetchBundle(QString userId, qint64 deviceId) {
  co_return co_await api_.fetchBundle(std::move(userId), deviceId);
}

QCoro::Task<QList<qint64>> DeviceApiLists::listDevices(QString userId) {
  const QList<network::DeviceEntry> entries = co_await api_.listDevices(std::move(userId));
  QList<qint64> deviceIds;
  for (const network::DeviceEntry& entry : entries) deviceIds.append(entry.deviceId);
  co_return deviceIds;
}

QCoro::Task<crypto::PrekeyCounts> KeyApiPrekeys::prekeyCounts() { return api_.prekeyCounts(); }

QCoro::Task<crypto::PrekeyCounts> KeyApiPrekeys::uploadBundle(QList<crypto::Prekey> pqPrekeys,
                                                              QList<crypto::Prekey> prekeys,
                                                              std::optional<crypto::WeeklyPair> weekly) {
  return api_.uploadBundle(std::move(pqPrekeys), std::move(prekeys), std::move(weekly));
}

// Empty when the failure is not one that apiExceptionOf recognises, so callers must handle a
// missing code.
std::optional<QString> KeyApiPrekeys::errorCode(const std::exception_ptr& error) const {
  if (auto e = network::apiExceptionOf(error)) return e->code();
  return std::nullopt;
}

}  // namespace ravok::app
