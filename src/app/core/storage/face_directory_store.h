#pragma once
// The stored half of the face directory and the avatar cache: per face (a kind word and an id)
// the announced avatar stamp, where that knowledge came from, a person's names and whether the
// account was deleted; and which stamp the picture file on disk belongs to.
//
// Ids are trimmed; a blank id makes a write do nothing and a read answer null. Names are
// trimmed, a blank one stored as NULL. Once a person is marked deleted, the row keeps its stamp
// and names at NULL through every later upsert except setFaceDirectoryOwnNames.

#include <QHash>
#include <QSet>
#include <QString>
#include <optional>

#include "core/storage/app_database.h"

namespace ravok::storage {

struct FaceRow {
  bool deleted = false;
  std::optional<QString> displayName;
  std::optional<qint64> lookedUpAt;
  QString source;
  std::optional<QString> stamp;
  std::optional<QString> username;
  bool operator==(const FaceRow&) const = default;
};

struct FaceNames {
  bool deleted = false;
  std::optional<QString> displayName;
  std::optional<QString> username;
  bool operator==(const FaceNames&) const = default;
};

// A "stamped" row from a service record (no lookup time) or a "lookup" row with its time.
void upsertFaceDirectoryRow(Connection& db, const QString& kind, const QString& id,
                            const std::optional<QString>& displayName, const QString& source,
                            const std::optional<QString>& stamp, const std::optional<QString>& username,
                            std::optional<qint64> lookedUpAt = std::nullopt);
// Merges names without touching the stamp; nothing when both are blank.
void upsertFaceDirectoryNames(Connection& db, const QString& kind, const QString& id,
                              const std::optional<QString>& displayName, const std::optional<QString>& username);
// The signed-in user's names: a blank display name clears the stored one.
void setFaceDirectoryOwnNames(Connection& db, const QString& userId, const std::optional<QString>& displayName,
                              const std::optional<QString>& username);
// Marks the person deleted and clears their name on direct conversations, together.
void markFaceDirectoryDeleted(Connection& db, const QString& userId);
std::optional<FaceRow> faceDirectoryRow(Connection& db, const QString& kind, const QString& id);
// Names of many faces under their trimmed ids; ids without a row are absent.
QHash<QString, FaceNames> faceDirectoryNames(Connection& db, const QString& kind, const QStringList& ids);
QSet<QString> faceDirectoryIds(Connection& db, const QString& kind);
// Drops lookup rows looked up before the cut-off.
void deleteFaceDirectoryLookupsBefore(Connection& db, qint64 cutOffMs);

void setAvatarCacheHash(Connection& db, const QString& kind, const QString& id, const QString& stamp);
std::optional<QString> avatarCacheHash(Connection& db, const QString& kind, const QString& id);
void deleteAvatarCacheRow(Connection& db, const QString& kind, const QString& id);
QSet<QString> avatarCacheIds(Connection& db, const QString& kind);

}  // namespace ravok::storage
