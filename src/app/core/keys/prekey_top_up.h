#pragma once
// Keeps the service's stock of one-time prekeys filled and publishes a new weekly pair when one is
// due. Runs when the socket connects and when the service reports low stock.

#include <QList>
#include <exception>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/shared_flight.h"
#include "core/keys/device_key_manager.h"

namespace ravok::crypto {

// What the top-up needs of the service's key resource (KeyApi).
class PrekeyApi {
 public:
  virtual ~PrekeyApi() = default;
  // Unused one-time prekeys the service holds for this device.
  virtual QCoro::Task<PrekeyCounts> prekeyCounts() = 0;
  virtual QCoro::Task<PrekeyCounts> uploadBundle(QList<Prekey> pqPrekeys, QList<Prekey> prekeys,
                                                 std::optional<WeeklyPair> weekly) = 0;
  // The service's error code carried by a failure of these calls, when it has one.
  virtual std::optional<QString> errorCode(const std::exception_ptr& error) const = 0;
};

class PreKeyTopUp {
 public:
  static constexpr int lowWater = 20;

  PreKeyTopUp(PrekeyApi& api, DeviceKeyManager& keys);
  ~PreKeyTopUp();

  // True when an upload was made (or the weekly pair turned out to be published already). A call
  // while a run is in flight waits for it and reports false.
  QCoro::Task<bool> topUpIfNeeded();

 private:
  QCoro::Task<bool> run();

  PrekeyApi& api_;
  DeviceKeyManager& keys_;
  SharedFlight<bool> runs_;
};

}  // namespace ravok::crypto
