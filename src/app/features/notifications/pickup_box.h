#pragma once
// The pick-up box: a folder where a phone's native push extension leaves pushed messages as files
// ("<message id>.json", one JSON object with a chat push's keys) for the app to take in later. Its
// location finds no folder on this desktop, so the box is always empty there; tests give one.
//
// The intake asks it, inside its transaction, whether a message it did not take from the box has
// an entry naming another sender or conversation; the collector takes the entries in, oldest first,
// at each start of the signed-in services; the eraser empties it.
//
// A message id that could name a path (empty, ".", "..", a separator, NUL) is refused before the
// disk is touched. A file that is not a JSON object is skipped and kept, as an entry whose intake
// failed is, so that one bad file never holds up the rest.
//
// entryFor runs on the database worker, the rest on the main thread; nothing fails but the removal
// of a file that cannot be deleted.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/serial_gate.h"
#include "core/lifecycle/app_lifecycle_service.h"
#include "core/session/local_data_eraser.h"
#include "core/storage/token_storage.h"
#include "core/sync/inbound_message_processor.h"

namespace ravok::notifications {

class PickupBoxLocation {
 public:
  virtual ~PickupBoxLocation() = default;
  virtual std::optional<QString> resolve() const = 0;
};

// The app container shared with the push extension; this build has none.
class SharedContainerPickupBoxLocation final : public PickupBoxLocation {
 public:
  std::optional<QString> resolve() const override { return std::nullopt; }
};

struct PickupBoxEntry {
  QString file;
  QJsonObject object;
};

class PickupBox final : public sync::PickupBox, public session::PickupBox {
 public:
  explicit PickupBox(PickupBoxLocation& location) : location_(location) {}

  // The entry's sender and conversation; none without one (or for a path-like id).
  std::optional<Entry> entryFor(const QString& messageId) override;
  // The decoded object of the message's file.
  std::optional<QJsonObject> objectFor(const QString& messageId) const;
  // Every entry, by "server_ts" (read from its text; absent or not a number counts as 0).
  QList<PickupBoxEntry> entries() const;
  // Deletes every ".json" file of the folder.
  QCoro::Task<void> empty() override;

 private:
  PickupBoxLocation& location_;
};

// Takes the box's entries in, one walk at a time in the order asked for.
class PickupBoxCollector final : public lifecycle::PickupBoxCollector {
 public:
  using Intake = std::function<QCoro::Task<sync::InboundPlan>(sync::InboundMessage, sync::InboundIntakeContext)>;

  PickupBoxCollector(PickupBox& box, Intake intake, storage::SignedInDevice& session)
      : box_(box), intake_(std::move(intake)), session_(session) {}

  QCoro::Task<void> collect() override;

 private:
  QCoro::Task<void> walk();

  PickupBox& box_;
  Intake intake_;
  storage::SignedInDevice& session_;
  SerialGate walks_;
};

}  // namespace ravok::notifications
