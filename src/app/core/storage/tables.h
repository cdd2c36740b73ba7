#pragma once
// The ten typed tables: for each a row record (every column as a field, equal when every field
// is equal) and a companion (one slot per column plus the rowid, each absent or present; a
// present slot of a nullable column may hold null). On insert an absent column takes its default;
// on update it keeps its stored value.
//
// Times: the columns marked MillisCol hold milliseconds since the epoch; those marked SecondsCol
// hold whole seconds (a time is written rounded down to its second). Both read back as local
// times: at the zone's offset from UTC for that moment (localTimeAt), without a zone lookup per row.
//
// Each table's columns are listed once, below, with their SQL definition; the records, the
// companions, the CREATE statements and the column additions of the upgrades all come from it.

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

#include "core/storage/sql.h"

namespace ravok::storage {

// A companion slot: absent, or present with a value (for a nullable column, possibly null:
// `slot = std::nullopt` makes it present and null; `Value<T>()` is absent).
template <typename T>
class Value {
 public:
  Value() = default;
  template <typename U>
  requires std::constructible_from<T, U&&> &&(!std::same_as<std::remove_cvref_t<U>, Value>)Value(U&& value)
      : value_(T(std::forward<U>(value))) {}
  static Value absent() { return Value(); }

  bool present() const { return value_.has_value(); }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return &*value_; }
  bool operator==(const Value&) const = default;

 private:
  std::optional<T> value_;
};

// Who deleted a message; stored as the member's name.
enum class MessageDeletedBy { author, moderator };
QString messageDeletedByName(MessageDeletedBy value);

// --- column codecs ---

struct TextCol {
  using Type = QString;
  static SqlValue toSql(const QString& v) { return v; }
  static QString read(const Row& r, int i) { return r.value<QString>(i); }
  static std::optional<QString> readOptional(const Row& r, int i) { return r.value<std::optional<QString>>(i); }
  static QJsonValue json(const QString& v) { return v; }
  static QString text(const QString& v) { return v; }
};

struct IntCol {
  using Type = qint64;
  static SqlValue toSql(qint64 v) { return v; }
  static qint64 read(const Row& r, int i) { return r.value<qint64>(i); }
  static std::optional<qint64> readOptional(const Row& r, int i) { return r.value<std::optional<qint64>>(i); }
  static QJsonValue json(qint64 v) { return v; }
  static QString text(qint64 v) { return QString::number(v); }
};

