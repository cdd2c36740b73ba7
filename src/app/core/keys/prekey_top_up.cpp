/*
 * Asks the service how many one-time prekeys are left, makes new ones where the stock is low, and
 * uploads them together with a weekly pair that is due. Overlapping calls share one run. Failures
 * of a run are logged and come back as false, and a weekly pair is marked as accepted only once
 * the service is known to hold it.
 */
#include "core/keys/prekey_top_up.h"

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/keys/keys_log.h"

namespace ravok::crypto {

PreKeyTopUp::PreKeyTopUp(PrekeyApi& api, DeviceKeyManager& keys) : api_(api), keys_(keys) {}

PreKeyTopUp::~PreKeyTopUp() = default;

QCoro::Task<bool> PreKeyTopUp::topUpIfNeeded() {
  // Read before run(), which itself puts a run in flight; asked afterwards, a call could not tell
  // its own run from one it joined.
  const bool joined = runs_.inFlight();
  const bool uploaded = co_await runs_.run([this] { return run(); });
  co_return uploaded && !joined;
}

QCoro::Task<bool> PreKeyTopUp::run() {
  std::optional<WeeklyPair> weekly;
  QList<Prekey> classic, postQuantum;
  try {
    co_await keys_.identity();
    const PrekeyCounts counts = co_await api_.prekeyCounts();
    weekly = co_await keys_.weeklyPrekeysToPublish();
    // Each kind is judged alone: at 19 left a new batch is made, at 20 none.
    if (counts.classic < lowWater) classic = co_await keys_.makeOneTimePrekeys();
    if (counts.postQuantum < lowWater) postQuantum = co_await keys_.makePqOneTimePrekeys();
    if (!weekly && classic.isEmpty() && postQuantum.isEmpty()) co_return false;
  } catch (...) {
    log::failure(logCategory(), "prekey top-up", describeException(std::current_exception()));
    co_return false;
  }
  // A catch block cannot co_await, so the error is kept here and handled after it.
  std::exception_ptr uploadError;
  try {
    co_await api_.uploadBundle(postQuantum, classic, weekly);
    if (weekly) co_await keys_.weeklyPrekeysAccepted(*weekly);
    co_return true;
  } catch (...) {
    uploadError = std::current_exception();
  }
  try {
    if (weekly && api_.errorCode(uploadError) == QStringLiteral("PREKEY_ID_IN_USE")) {
      // The service already holds this pair: it was published by a run whose answer got lost.
      co_await keys_.weeklyPrekeysAccepted(*weekly);
      // The one-time prekeys went out in the same refused upload, so they are sent again without
      // the weekly pair.
      if (!classic.isEmpty() || !postQuantum.isEmpty()) co_await api_.uploadBundle(postQuantum, classic, std::nullopt);
      co_return true;
    }
    log::failure(logCategory(), "prekey upload", describeException(uploadError));
  } catch (...) {
    log::failure(logCategory(), "prekey upload", describeException(std::current_exception()));
  }
  co_return false;
}

}  // namespace ravok::crypto
