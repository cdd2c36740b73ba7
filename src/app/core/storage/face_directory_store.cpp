/*
 * Reads and writes two tables keyed by kind and id: face_directory for names, stamps and the
 * deleted mark, avatar_cache for the hash of a cached picture. Writes are single upserts whose
 * conflict branch decides, column by column, what survives from the stored row, so callers need no
 * read beforehand. The deleted column steers those branches: once markFaceDirectoryDeleted has set
 * it, the ordinary upserts no longer bring names or a stamp back. Bulk name reads go through one
 * fixed-size IN statement.
 */
#include "core/storage/face_directory_store.h"

#include <array>

#include "core/storage/tables.h"

namespace ravok::storage {
namespace {

// Ids bound per statement: far below SQLite's parameter limit, and one cached statement for all
// chunks (a short last chunk is padded with NULL, which no IN matches).
constexpr size_t kIdChunk = 100;

// The statement must take the kind as its one parameter and give the id as its first column.
QSet<QString> idsOfKind(Connection& db, const char* sql, const QString& kind) {
  QSet<QString> ids;
  db.forEach(
      sql, [&](const Row& r) { ids.insert(r.value<QString>(0)); }, kind);
  return ids;
}

// Builds a statement with 101 parameters: the kind first, then the ids of one chunk. The binding
// order in faceDirectoryNames has to match.
QString chunkSql() {
  QString marks;
  for (size_t i = 0; i < kIdChunk; ++i) marks += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
  return QStringLiteral("SELECT id, username, display_name, deleted FROM face_directory WHERE kind = ? AND id IN (%1)")
      .arg(marks);
}

}  // namespace

// In the conflict branch a bare column name means the stored row and excluded the new one. Stamp,
// source and lookup time are replaced even by NULL, while a blank name keeps the stored one: a row
// named Ana that gets a new stamp and no display name stays Ana. For a deleted row the source and
// lookup time stay as they were.
void upsertFaceDirectoryRow(Connection& db, const QString& kind, const QString& id,
                            const std::optional<QString>& displayName, const QString& source,
                            const std::optional<QString>& stamp, const std::optional<QString>& username,
                            std::optional<qint64> lookedUpAt) {
  const QString trimmed = id.trimmed();
  if (trimmed.isEmpty()) return;
  db.execute(
      "INSERT INTO face_directory (kind, id, stamp, source, looked_up_at, username, display_name) "
      "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT(kind, id) DO UPDATE SET "
      "stamp = CASE WHEN deleted <> 0 THEN NULL ELSE excluded.stamp END, "
      "source = CASE WHEN deleted <> 0 THEN source ELSE excluded.source END, "
      "looked_up_at = CASE WHEN deleted <> 0 THEN looked_up_at ELSE excluded.looked_up_at END, "
      "username = CASE WHEN deleted <> 0 THEN NULL ELSE COALESCE(excluded.username, username) END, "
      "display_name = CASE WHEN deleted <> 0 THEN NULL ELSE COALESCE(excluded.display_name, display_name) END",
      kind, trimmed, stamp, source, lookedUpAt, AppDatabase::blankToNull(username),
      AppDatabase::blankToNull(displayName));
}

// A new row gets source 'lookup' without a lookup time, which deleteFaceDirectoryLookupsBefore
// passes over, so names merged here do not expire by age. An existing row keeps its source and
// lookup time.
void upsertFaceDirectoryNames(Connection& db, const QString& kind, const QString& id,
                              const std::optional<QString>& displayName, const std::optional<QString>& username) {
  const QString trimmed = id.trimmed();
  const auto display = AppDatabase::blankToNull(displayName);
  const auto user = AppDatabase::blankToNull(username);
  if (trimmed.isEmpty() || (!display && !user)) return;
  db.execute(
      "INSERT INTO face_directory (kind, id, stamp, source, looked_up_at, username, display_name) "
      "VALUES (?, ?, NULL, 'lookup', NULL, ?, ?) ON CONFLICT(kind, id) DO UPDATE SET "
      "username = CASE WHEN deleted <> 0 THEN NULL ELSE COALESCE(excluded.username, username) END, "
      "display_name = CASE WHEN deleted <> 0 THEN NULL ELSE COALESCE(excluded.display_name, display_name) END",
      kind, trimmed, user, display);
}

// The two names differ on blank input: a blank username keeps the stored one, a blank display name
// overwrites it with NULL. There is no check of the deleted column, and the mark itself is left
// unchanged.
void setFaceDirectoryOwnNames(Connection& db, const QString& userId, const std::optional<QString>& displayName,
                              const std::optional<QString>& username) {
  const QString trimmed = userId.trimmed();
  if (trimmed.isEmpty()) return;
  db.execute(
      "INSERT INTO face_directory (kind, id, stamp, source, looked_up_at, username, display_name) "
      "VALUES ('user', ?, NULL, 'lookup', NULL, ?, ?) ON CONFLICT(kind, id) DO UPDATE SET "
      "username = COALESCE(excluded.username, username), display_name = excluded.display_name",
      trimmed, AppDatabase::blankToNull(username), AppDatabase::blankToNull(displayName));
}

// Inserts a marked row even for a person not stored so far, so that a later upsert meets the
// conflict branch and its deleted check. Source 'stamped' keeps the row out of the age-based
// removal of lookups.
void markFaceDirectoryDeleted(Connection& db, const QString& userId) {
  const QString trimmed = userId.trimmed();
  if (trimmed.isEmpty()) return;
  db.transaction([&](Connection& c) {
    c.execute(
        "INSERT INTO face_directory (kind, id, stamp, source, looked_up_at, username, display_name, deleted) "
        "VALUES ('user', ?, NULL, 'stamped', NULL, NULL, NULL, 1) ON CONFLICT(kind, id) DO UPDATE SET "
        "stamp = NULL, source = 'stamped', looked_up_at = NULL, username = NULL, display_name = NULL, deleted = 1",
        trimmed);
    ConversationsCompanion change;
    // An empty optional is assigned as the value, so the update writes NULL to the name;
    // conversations whose name is already NULL are not matched.
    change.participantName = std::optional<QString>();
    c.update(change, "participant_id = ? AND conv_type = 'direct' AND participant_name IS NOT NULL", trimmed);
  });
}

std::optional<FaceRow> faceDirectoryRow(Connection& db, const QString& kind, const QString& id) {
  const QString trimmed = id.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return db.selectFirst(
      "SELECT stamp, source, looked_up_at, username, display_name, deleted FROM face_directory "
      "WHERE kind = ? AND id = ?",
      [](const Row& r) {
        // The indexes follow the SELECT's column order and the positions follow FaceRow's field
        // order, which differ; a change to either needs this line changed too.
        return FaceRow{r.value<qint64>(5) != 0, r.value<std::optional<QString>>(4), r.value<std::optional<qint64>>(2),
                       r.value<QString>(1),     r.value<std::optional<QString>>(0), r.value<std::optional<QString>>(3)};
      },
      kind, trimmed);
}

QHash<QString, FaceNames> faceDirectoryNames(Connection& db, const QString& kind, const QStringList& ids) {
  QStringList wanted;
  QSet<QString> seen;
  // Blank and repeated ids are dropped after trimming, so they take no places in a chunk.
  for (const QString& id : ids) {
    const QString trimmed = id.trimmed();
    if (trimmed.isEmpty() || seen.contains(trimmed)) continue;
    seen.insert(trimmed);
    wanted << trimmed;
  }
  QHash<QString, FaceNames> out;
  if (wanted.isEmpty()) return out;
  static const QString sql = chunkSql();
  // For 250 wanted ids this runs three times, from 0, 100 and 200; the last round binds 50 ids and
  // 50 NULLs.
  for (qsizetype from = 0; from < wanted.size(); from += kIdChunk) {
    std::array<SqlValue, kIdChunk> chunk;
    chunk.fill(nullptr);
    for (size_t i = 0; i < kIdChunk && from + qsizetype(i) < wanted.size(); ++i) chunk[i] = wanted[from + i];
    // Spreads the array into separate arguments, because forEach takes its bound values one by
    // one.
    std::apply(
        [&](const auto&... values) {
          db.forEach(
              sql,
              [&](const Row& r) {
                out.insert(r.value<QString>(0), FaceNames{r.value<qint64>(3) != 0, r.value<std::optional<QString>>(2),
                                                          r.value<std::optional<QString>>(1)});
              },
              kind, values...);
        },
        chunk);
  }
  return out;
}

QSet<QString> faceDirectoryIds(Connection& db, const QString& kind) {
  return idsOfKind(db, "SELECT id FROM face_directory WHERE kind = ?", kind);
}

// The time check is strict, so a row looked up exactly at the cut-off stays, as do rows without a
// lookup time.
void deleteFaceDirectoryLookupsBefore(Connection& db, qint64 cutOffMs) {
  db.execute("DELETE FROM face_directory WHERE source = 'lookup' AND looked_up_at IS NOT NULL AND looked_up_at < ?",
             cutOffMs);
}

// One row per kind and id: a second call for the same face replaces the hash. The stamp is stored
// as given, neither trimmed nor turned into NULL when blank.
void setAvatarCacheHash(Connection& db, const QString& kind, const QString& id, const QString& stamp) {
  const QString trimmed = id.trimmed();
  if (trimmed.isEmpty()) return;
  db.execute(
      "INSERT INTO avatar_cache (kind, id, hash) VALUES (?, ?, ?) ON CONFLICT(kind, id) DO UPDATE SET hash = "
      "excluded.hash",
      kind, trimmed, stamp);
}

std::optional<QString> avatarCacheHash(Connection& db, const QString& kind, const QString& id) {
  const QString trimmed = id.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return db.selectFirst(
      "SELECT hash FROM avatar_cache WHERE kind = ? AND id = ?", [](const Row& r) { return r.value<QString>(0); }, kind,
      trimmed);
}

// Removes only the table row; the picture file and the face_directory row are not touched here.
void deleteAvatarCacheRow(Connection& db, const QString& kind, const QString& id) {
  const QString trimmed = id.trimmed();
  if (trimmed.isEmpty()) return;
  db.execute("DELETE FROM avatar_cache WHERE kind = ? AND id = ?", kind, trimmed);
}

QSet<QString> avatarCacheIds(Connection& db, const QString& kind) {
  return idsOfKind(db, "SELECT id FROM avatar_cache WHERE kind = ?", kind);
}

}  // namespace ravok::storage
