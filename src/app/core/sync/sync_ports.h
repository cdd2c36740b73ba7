#pragma once
// What message sync needs of subsystems above it or not built here: the consumer owns these
// interfaces and the composition adapts the provider. Main thread; failures reach the caller.

#include <QList>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/network/attachment_api.h"
#include "core/network/conversation_api.h"

namespace ravok::sync {

// The names, avatar stamps and deleted marks of everybody the device knows.
class FaceDirectory {
 public:
  virtual ~FaceDirectory() = default;
  // Marks the user deleted, publishes it and evicts the cached picture.
  virtual QCoro::Task<void> markDeleted(QString userId) = 0;
  // Stores a face's stamp (none: no picture) and names, and publishes them.
  virtual QCoro::Task<void> upsertStamped(network::FaceKind kind, QString id, std::optional<QString> stamp,
                                          std::optional<QString> username, std::optional<QString> displayName) = 0;
  // Records the names and stamps of a conversation's members, skipping removed ones.
  virtual QCoro::Task<void> upsertMembers(QList<network::ConversationMember> members) = 0;
  // Whether the user is known as deleted (false for a blank id).
  virtual QCoro::Task<bool> isDeleted(QString userId) = 0;
  // Asks the service; when it says deleted, records that and answers true. False on any error.
  virtual QCoro::Task<bool> askDeleted(QString userId) = 0;
};

}  // namespace ravok::sync
