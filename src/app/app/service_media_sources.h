#pragma once
// The media layer's face directory adapted to the port that message sync owns: sync stores what
// the service says of people (stamps, names, deleted accounts) through it. Main thread; failures
// pass through unchanged.

#include "core/media/face_directory.h"
#include "core/sync/sync_ports.h"

namespace ravok::app {

class MediaFaceDirectory final : public sync::FaceDirectory {
 public:
  explicit MediaFaceDirectory(media::FaceDirectory& faces) : faces_(faces) {}
  QCoro::Task<void> markDeleted(QString userId) override;
  QCoro::Task<void> upsertStamped(network::FaceKind kind, QString id, std::optional<QString> stamp,
                                  std::optional<QString> username, std::optional<QString> displayName) override;
  QCoro::Task<void> upsertMembers(QList<network::ConversationMember> members) override;

 private:
  media::FaceDirectory& faces_;
};

}  // namespace ravok::app
