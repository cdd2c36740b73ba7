#pragma once
// A face directory for the message-sync tests: records what sync hands it, in order.

#include <QSet>
#include <QStringList>
#include <functional>

#include "core/sync/sync_ports.h"

namespace ravok::test {

class RecordingFaceDirectory final : public sync::FaceDirectory {
 public:
  QCoro::Task<void> markDeleted(QString userId) override {
    calls << QStringLiteral("deleted:") + userId;
    co_return;
  }
  QCoro::Task<void> upsertStamped(network::FaceKind, QString id, std::optional<QString> stamp,
                                  std::optional<QString> username, std::optional<QString>) override {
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
  QCoro::Task<bool> askDeleted(QString userId) override {
    calls << QStringLiteral("asked:") + userId;
    bool gone = serviceDeleted.contains(userId);
    if (!gone && askService) gone = co_await askService(userId);
    if (gone) deleted.insert(userId);
    co_return gone;
  }

  QStringList calls;
  // Known as deleted; what the service would say; or a way to ask it.
  QSet<QString> deleted;
  QSet<QString> serviceDeleted;
  std::function<QCoro::Task<bool>(QString)> askService;
};

}  // namespace ravok::test
