#pragma once
// Notices when a person gains a device the app has not seen before, and tells the user: for
// another person a device-added notice in every direct conversation with them, for the user's
// own account the flag that makes the conversation list show its new-device banner. Fed by
// three kinds of sightings: a pairwise message from a device opened, a device list fetched from
// the service, and a device list the service announced.
//
// The first list fetched for a person only seeds the tables and says nothing; a first
// announcement of a person whose devices were never recorded counts all of them as new; an
// opened message from an unrecorded device of a person of whom nothing is recorded says nothing
// and records nothing (only a higher mark already held can rise). One notice per sighting,
// however many devices are new. Everything lives in the tables, so the watch carries over across
// restarts.
//
// Threads: the main thread; each statement is atomic, a sighting as a whole is not. Failures of
// the store or token store reach the caller.

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/storage/app_database.h"
#include "core/storage/token_storage.h"
#include "core/sync/message_scope.h"
#include "core/sync/system_notice.h"

namespace ravok::sync {

enum class SightingKind { opened, fetched, announced };

// The sighted ids that count as new: those not known when devices are known; none for a person
// never recorded unless announced; else those above the highest recorded id.
QList<qint64> addedDevices(qint64 highest, SightingKind kind, const QSet<qint64>& known,
                           const QList<qint64>& deviceIds);
// {deviceAdded, {"name": the trimmed name}}, or no arguments without a name.
SystemNotice deviceAddedNotice(const std::optional<QString>& name);

class NewDeviceWatch {
 public:
  NewDeviceWatch(storage::AppDatabase& database, MessageScopeResolver& resolver, storage::SignedInDevice& signedIn,
                 Clock& clock = Clock::system());

  // A pairwise message from the device opened.
  QCoro::Task<void> sawDevice(QString userId, qint64 deviceId);
  // A device list fetched, or announced by the service.
  QCoro::Task<void> sawDeviceList(QString userId, QList<qint64> deviceIds, bool announced = false);

 private:
  QCoro::Task<void> saw(QString userId, QList<qint64> deviceIds, SightingKind kind);
  QCoro::Task<void> sayAdded(QString userId);

  storage::AppDatabase& database_;
  MessageScopeResolver& resolver_;
  storage::SignedInDevice& signedIn_;
  Clock& clock_;
};

}  // namespace ravok::sync
