/*
 * Each function runs one statement on the connection it is given, with ids bound as parameters and
 * nothing cached.
 */
#include "core/media/upload_queries.h"

namespace ravok::media {

using storage::Row;

void insertUpload(Connection& db, const AttachmentUploadsCompanion& row) { db.insert(row); }

std::optional<AttachmentUpload> uploadRow(Connection& db, const QString& blobId) {
  auto rows = db.selectRows<AttachmentUpload>("WHERE blob_id = ?", blobId);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

std::optional<AttachmentUpload> uploadOfMessage(Connection& db, const QString& messageId) {
  // The rowid settles ties between rows with an equal staged_at, so the same row is chosen on
  // every call.
  auto rows = db.selectRows<AttachmentUpload>("WHERE message_id = ? ORDER BY staged_at, rowid LIMIT 1", messageId);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

std::vector<AttachmentUpload> allUploads(Connection& db) {
  return db.selectRows<AttachmentUpload>("ORDER BY staged_at, rowid");
}

void updateUpload(Connection& db, const QString& blobId, const AttachmentUploadsCompanion& changes) {
  db.update(changes, "blob_id = ?", blobId);
}

void deleteUpload(Connection& db, const QString& blobId) { db.deleteWhere<AttachmentUpload>("blob_id = ?", blobId); }

qint64 stagedCipherBytes(Connection& db) {
  // SUM over an empty table is NULL, which COALESCE turns into 0; value_or covers a query that
  // yields no row at all.
  return db
      .selectFirst("SELECT COALESCE(SUM(cipher_size), 0) FROM attachment_uploads",
                   [](const Row& r) { return r.value<qint64>(0); })
      .value_or(0);
}

}  // namespace ravok::media
