#pragma once
// Erases what the signed-in account left on the device: the shown notifications, the drafts, the
// database, the device keys, the pick-up box and the owner marker, one erasure at a time (a second
// call while one runs joins it), and applies a refused token refresh ("DEVICE_REVOKED" erases,
// any other code only clears the shown notifications).
//
// An erasure marks itself in the secure store before its first step and clears the mark only when
// every step succeeded. A failing step does not stop the later ones: the erasure runs all of them,
// logs each failure and then fails with ErasureIncomplete, leaving the mark; finishPending() (run
// by the next restore or admission) completes such an erasure before anything else uses the data.
// The mark of an erasure that applies a refused refresh holds the refusal's code, so that a start
// which finishes it can still say why the session ended.
// The session tokens are not touched here.
//
// Main thread only.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "core/base/shared_flight.h"
#include "core/keys/device_key_manager.h"
#include "core/storage/app_database.h"
#include "core/storage/draft_store.h"
#include "core/storage/erasure.h"
#include "core/storage/secure_store.h"
#include "core/storage/token_storage.h"

namespace ravok::session {

// The notifications the app has shown (the notifications room serves it).
class ShownNotifications {
 public:
  virtual ~ShownNotifications() = default;
  // Removes every notification the app has shown; swallows and logs its own failures.
  virtual QCoro::Task<void> clearAll() = 0;
};

// Push payloads stored while the app was away (mobile builds; the desktop has none).
class PickupBox {
 public:
  virtual ~PickupBox() = default;
  virtual QCoro::Task<void> empty() = 0;
};

// An erasure that could not finish every step; what failed is logged and named here.
class ErasureIncomplete : public std::runtime_error {
 public:
  explicit ErasureIncomplete(const QStringList& failedSteps);
  const QStringList& failedSteps() const { return failedSteps_; }

 private:
  QStringList failedSteps_;
};

// An unfinished erasure that finishPending() completed.
struct FinishedErasure {
  // The code of the refused refresh that began it; none for a sign-out or a deletion, and for a
  // mark written before marks carried the code.
  std::optional<QString> refusal;
};

// A further step of every erasure, for what other rooms keep of the account outside the database
// and the secure store's session entries: decrypted attachments and their opened copies, staging
// files, cached pictures, and the settings mirrored from the account.
struct LeftoverStep {
  QString name;
  std::function<QCoro::Task<void>()> run;
};

// Removes everything inside `folder` (the folder itself stays); nothing when it does not exist.
// Fails when an entry cannot be removed.
QCoro::Task<void> emptyFolder(QString folder);

struct EraseOptions {
  // The stored pending invite and add link stay.
  bool keepHeldLinks = false;
  // The device's identity and prekeys stay (an admission that has just published them).
  bool keepDeviceKeys = false;
};

class LocalDataEraser {
 public:
  // `drafts` and `pickupBox` may be null. `marks` holds the mark of an unfinished erasure.
  LocalDataEraser(storage::AppDatabase& database, storage::TokenStorage& tokens, storage::DraftStore* drafts,
                  crypto::DeviceKeyManager& keys, PickupBox* pickupBox, ShownNotifications& shown,
                  storage::SecureStore& marks);

  // Completes when the account's local data is gone; fails with ErasureIncomplete (after running
  // every step) when some of it could not be erased. Unless `keepHeldLinks`, the stored pending
  // links are deleted too.
  QCoro::Task<void> erase(EraseOptions options = {});
  // "DEVICE_REVOKED": erase (pending links too); any other code or none: only the shown notifications.
  QCoro::Task<void> applyRefreshDenial(std::optional<QString> code);
  // Completes an erasure that an earlier run left unfinished (the held links stay); none when there
  // was none. Fails as erase() does.
  QCoro::Task<std::optional<FinishedErasure>> finishPending();

  bool erasing() const { return runs_.inFlight(); }
  // Steps that every later erasure runs after its own.
  void addLeftovers(QList<LeftoverStep> steps) { leftovers_ << std::move(steps); }

 private:
  // `mark` is the value of the erase-pending mark: the code of the refusal that began the erasure,
  // or "1" when none did.
  QCoro::Task<void> eraseMarked(EraseOptions options, QString mark);
  QCoro::Task<void> wipe(bool keepDeviceKeys, QString mark);
  QCoro::Task<void> step(QString name, QCoro::Task<void> work, QStringList& failed);

  storage::AppDatabase& database_;
  storage::TokenStorage& tokens_;
  storage::DraftStore* drafts_;
  crypto::DeviceKeyManager& keys_;
  PickupBox* pickupBox_;
  ShownNotifications& shown_;
  storage::SecureStore& marks_;
  SharedFlight<void> runs_;
  bool runKeepsDeviceKeys_ = false;
  QList<LeftoverStep> leftovers_;
};

}  // namespace ravok::session
