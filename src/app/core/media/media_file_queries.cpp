/*
 * Keeps the rows that tie a stored file to a conversation and a message, and reads the message
 * attachments to learn who named a file first. A row is identified by storage key, conversation id
 * and message id together, so one file can have several rows, and changing an id means moving or
 * rewriting the row. Rows with a channel id belong to files that a channel's messages share, which
 * is why several queries treat them apart from direct ones.
 */
#include "core/media/media_file_queries.h"

#include "chat/v1/envelope.pb.h"

namespace ravok::media {

using storage::InsertMode;
using storage::Row;

void upsertMediaFile(Connection& db, const storage::MediaFilesCompanion& row) { db.insert(row, InsertMode::Upsert); }

void deleteMediaFileRow(Connection& db, const QString& storageKey, const QString& conversationId,
                        const QString& messageId) {
  db.deleteWhere<MediaFile>("storage_key = ? AND conversation_id = ? AND message_id = ?", storageKey, conversationId,
                            messageId);
}

void forgetMediaFile(Connection& db, const QString& storageKey, const QString& conversationId,
                     const std::optional<QString>& messageId) {
  // Without a message id the rows of every message in the conversation go, which suits a channel,
  // where they all stand for one file on disk.
  if (messageId) {
    deleteMediaFileRow(db, storageKey, conversationId, *messageId);
  } else {
    db.deleteWhere<MediaFile>("storage_key = ? AND conversation_id = ?", storageKey, conversationId);
  }
}

bool mediaFileReferenced(Connection& db, const QString& storageKey, const QString& conversationId) {
  return db
      .selectFirst(
          "SELECT 1 FROM media_files WHERE storage_key = ? AND conversation_id = ? LIMIT 1",
          [](const Row&) { return true; }, storageKey, conversationId)
      .value_or(false);
}

std::vector<MediaFile> mediaFilesOfChannels(Connection& db, const QSet<QString>& channelIds) {
  std::vector<MediaFile> out;
  // One query runs for each id, and an empty set gives an empty list without touching the
  // database.
  for (const QString& channelId : channelIds) {
    auto rows = db.selectRows<MediaFile>("WHERE channel_id = ?", channelId);
    out.insert(out.end(), rows.begin(), rows.end());
  }
  return out;
}

void moveChannelMediaFiles(Connection& db, const QString& channelId, const QString& clientMessageId,
                           const QString& messageId) {
  // A row that already has the new message id would clash with the moved one; OR REPLACE drops it
  // instead of failing the statement. The channel_id condition leaves rows of direct messages
  // alone.
  db.execute(
      "UPDATE OR REPLACE media_files SET message_id = ? WHERE conversation_id = ? AND message_id = ? AND channel_id IS "
      "NOT NULL",
      messageId, channelId, clientMessageId);
  // The statement is raw SQL, so the table's change is announced by hand, and only when a row was
  // really changed.
  if (db.changes() > 0) db.notify(QString::fromLatin1(MediaFile::table().name), storage::UpdateKind::Update);
}

std::vector<MediaFile> mediaFilesForStoragePage(Connection& db) {
  std::vector<MediaFile> out;
  QSet<QPair<QString, QString>> listed;
  for (MediaFile& row : db.selectRows<MediaFile>("ORDER BY size_bytes DESC")) {
    // Three messages of a channel showing the same 5 MB file have three rows but one file, so it
    // is listed once and not counted as 15 MB. Direct rows pass unfiltered, since each message has
    // its own copy.
    if (row.channelId) {
      const QPair<QString, QString> pair(row.storageKey, row.conversationId);
      if (listed.contains(pair)) continue;
      listed.insert(pair);
    }
    out.push_back(std::move(row));
  }
  return out;
}

std::vector<MediaFile> unownedMediaFiles(Connection& db) { return db.selectRows<MediaFile>("WHERE message_id = ''"); }

QHash<QString, std::pair<QString, QString>> earliestNamers(Connection& db) {
  QHash<QString, std::pair<QString, QString>> namers;
  const auto name = [&namers](const std::string& key, const QString& conversationId, const QString& messageId) {
    const QString storageKey = QString::fromStdString(key);
    if (storageKey.startsWith(QLatin1String("dm/")) && !namers.contains(storageKey)) {
      namers.insert(storageKey, {conversationId, messageId});
    }
  };
  // The oldest message comes first and name() keeps the first entry for a key, so a later message
  // with the same file changes nothing. The id decides between equal times.
  db.forEach(
      "SELECT id, conversation_id, attachment FROM messages WHERE attachment IS NOT NULL AND deleted_by IS NULL "
      "ORDER BY created_at ASC, id ASC",
      [&name](const Row& row) {
        const QByteArray bytes = row.value<QByteArray>(2);
        chat::v1::Attachment attachment;
        // An attachment that does not parse skips this message only; the scan goes on.
        if (!attachment.ParseFromArray(bytes.constData(), int(bytes.size()))) return;
        const QString messageId = row.value<QString>(0);
        const QString conversationId = row.value<QString>(1);
        name(attachment.storagekey(), conversationId, messageId);
        name(attachment.thumbstoragekey(), conversationId, messageId);
      });
  return namers;
}

void ownMediaFile(Connection& db, const MediaFile& row, const QString& conversationId, const QString& messageId) {
  db.transaction([&](Connection& c) {
    // The ids are part of the row's key, so an upsert alone would leave the unowned row beside the
    // new one.
    deleteMediaFileRow(c, row.storageKey, row.conversationId, row.messageId);
    c.insert(storage::MediaFilesCompanion::fromRecord(row.copyWith(conversationId, messageId)), InsertMode::Upsert);
  });
}

}  // namespace ravok::media
