#pragma once
// A face directory for the message-sync tests: records what sync hands it, in order.

#include <QStringList>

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

  QStringList calls;
};

}  // namespace ravok::test