struct BoolCol {
  using Type = bool;
  static SqlValue toSql(bool v) { return qint64(v ? 1 : 0); }
  static bool read(const Row& r, int i) { return r.value<bool>(i); }
  static std::optional<bool> readOptional(const Row& r, int i) { return r.value<std::optional<bool>>(i); }
  static QJsonValue json(bool v) { return v; }
  static QString text(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
};

struct RealCol {
  using Type = double;
  static SqlValue toSql(double v) { return v; }
  static double read(const Row& r, int i) { return r.value<double>(i); }
  static std::optional<double> readOptional(const Row& r, int i) { return r.value<std::optional<double>>(i); }
  static QJsonValue json(double v) { return v; }
  static QString text(double v) { return QString::number(v); }
};

struct BlobCol {
  using Type = QByteArray;
  static SqlValue toSql(const QByteArray& v) { return v; }
  static QByteArray read(const Row& r, int i) { return r.value<QByteArray>(i); }
  static std::optional<QByteArray> readOptional(const Row& r, int i) { return r.value<std::optional<QByteArray>>(i); }
  static QJsonValue json(const QByteArray& v);  // the list of byte values
  static QString text(const QByteArray& v);
};

// A point in time as milliseconds since the epoch.
struct MillisCol {
  using Type = QDateTime;
  static SqlValue toSql(const QDateTime& v);
  static QDateTime read(const Row& r, int i);
  static std::optional<QDateTime> readOptional(const Row& r, int i);
  static QJsonValue json(const QDateTime& v) { return v.toMSecsSinceEpoch(); }
  static QString text(const QDateTime& v);
};

// A point in time as whole seconds since the epoch (milliseconds rounded down).
struct SecondsCol {
  using Type = QDateTime;
  static SqlValue toSql(const QDateTime& v);
  static QDateTime read(const Row& r, int i);
  static std::optional<QDateTime> readOptional(const Row& r, int i);
  static QJsonValue json(const QDateTime& v) { return v.toMSecsSinceEpoch(); }
  static QString text(const QDateTime& v) { return MillisCol::text(v); }
};

struct DeletedByCol {
  using Type = MessageDeletedBy;
  static SqlValue toSql(MessageDeletedBy v) { return messageDeletedByName(v); }
  static MessageDeletedBy read(const Row& r, int i);
  static std::optional<MessageDeletedBy> readOptional(const Row& r, int i);
  static QJsonValue json(MessageDeletedBy v) { return messageDeletedByName(v); }
  static QString text(MessageDeletedBy v) { return messageDeletedByName(v); }
};

template <typename C>
struct Nullable {
  using Type = std::optional<typename C::Type>;
  static SqlValue toSql(const Type& v) { return v ? C::toSql(*v) : SqlValue(nullptr); }
  static Type read(const Row& r, int i) { return C::readOptional(r, i); }
  static QJsonValue json(const Type& v) { return v ? C::json(*v) : QJsonValue(QJsonValue::Null); }
  static QString text(const Type& v) { return v ? C::text(*v) : QStringLiteral("null"); }
};

// --- column lists: X(field, column, codec, required on insert, SQL definition) ---

#define RAVOK_MESSAGES_COLUMNS(X)                                                                                    \
  X(id, "id", TextCol, true, "TEXT NOT NULL")                                                                        \
  X(conversationId, "conversation_id", TextCol, true, "TEXT NOT NULL")                                               \
  X(senderId, "sender_id", TextCol, true, "TEXT NOT NULL")                                                           \
  X(content, "content", TextCol, true, "TEXT NOT NULL")                                                              \
  X(msgType, "msg_type", IntCol, true, "INTEGER NOT NULL")                                                           \
  X(isMemory, "is_memory", BoolCol, false, "INTEGER NOT NULL DEFAULT 0 CHECK (\"is_memory\" IN (0, 1))")             \
  X(unreadable, "unreadable", BoolCol, false, "INTEGER NOT NULL DEFAULT 0 CHECK (\"unreadable\" IN (0, 1))")         \
  X(attachment, "attachment", Nullable<BlobCol>, false, "BLOB NULL")                                                 \
  X(forwarded, "forwarded", BoolCol, false, "INTEGER NOT NULL DEFAULT 0 CHECK (\"forwarded\" IN (0, 1))")            \
  X(replyTo, "reply_to", Nullable<TextCol>, false, "TEXT NULL")                                                      \
  X(quoteAuthorId, "quote_author_id", Nullable<TextCol>, false, "TEXT NULL")                                         \
  X(quoteText, "quote_text", Nullable<TextCol>, false, "TEXT NULL")                                                  \
  X(quoteKind, "quote_kind", Nullable<IntCol>, false, "INTEGER NULL")                                                \
  X(quoteFileName, "quote_file_name", Nullable<TextCol>, false, "TEXT NULL")                                         \
  X(quoteDeleted, "quote_deleted", BoolCol, false, "INTEGER NOT NULL DEFAULT 0 CHECK (\"quote_deleted\" IN (0, 1))") \
  X(editedAt, "edited_at", Nullable<MillisCol>, false, "INTEGER NULL")                                               \
  X(deletedBy, "deleted_by", Nullable<DeletedByCol>, false, "TEXT NULL")                                             \
  X(createdAt, "created_at", MillisCol, false, "INTEGER NOT NULL")                                                   \
  X(status, "status", IntCol, true, "INTEGER NOT NULL")

#define RAVOK_MESSAGE_REACTIONS_COLUMNS(X)                                               \
  X(messageId, "message_id", TextCol, true, "TEXT NOT NULL")                             \
  X(reactorId, "reactor_id", TextCol, true, "TEXT NOT NULL")                             \
  X(emoji, "emoji", TextCol, true, "TEXT NOT NULL")                                      \
  X(serverTs, "server_ts", MillisCol, true, "INTEGER NOT NULL")                          \
  X(reacted, "reacted", BoolCol, true, "INTEGER NOT NULL CHECK (\"reacted\" IN (0, 1))") \
  X(waitingSince, "waiting_since", Nullable<MillisCol>, false, "INTEGER NULL")

#define RAVOK_SECONDS_NOW "(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))"

#define RAVOK_MEMORIES_COLUMNS(X)                                                              \
  X(id, "id", TextCol, true, "TEXT NOT NULL")                                                  \
  X(conversationId, "conversation_id", TextCol, true, "TEXT NOT NULL")                         \
  X(messageId, "message_id", Nullable<TextCol>, false, "TEXT NULL")                            \
  X(contentEncrypted, "content_encrypted", BlobCol, true, "BLOB NOT NULL")                     \
  X(tags, "tags", Nullable<TextCol>, false, "TEXT NULL")                                       \
  X(createdAt, "created_at", SecondsCol, false, "INTEGER NOT NULL DEFAULT " RAVOK_SECONDS_NOW) \
  X(syncedToCloud, "synced_to_cloud", BoolCol, false,                                          \
    "INTEGER NOT NULL DEFAULT 0 CHECK (\"synced_to_cloud\" IN (0, 1))")

#define RAVOK_OUTBOX_COLUMNS(X)                                             \
  X(id, "id", TextCol, true, "TEXT NOT NULL")                               \
  X(conversationId, "conversation_id", TextCol, true, "TEXT NOT NULL")      \
  X(ciphertext, "ciphertext", BlobCol, true, "BLOB NOT NULL")               \
  X(recipientIds, "recipient_ids", TextCol, true, "TEXT NOT NULL")          \
  X(retryCount, "retry_count", IntCol, false, "INTEGER NOT NULL DEFAULT 0") \
  X(queuedAt, "queued_at", SecondsCol, false, "INTEGER NOT NULL DEFAULT " RAVOK_SECONDS_NOW)

#define RAVOK_CONVERSATIONS_COLUMNS(X)                                             \
  X(id, "id", TextCol, true, "TEXT NOT NULL")                                      \
  X(participantId, "participant_id", TextCol, true, "TEXT NOT NULL")               \
  X(participantName, "participant_name", Nullable<TextCol>, false, "TEXT NULL")    \
  X(lastMessageAt, "last_message_at", Nullable<SecondsCol>, false, "INTEGER NULL") \
  X(unreadCount, "unread_count", IntCol, false, "INTEGER NOT NULL DEFAULT 0")      \
  X(convType, "conv_type", TextCol, false, "TEXT NOT NULL DEFAULT 'direct'")       \
  X(memberIdsJson, "member_ids_json", Nullable<TextCol>, false, "TEXT NULL")       \
  X(groupName, "group_name", Nullable<TextCol>, false, "TEXT NULL")                \
  X(memberCount, "member_count", IntCol, false, "INTEGER NOT NULL DEFAULT 0")      \
  X(groupAdminId, "group_admin_id", Nullable<TextCol>, false, "TEXT NULL")         \
  X(readAt, "read_at", Nullable<MillisCol>, false, "INTEGER NULL")

#define RAVOK_MEDIA_FILES_COLUMNS(X)                                                       \
  X(storageKey, "storage_key", TextCol, true, "TEXT NOT NULL")                             \
  X(conversationId, "conversation_id", TextCol, false, "TEXT NOT NULL DEFAULT ''")         \
  X(messageId, "message_id", TextCol, false, "TEXT NOT NULL DEFAULT ''")                   \
  X(filename, "filename", TextCol, true, "TEXT NOT NULL")                                  \
  X(sizeBytes, "size_bytes", IntCol, true, "INTEGER NOT NULL")                             \
  X(savedAt, "saved_at", SecondsCol, false, "INTEGER NOT NULL DEFAULT " RAVOK_SECONDS_NOW) \
  X(channelId, "channel_id", Nullable<TextCol>, false, "TEXT NULL")                        \
  X(expiresAt, "expires_at", Nullable<SecondsCol>, false, "INTEGER NULL")

#define RAVOK_ATTACHMENT_UPLOADS_COLUMNS(X)                                                  \
  X(blobId, "blob_id", TextCol, true, "TEXT NOT NULL")                                       \
  X(messageId, "message_id", TextCol, true, "TEXT NOT NULL")                                 \
  X(conversationId, "conversation_id", TextCol, true, "TEXT NOT NULL")                       \
  X(surface, "surface", TextCol, false, "TEXT NOT NULL DEFAULT 'dm'")                        \
  X(serverId, "server_id", Nullable<TextCol>, false, "TEXT NULL")                            \
  X(attachmentId, "attachment_id", Nullable<TextCol>, false, "TEXT NULL")                    \
  X(storageKey, "storage_key", Nullable<TextCol>, false, "TEXT NULL")                        \
  X(blobKey, "blob_key", BlobCol, true, "BLOB NOT NULL")                                     \
  X(described, "described", BlobCol, true, "BLOB NOT NULL")                                  \
  X(cipherSize, "cipher_size", IntCol, true, "INTEGER NOT NULL")                             \
  X(uploadId, "upload_id", Nullable<TextCol>, false, "TEXT NULL")                            \
  X(partSize, "part_size", IntCol, false, "INTEGER NOT NULL DEFAULT 0")                      \
  X(partsJson, "parts_json", TextCol, false, "TEXT NOT NULL DEFAULT '[]'")                   \
  X(committedExpiresAt, "committed_expires_at", Nullable<SecondsCol>, false, "INTEGER NULL") \
  X(mintExpiresAt, "mint_expires_at", Nullable<SecondsCol>, false, "INTEGER NULL")           \
  X(stagedAt, "staged_at", SecondsCol, false, "INTEGER NOT NULL DEFAULT " RAVOK_SECONDS_NOW) \
  X(deadlineAt, "deadline_at", SecondsCol, true, "INTEGER NOT NULL")

#define RAVOK_FRIENDS_COLUMNS(X)                                 \
  X(userId, "user_id", TextCol, true, "TEXT NOT NULL")           \
  X(username, "username", Nullable<TextCol>, false, "TEXT NULL") \
  X(avatarHash, "avatar_hash", Nullable<TextCol>, false, "TEXT NULL")

#define RAVOK_FRIEND_REQUESTS_COLUMNS(X)                              \
  X(userId, "user_id", TextCol, true, "TEXT NOT NULL")                \
  X(username, "username", Nullable<TextCol>, false, "TEXT NULL")      \
  X(avatarHash, "avatar_hash", Nullable<TextCol>, false, "TEXT NULL") \
  X(direction, "direction", TextCol, true, "TEXT NOT NULL")           \
  X(createdAt, "created_at", SecondsCol, false, "INTEGER NOT NULL DEFAULT " RAVOK_SECONDS_NOW)

#define RAVOK_USER_AUDIO_PREFS_COLUMNS(X)                          \
  X(userId, "user_id", TextCol, true, "TEXT NOT NULL")             \
  X(volume, "volume", RealCol, false, "REAL NOT NULL DEFAULT 1.0") \
  X(muted, "muted", BoolCol, false, "INTEGER NOT NULL DEFAULT 0 CHECK (\"muted\" IN (0, 1))")

// --- records and companions ---

#define RAVOK_RECORD_FIELD(field, column, Codec, required, definition) Codec::Type field{};
#define RAVOK_COMPANION_SLOT(field, column, Codec, required, definition) Value<Codec::Type> field;

// Members every record has.
#define RAVOK_RECORD_BODY(Record, COLUMNS)                                     \
  COLUMNS(RAVOK_RECORD_FIELD)                                                  \
  static const TableInfo& table();                                             \
  /* Maps a result row by column name; `alias` prefixes each name ("m.id"). */ \
  static Record fromRow(const Row& row, const QString& alias = {});            \
  QString toString() const;                                                    \
  QJsonObject toJson() const;                                                  \
  bool operator==(const Record&) const = default;

// Members every companion has.
#define RAVOK_COMPANION_BODY(Companion, Record, COLUMNS)      \
  COLUMNS(RAVOK_COMPANION_SLOT)                               \
  Value<qint64> rowid;                                        \
  static const TableInfo& table() { return Record::table(); } \
  /* The present slots as columns to write. */                \
  void collect(ColumnValues& out) const;                      \
  QString toString() const;                                   \
  /* Every column of the record, its null values absent. */   \
  static Companion fromRecord(const Record& record);          \
  bool operator==(const Companion&) const = default;

struct Message {
  RAVOK_RECORD_BODY(Message, RAVOK_MESSAGES_COLUMNS)
};

struct MessagesCompanion {
  RAVOK_COMPANION_BODY(MessagesCompanion, Message, RAVOK_MESSAGES_COLUMNS)

