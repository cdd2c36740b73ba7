/*
 * Turns sightings of a user's devices into at most one round of notices each. Both entry points
 * lead to one routine, which reads what is recorded for the user, lets a pure function pick the
 * candidate new ids, and then writes the sighting. Candidates that the write also returns lead to
 * a flag for the own account or a notice row in each direct conversation. The reads come before
 * the write in separate database calls, so the write has the last word.
 */
#include "core/sync/new_device_watch.h"

#include <algorithm>

#include "core/identity/user_label.h"
#include "core/storage/device_queries.h"
#include "core/storage/face_directory_store.h"
#include "core/storage/message_queries.h"

namespace ravok::sync {

using storage::Connection;

// With known {1, 2} and sighted {2, 3} the result is {3}, whatever the highest id is. With nothing
// known, highest 5 and sighted {4, 6}, it is {6}.
QList<qint64> addedDevices(qint64 highest, SightingKind kind, const QSet<qint64>& known,
                           const QList<qint64>& deviceIds) {
  QList<qint64> added;
  // Known ids outrank the highest mark: with known {7}, a sighted 3 still counts as new although
  // it lies below 7.
  if (!known.isEmpty()) {
    for (const qint64 id : deviceIds) {
      if (!known.contains(id)) added << id;
    }
    return added;
  }
  // Without this return a mark of 0 would let every positive id through, and a first fetch would
  // be reported as new devices.
  if (highest == 0 && kind != SightingKind::announced) return added;
  for (const qint64 id : deviceIds) {
    if (id > highest) added << id;
  }
  return added;
}

SystemNotice deviceAddedNotice(const std::optional<QString>& name) {
  SystemNotice notice{NoticeKind::deviceAdded, {}};
  if (name && !name->trimmed().isEmpty()) notice.args.insert(QStringLiteral("name"), name->trimmed());
  return notice;
}

NewDeviceWatch::NewDeviceWatch(storage::AppDatabase& database, MessageScopeResolver& resolver,
                               storage::SignedInDevice& signedIn, Clock& clock)
    : database_(database), resolver_(resolver), signedIn_(signedIn), clock_(clock) {}

QCoro::Task<void> NewDeviceWatch::sawDevice(QString userId, qint64 deviceId) {
  QList<qint64> ids{deviceId};
  co_await saw(std::move(userId), std::move(ids), SightingKind::opened);
}

QCoro::Task<void> NewDeviceWatch::sawDeviceList(QString userId, QList<qint64> deviceIds, bool announced) {
  co_await saw(std::move(userId), std::move(deviceIds), announced ? SightingKind::announced : SightingKind::fetched);
}

QCoro::Task<void> NewDeviceWatch::saw(QString userId, QList<qint64> deviceIds, SightingKind kind) {
  // The steps below take the first and the largest id, so the list must not be empty.
  if (userId.trimmed().isEmpty() || deviceIds.isEmpty()) co_return;
  auto readKnown = [userId](Connection& db) { return storage::knownDevices(db, userId); };
  // Grouped: asked after every message opened, between the grouped intakes.
  const QSet<qint64> known = co_await database_.runGrouped(std::move(readKnown));
  // An opened sighting carries exactly one id, so checking the first is enough. This common case
  // ends after a single read.
  if (kind == SightingKind::opened && known.contains(deviceIds.first())) co_return;
  auto readHighest = [userId](Connection& db) { return storage::highestDeviceSeen(db, userId); };
  const qint64 highest = co_await database_.run(std::move(readHighest));
  const QList<qint64> added = addedDevices(highest, kind, known, deviceIds);

  QSet<qint64> confirmed;
  // Lists are recorded even when nothing counts as new, which gives later sightings something to
  // compare with.
  if (kind != SightingKind::opened || !known.isEmpty()) {
    const qint64 largest = *std::max_element(deviceIds.begin(), deviceIds.end());
    auto learn = [userId, deviceIds, largest](Connection& db) {
      QSet<qint64> learned = storage::learnDevices(db, userId, deviceIds);
      storage::bumpHighestDeviceSeen(db, userId, largest);
      return learned;
    };
    confirmed = co_await database_.run(std::move(learn));
  } else if (!added.isEmpty()) {
    // Reached just for an opened message when no device is known but a mark above 0 exists. Only
    // the mark is written here.
    const qint64 sighted = deviceIds.first();
    auto raise = [userId, sighted](Connection& db) { return storage::raiseHighestDeviceSeen(db, userId, sighted); };
    const bool raised = co_await database_.run(std::move(raise));
    if (raised) confirmed = QSet<qint64>(added.begin(), added.end());
  }
  // The sighting suspends between read and write, so the candidates may rest on an outdated read.
  // An id counts only if the write confirmed it too.
  const bool someNew = std::any_of(added.begin(), added.end(), [&](qint64 id) { return confirmed.contains(id); });
  if (someNew) co_await sayAdded(userId);
}

QCoro::Task<void> NewDeviceWatch::sayAdded(QString userId) {
  const std::optional<QString> own = co_await signedIn_.getUserId();
  if (!own || own->isEmpty()) co_return;
  if (*own == userId) {
    auto flag = [](Connection& db) { storage::setPendingDeviceBanner(db, true); };
    co_await database_.run(std::move(flag));
    co_return;
  }
  QStringList conversations;
  const QList<MessageScope> scopes = co_await resolver_.scopesSharedWith(userId);
  for (const MessageScope& scope : scopes) {
    if (scope.kind == MessageScopeKind::direct) conversations << scope.scopeId;
  }
  if (conversations.isEmpty()) co_return;
  auto readNames = [userId](Connection& db) {
    const QStringList ids{userId};
    return storage::faceDirectoryNames(db, QStringLiteral("user"), ids);
  };
  const QHash<QString, storage::FaceNames> names = co_await database_.run(std::move(readNames));
  std::optional<QString> name;
  if (const auto found = names.constFind(userId.trimmed()); found != names.constEnd()) {
    name = identity::resolveUserName(found->displayName, userId, found->username);
  }
  const SystemNotice notice = deviceAddedNotice(name);
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock_.nowMs(), Qt::UTC);
  for (const QString& conversationId : conversations) {
    const storage::MessagesCompanion row =
        noticeRow(QStringLiteral("sys-dc-%1-%2").arg(conversationId).arg(now.toMSecsSinceEpoch()), conversationId,
                  notice, kDeviceNoticeType, now);
    auto insert = [row](Connection& db) { storage::insertMessage(db, row); };
    co_await database_.run(std::move(insert));
  }
}

}  // namespace ravok::sync
