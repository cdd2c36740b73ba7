#pragma once
// Queries of the media_files table, which only the media store writes, and the one read of the
// messages table that the store needs (who first named a stored file). Synchronous functions of
// the database worker's connection (see storage/app_database.h).

#include <QHash>
#include <QSet>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "core/storage/sql.h"
#include "core/storage/tables.h"

namespace ravok::media {

using storage::Connection;
using storage::MediaFile;

// Inserts the row, or updates the row with the same storage key, conversation id and message id.
void upsertMediaFile(Connection& db, const storage::MediaFilesCompanion& row);

// Deletes the one row of this key, conversation id and message id.
void deleteMediaFileRow(Connection& db, const QString& storageKey, const QString& conversationId,
                        const QString& messageId);

// Deletes the rows of this key and conversation id; with a message id, only that message's row.
void forgetMediaFile(Connection& db, const QString& storageKey, const QString& conversationId,
                     const std::optional<QString>& messageId);

// Whether any row of this key and conversation id remains.
bool mediaFileReferenced(Connection& db, const QString& storageKey, const QString& conversationId);

// The rows whose channel id is one of `channelIds`.
std::vector<MediaFile> mediaFilesOfChannels(Connection& db, const QSet<QString>& channelIds);

// Moves a channel's rows from the client message id to the service's message id; a row that the
// move would duplicate replaces the older one.
void moveChannelMediaFiles(Connection& db, const QString& channelId, const QString& clientMessageId,
                           const QString& messageId);

// Every row, largest first; of the channel rows, only the first of each key and conversation.
std::vector<MediaFile> mediaFilesForStoragePage(Connection& db);

// The rows that no message owns yet (message id "").
std::vector<MediaFile> unownedMediaFiles(Connection& db);

// For every "dm/" storage key (of a file or its thumbnail) that a message's attachment names, the
// conversation id and id of the earliest such message that is not deleted.
QHash<QString, std::pair<QString, QString>> earliestNamers(Connection& db);

// Gives an unowned row its message: the row is deleted and written again with the new ids, in one
// transaction.
void ownMediaFile(Connection& db, const MediaFile& row, const QString& conversationId, const QString& messageId);

}  // namespace ravok::media
