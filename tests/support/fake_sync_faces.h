/*
 * Each write or lookup handed to this directory becomes one line of text in a shared list, so a
 * test can check content and order together. Deletion answers come from sets the test fills or
 * from a hook that plays the service. A counter orders the writes: a caller reads it, later passes
 * the value back with a stamped list, and faces written in between are left alone.
 */
#pragma once
// A face directory for the message-sync tests: records what sync hands it, in order.

#include <QHash>
#include <QSet>
#include <QStringList>
#include <functional>

#include "core/sync/sync_ports.h"

namespace ravok::test {

class RecordingFaceDirectory final : public sync::FaceDirectory {
 public:
  // Only leaves a record: `deleted` stays as the test set it, so isDeleted does not turn true
  // through this call.
  QCoro::Task<void> markDeleted(QString userId) override {
    calls << QStringLiteral("deleted:") + userId;
    co_return;
  }
  QCoro::Task<void> upsertStamped(network::FaceKind, QString id, std::optional<QString> stamp,
                                  std::optional<QString> username, std::optional<QString>) override {
    // An absent stamp or name is written as "-". The multi-argument arg() fills all places in one
    // pass, so a "%2" inside an id is not replaced.
    calls << QStringLiteral("stamped:%1:%2:%3").arg(id, stamp.value_or("-"), username.value_or("-"));
    co_return;
  }
  QCoro::Task<void> upsertMembers(QList<network::ConversationMember> members) override {
    QStringList ids;
    for (const network::ConversationMember& m : members) ids << m.userId;
    calls << QStringLiteral("members:") + ids.join(QLatin1Char(','));
    co_return;
  }

  QCoro::Task<bool> isDeleted(QString userId) override { co_return deleted.contains(userId); }
  // A yes is kept in `deleted`, so isDeleted agrees from then on; a no is not kept. The hook is
  // awaited only when `serviceDeleted` lacks the id.
  QCoro::Task<bool> askDeleted(QString userId) override {
    calls << QStringLiteral("asked:") + userId;
    bool gone = serviceDeleted.contains(userId);
    if (!gone && askService) gone = co_await askService(userId);
    if (gone) deleted.insert(userId);
    co_return gone;
  }

  qint64 writeGeneration() const override { return generation; }
  QCoro::Task<void> upsertManyStamped(network::FaceKind, std::vector<sync::StampedFace> faces,
                                      std::optional<qint64> unlessWrittenSince) override {
    // Thrown before the list is recorded or any face stored, so a failed call leaves no trace in
    // `calls`.
    if (failMany) std::rethrow_exception(failMany);
    QStringList ids;
    for (const sync::StampedFace& f : faces) {
      // With the counter read as 4, writtenNow("b") stamps b with 5; a list passed with 4 then
      // skips b (5 > 4). A face never written counts as -1 and goes in. Skipped faces are missing
      // from the "many:" line too.
      if (unlessWrittenSince && writtenAt.value(f.id, -1) > *unlessWrittenSince) continue;
      ids << QStringLiteral("%1=%2/%3/%4")
                 .arg(f.id, f.stamp.value_or("-"), f.displayName.value_or("-"), f.username.value_or("-"));
      names[f.id] = {f.displayName, f.username};
      writtenAt[f.id] = ++generation;
    }
    calls << QStringLiteral("many:") + ids.join(QLatin1Char(','));
    co_return;
  }
  QCoro::Task<void> upsertNames(QString userId, std::optional<QString> displayName,
                                std::optional<QString> username) override {
    calls << QStringLiteral("names:%1:%2:%3").arg(userId, displayName.value_or("-"), username.value_or("-"));
    writtenAt[userId] = ++generation;
    co_return;
  }
  QCoro::Task<void> setOwnNames(QString userId, std::optional<QString> displayName,
                                std::optional<QString> username) override {
    calls << QStringLiteral("own:%1:%2:%3").arg(userId, displayName.value_or("-"), username.value_or("-"));
    writtenAt[userId] = ++generation;
    co_return;
  }
  QCoro::Task<void> lookUpNow(QStringList userIds) override {
    calls << QStringLiteral("lookup:") + userIds.join(QLatin1Char(','));
    if (onLookUp) co_await onLookUp(userIds);
    co_return;
  }
  QCoro::Task<void> expireStaleLookups() override {
    calls << QStringLiteral("expire");
    co_return;
  }
  // A write from elsewhere (the socket) that the next stamped list must not overwrite.
  void writtenNow(const QString& id) { writtenAt[id] = ++generation; }

  QStringList calls;
  std::exception_ptr failMany;  // upsertManyStamped throws it
  qint64 generation = 0;
  QHash<QString, qint64> writtenAt;
  // Filled by upsertManyStamped alone; upsertNames and setOwnNames show in `calls` and
  // `writtenAt`.
  QHash<QString, std::pair<std::optional<QString>, std::optional<QString>>> names;
  std::function<QCoro::Task<void>(QStringList)> onLookUp;
  // Known as deleted; what the service would say; or a way to ask it.
  QSet<QString> deleted;
  QSet<QString> serviceDeleted;
  std::function<QCoro::Task<bool>(QString)> askService;
};

}  // namespace ravok::test
