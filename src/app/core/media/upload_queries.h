#pragma once
// Queries of the attachment_uploads table, which only the attachment upload manager writes.
// Synchronous functions of the database worker's connection (see storage/app_database.h).

#include <QString>
#include <optional>
#include <vector>

#include "core/storage/sql.h"
#include "core/storage/tables.h"

namespace ravok::media {

using storage::AttachmentUpload;
using storage::AttachmentUploadsCompanion;
using storage::Connection;

void insertUpload(Connection& db, const AttachmentUploadsCompanion& row);
std::optional<AttachmentUpload> uploadRow(Connection& db, const QString& blobId);
// The row of a message's attachment (the oldest, should there be more).
std::optional<AttachmentUpload> uploadOfMessage(Connection& db, const QString& messageId);
// Every row, oldest staged first.
std::vector<AttachmentUpload> allUploads(Connection& db);
void updateUpload(Connection& db, const QString& blobId, const AttachmentUploadsCompanion& changes);
void deleteUpload(Connection& db, const QString& blobId);
// The sum of cipher_size over all rows.
qint64 stagedCipherBytes(Connection& db);

}  // namespace ravok::media