  static MessagesCompanion insert(QString id, QString conversationId, QString senderId, QString content, qint64 msgType,
                                  qint64 status, Value<QDateTime> createdAt = {}, Value<bool> unreadable = {},
                                  Value<std::optional<QByteArray>> attachment = {}, Value<bool> forwarded = {});
  // This companion with the reply and quote slots replaced.
  MessagesCompanion copyWith(Value<std::optional<QString>> replyTo, Value<std::optional<QString>> quoteAuthorId,
                             Value<std::optional<QString>> quoteText, Value<std::optional<qint64>> quoteKind,
                             Value<std::optional<QString>> quoteFileName, Value<bool> quoteDeleted) const;
};

// A message inserted without its time gets the writer's current time in milliseconds.
template <>
void applyInsertDefaults<MessagesCompanion>(MessagesCompanion& companion, qint64 nowMs);

struct MessageReaction {
  RAVOK_RECORD_BODY(MessageReaction, RAVOK_MESSAGE_REACTIONS_COLUMNS)
};
struct MessageReactionsCompanion {
  RAVOK_COMPANION_BODY(MessageReactionsCompanion, MessageReaction, RAVOK_MESSAGE_REACTIONS_COLUMNS)
  static MessageReactionsCompanion insert(QString messageId, QString reactorId, QString emoji, QDateTime serverTs,
                                          bool reacted);
};

struct Memory {
  RAVOK_RECORD_BODY(Memory, RAVOK_MEMORIES_COLUMNS)
};
struct MemoriesCompanion {
  RAVOK_COMPANION_BODY(MemoriesCompanion, Memory, RAVOK_MEMORIES_COLUMNS)
};

struct OutboxData {
  RAVOK_RECORD_BODY(OutboxData, RAVOK_OUTBOX_COLUMNS)
};
struct OutboxCompanion {
  RAVOK_COMPANION_BODY(OutboxCompanion, OutboxData, RAVOK_OUTBOX_COLUMNS)
  static OutboxCompanion insert(QString id, QString conversationId, QByteArray ciphertext, QString recipientIds);
};

struct Conversation {
  RAVOK_RECORD_BODY(Conversation, RAVOK_CONVERSATIONS_COLUMNS)
};
struct ConversationsCompanion {
  RAVOK_COMPANION_BODY(ConversationsCompanion, Conversation, RAVOK_CONVERSATIONS_COLUMNS)
  // Sets unreadCount to 0; readAt stays absent.
  static ConversationsCompanion insert(QString id, QString participantId,
                                       Value<std::optional<QString>> participantName = {},
                                       Value<std::optional<QDateTime>> lastMessageAt = {}, Value<QString> convType = {},
                                       Value<std::optional<QString>> memberIdsJson = {},
                                       Value<std::optional<QString>> groupName = {}, Value<qint64> memberCount = {},
                                       Value<std::optional<QString>> groupAdminId = {});
};

struct MediaFile {
  RAVOK_RECORD_BODY(MediaFile, RAVOK_MEDIA_FILES_COLUMNS)
  MediaFile copyWith(QString newConversationId, QString newMessageId) const;
};
struct MediaFilesCompanion {
  RAVOK_COMPANION_BODY(MediaFilesCompanion, MediaFile, RAVOK_MEDIA_FILES_COLUMNS)
  static MediaFilesCompanion insert(QString storageKey, QString filename, qint64 sizeBytes,
                                    Value<QString> conversationId = {}, Value<QString> messageId = {},
                                    Value<QDateTime> savedAt = {}, Value<std::optional<QString>> channelId = {},
                                    Value<std::optional<QDateTime>> expiresAt = {});
};

struct AttachmentUpload {
  RAVOK_RECORD_BODY(AttachmentUpload, RAVOK_ATTACHMENT_UPLOADS_COLUMNS)
};
struct AttachmentUploadsCompanion {
  RAVOK_COMPANION_BODY(AttachmentUploadsCompanion, AttachmentUpload, RAVOK_ATTACHMENT_UPLOADS_COLUMNS)
  static AttachmentUploadsCompanion insert(QString blobId, QString messageId, QString conversationId,
                                           QByteArray blobKey, QByteArray described, qint64 cipherSize,
                                           QDateTime deadlineAt, Value<QString> surface = {},
                                           Value<std::optional<QString>> serverId = {}, Value<QDateTime> stagedAt = {});
};

struct Friend {
  RAVOK_RECORD_BODY(Friend, RAVOK_FRIENDS_COLUMNS)
};
struct FriendsCompanion {
  RAVOK_COMPANION_BODY(FriendsCompanion, Friend, RAVOK_FRIENDS_COLUMNS)
};

struct FriendRequest {
  RAVOK_RECORD_BODY(FriendRequest, RAVOK_FRIEND_REQUESTS_COLUMNS)
};
struct FriendRequestsCompanion {
  RAVOK_COMPANION_BODY(FriendRequestsCompanion, FriendRequest, RAVOK_FRIEND_REQUESTS_COLUMNS)
  static FriendRequestsCompanion insert(QString userId, QString direction, Value<std::optional<QString>> username = {},
                                        Value<std::optional<QString>> avatarHash = {}, Value<QDateTime> createdAt = {});
};

struct UserAudioPref {
  RAVOK_RECORD_BODY(UserAudioPref, RAVOK_USER_AUDIO_PREFS_COLUMNS)
};
struct UserAudioPrefsCompanion {
  RAVOK_COMPANION_BODY(UserAudioPrefsCompanion, UserAudioPref, RAVOK_USER_AUDIO_PREFS_COLUMNS)
};

size_t qHash(const Message& r, size_t seed = 0);
size_t qHash(const MessageReaction& r, size_t seed = 0);
size_t qHash(const Memory& r, size_t seed = 0);
size_t qHash(const OutboxData& r, size_t seed = 0);
size_t qHash(const Conversation& r, size_t seed = 0);
size_t qHash(const MediaFile& r, size_t seed = 0);
size_t qHash(const AttachmentUpload& r, size_t seed = 0);
size_t qHash(const Friend& r, size_t seed = 0);
size_t qHash(const FriendRequest& r, size_t seed = 0);
size_t qHash(const UserAudioPref& r, size_t seed = 0);

// Times read back as local times. While TZ is unset glibc checks the zone file (a stat of
// /etc/localtime) on every local conversion, once per time column read. This names the system's
// zone file in TZ (":/etc/localtime", the form glibc and Qt read as "the system's zone"), so that the
// zone is loaded once for the process; a zone changed while the app runs shows after a restart.
// Does nothing when TZ is set. Main thread, before other threads read the environment.
void loadLocalZoneOnce();

// The local time of `ms` milliseconds since the epoch, as QDateTime::fromMSecsSinceEpoch(ms) gives
// it (the same date, time and offset from UTC), without a zone lookup per call: each thread keeps
// the zone's offset for the six-hour stretches it has met whose offset is the same at both ends, and
// converts inside them with that offset (the result's timeSpec() is then Qt::OffsetFromUTC). A stretch
// with a change of offset inside converts as QDateTime does.
QDateTime localTimeAt(qint64 ms);

// The generated tables in their declaration order (the order of creation and of erasure).
const std::vector<const TableInfo*>& generatedTables();

}  // namespace ravok::storage
