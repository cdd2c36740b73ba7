#pragma once
// What message sync needs of subsystems above it or not built here: the consumer owns these
// interfaces and the composition adapts the provider. Main thread; failures reach the caller.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/network/attachment_api.h"
#include "core/network/conversation_api.h"

namespace ravok::sync {

// What a service list says of one face: its avatar stamp (none: no picture) and a person's names.
struct StampedFace {
  QString id;
  std::optional<QString> stamp;
  std::optional<QString> displayName;
  std::optional<QString> username;
  bool operator==(const StampedFace&) const = default;
};

// The names, avatar stamps and deleted marks of everybody the device knows.
class FaceDirectory {
 public:
  virtual ~FaceDirectory() = default;
  // Raised for every write of a face; a caller that lists faces reads it before its request.
  virtual qint64 writeGeneration() const = 0;
  // Many faces in one go, in order; with `unlessWrittenSince`, faces written after that
  // generation are left alone (what the socket said meanwhile is newer).
  virtual QCoro::Task<void> upsertManyStamped(network::FaceKind kind, std::vector<StampedFace> faces,
                                              std::optional<qint64> unlessWrittenSince) = 0;
  // The signed-in user's names: a blank display name clears the known one.
  virtual QCoro::Task<void> setOwnNames(QString userId, std::optional<QString> displayName,
                                        std::optional<QString> username) = 0;
  // Stores the names a frame carried for a user (none: the name is left as known).
  virtual QCoro::Task<void> upsertNames(QString userId, std::optional<QString> displayName,
                                        std::optional<QString> username) = 0;
  // Looks up now every user that has no names (and is not deleted).
  virtual QCoro::Task<void> lookUpNow(QStringList userIds) = 0;
  // Forgets looked-up facts older than their lifetime.
  virtual QCoro::Task<void> expireStaleLookups() = 0;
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

// The avatar pictures kept on disk.
class AvatarPictures {
 public:
  virtual ~AvatarPictures() = default;
  // Forgets the pictures of every other id of the kind.
  virtual QCoro::Task<void> prune(network::FaceKind kind, QSet<QString> keep) = 0;
};

}  // namespace ravok::sync
