#include "app/service_media_sources.h"

namespace ravok::app {

QCoro::Task<void> MediaFaceDirectory::markDeleted(QString userId) { return faces_.markDeleted(std::move(userId)); }

QCoro::Task<void> MediaFaceDirectory::upsertStamped(network::FaceKind kind, QString id, std::optional<QString> stamp,
                                                    std::optional<QString> username,
                                                    std::optional<QString> displayName) {
  return faces_.upsertStamped(kind, std::move(id), std::move(stamp), std::move(displayName), std::move(username));
}

QCoro::Task<void> MediaFaceDirectory::upsertMembers(QList<network::ConversationMember> members) {
  return faces_.upsertMembers(std::move(members));
}

}  // namespace ravok::app
