/*
 * Turns typed table records into SQL values, text, JSON and hashes, and reads them back from
 * result rows. The column lists in the header drive it: small per-column macros are expanded by
 * one large macro, once per table, into the record's and the companion's methods. A write starts
 * from a companion, whose collect passes each present slot through its codec's toSql; a read
 * starts at fromRow, which calls the codecs' read with the column positions of the row. The time
 * codecs share range checks and a per-thread cache of zone offsets, so loadLocalZoneOnce belongs
 * before the first time is read. Bad times and unknown names throw InvalidDataError on either
 * path.
 */
#include "core/storage/tables.h"

#include <QJsonArray>
#include <QStringList>
#include <array>
#include <ctime>
#include <limits>

namespace ravok::storage {

namespace {

// The range of times that the millisecond converter accepts.
constexpr qint64 kMaxEpochMs = 8'640'000'000'000'000;

// Both time codecs write through this check, so an invalid QDateTime, which is what a record's
// time field holds until it is set, throws instead of being stored as some number.
qint64 checkedMs(const QDateTime& v) {
  if (!v.isValid()) throw InvalidDataError(QStringLiteral("a time column was given an invalid time"));
  const qint64 ms = v.toMSecsSinceEpoch();
  // Both limits are inclusive, and storedMs applies the same ones, so a time accepted here can be
  // read back.
  if (ms > kMaxEpochMs || ms < -kMaxEpochMs) {
    throw InvalidDataError(QStringLiteral("time %1 ms lies outside the storable range").arg(ms));
  }
  return ms;
}

// Division rounding toward minus infinity, where C++ rounds toward zero. For -1500 and 1000 the
// quotient is -1 with remainder -500 and the signs differ, so the result is -2; an exact -2000
// stays -2. Times before 1970 depend on this. The divisor must not be zero.
qint64 floorDiv(qint64 a, qint64 b) {
  const qint64 q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

template <typename T>
size_t hashOne(const T& v, size_t seed) {
  // The enum is hashed through its integer value; the other column types go to Qt's own qHash
  // overloads.
  if constexpr (std::is_same_v<T, MessageDeletedBy>) {
    return ::qHash(static_cast<int>(v), seed);
  } else {
    return ::qHash(v, seed);
  }
}
template <typename T>
size_t hashOne(const std::optional<T>& v, size_t seed) {
  // Null is hashed under a changed seed, so that a null column and a present 0 do not hash alike
  // by construction.
  return v ? hashOne(*v, seed) : ::qHash(0, seed ^ 0x5bd1e995);
}
// The result depends on the order of the calls, so the same value in two different fields
// contributes differently. The order is that of the column list.
size_t combine(size_t seed, size_t h) { return seed ^ (h + 0x9e3779b9 + (seed << 6) + (seed >> 2)); }

// The slot is dereferenced only when present. A present null in a nullable column therefore shows
// as Value(null), distinct from Value.absent().
template <typename T>
QString slotText(const Value<T>& slot, QString (*text)(const T&)) {
  return slot.present() ? QStringLiteral("Value(%1)").arg(text(*slot)) : QStringLiteral("Value.absent()");
}

// Gives every codec a function that takes its value by const reference, the pointer type slotText
// expects. Some codecs' own text functions take their argument by value, so their address would
// not fit.
template <typename Codec>
QString textOf(const typename Codec::Type& v) {
  return Codec::text(v);
}

// A record's nullable columns that hold null are left out; everything else is written.
template <typename T>
Value<T> presentUnlessNull(const T& v) {
  // Only std::optional among the column types has has_value, so for the other types the test is
  // dropped at compile time and the slot is always present.
  if constexpr (requires { v.has_value(); }) {
    // Absent is not the same as present and null: an update from such a companion keeps the stored
    // value of the column and does not clear it.
    if (!v) return Value<T>();
  }
  return Value<T>(v);
}

}  // namespace

void loadLocalZoneOnce() {
  // A TZ that is set but empty counts as set and is left alone.
  if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", ":/etc/localtime");
}

namespace {

// Six hours, so a UTC day splits into four stretches starting at 00:00, 06:00, 12:00 and 18:00
// UTC.
constexpr qint64 kStretchMs = 6 * 3600 * 1000;

// The zone's offset from UTC in seconds at `seconds` since the epoch, as libc (and so Qt) has it.
int offsetAt(qint64 seconds) {
  const time_t at = time_t(seconds);
  tm local{};
  // A time that libc cannot convert counts as offset 0, that is, as UTC.
  if (!localtime_r(&at, &local)) return 0;
  return int(local.tm_gmtoff);
}

// One cache entry: the stretch it describes and the offset found for it. The offset may be used
// only while steady is true.
struct Stretch {
  // No time in milliseconds divides down to this number, so an unused entry never matches a
  // lookup.
  qint64 index = std::numeric_limits<qint64>::min();
  int offset = 0;
  bool steady = false;  // the same offset at both ends
};

}  // namespace

QDateTime localTimeAt(qint64 ms) {
  // A few stretches, found by their number: a thread's times are mostly near one another.
  thread_local std::array<Stretch, 16> stretches;
  // Rounding down keeps stretches equally long on both sides of the epoch: -1 ms falls in stretch
  // -1, which covers -21600000 to -1. Plain division would put it in stretch 0.
  const qint64 index = floorDiv(ms, kStretchMs);
  // The low four bits choose the entry, also for negative numbers (-1 gives 15). Sixteen
  // neighbouring stretches, four days, fit side by side; stretches 3 and 19 share entry 3 and
  // replace each other.
  Stretch& stretch = stretches[std::size_t(index & 15)];
  // On a miss the whole entry is rewritten, at the cost of two libc lookups. The array is per
  // thread, so no lock is needed.
  if (stretch.index != index) {
    const qint64 first = floorDiv(index * kStretchMs, 1000);
    // The last second inside the stretch, not the first of the next one: stretch 1 runs from
    // second 21600 to 43199. A change of offset falling exactly on the boundary thus leaves both
    // neighbours steady.
    const qint64 last = floorDiv(index * kStretchMs + kStretchMs - 1, 1000);
    stretch.index = index;
    stretch.offset = offsetAt(first);
    stretch.steady = stretch.offset == offsetAt(last);
  }
  // Unsteady stretches are cached too, which saves repeating the two lookups, but each time in
  // them still goes through Qt's full conversion.
  if (!stretch.steady) return QDateTime::fromMSecsSinceEpoch(ms);
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, stretch.offset);
}

// These words are what the database holds, and deletedByNamed must accept exactly the same ones.
// Changing one here alone makes rows written afterwards throw when read.
QString messageDeletedByName(MessageDeletedBy value) {
  return value == MessageDeletedBy::author ? QStringLiteral("author") : QStringLiteral("moderator");
}

QJsonValue BlobCol::json(const QByteArray& v) {
  QJsonArray out;
  // The cast through unsigned char keeps bytes in 0 to 255; where char is signed, byte 0xFF would
  // otherwise come out as -1.
  for (char c : v) out.append(static_cast<int>(static_cast<unsigned char>(c)));
  return out;
}

// Lists the bytes in decimal, so the two bytes 0x01 0xFF give [1, 255] and an empty blob gives [].
QString BlobCol::text(const QByteArray& v) {
  QStringList bytes;
  for (char c : v) bytes << QString::number(static_cast<unsigned char>(c));
  return QLatin1Char('[') + bytes.join(QStringLiteral(", ")) + QLatin1Char(']');
}

SqlValue MillisCol::toSql(const QDateTime& v) { return checkedMs(v); }

namespace {

// Checks the number before any conversion, so a stored value outside the writable range throws and
// never reaches localTimeAt.
QDateTime storedMs(qint64 ms) {
  if (ms > kMaxEpochMs || ms < -kMaxEpochMs) {
    throw InvalidDataError(QStringLiteral("stored time %1 ms lies outside the readable range").arg(ms));
  }
  return localTimeAt(ms);
}

QDateTime storedSeconds(qint64 seconds) {
  // The comparison is made in seconds, before the multiplication below, so that a huge stored
  // number cannot overflow it. The limit is a multiple of 1000, so rounding an accepted time down
  // to its second stays within it.
  if (seconds > kMaxEpochMs / 1000 || seconds < -kMaxEpochMs / 1000) {
    throw InvalidDataError(QStringLiteral("stored time %1 s lies outside the readable range").arg(seconds));
  }
  return localTimeAt(seconds * 1000);
}

// The inverse of messageDeletedByName. The match is exact and case-sensitive; other text, the
// empty string included, throws instead of falling back to one of the members.
MessageDeletedBy deletedByNamed(const QString& name) {
  if (name == QLatin1String("author")) return MessageDeletedBy::author;
  if (name == QLatin1String("moderator")) return MessageDeletedBy::moderator;
  throw InvalidDataError(QStringLiteral("\"%1\" is no MessageDeletedBy").arg(name));
}

}  // namespace

QDateTime MillisCol::read(const Row& r, int i) { return storedMs(r.value<qint64>(i)); }

std::optional<QDateTime> MillisCol::readOptional(const Row& r, int i) {
  const std::optional<qint64> ms = r.value<std::optional<qint64>>(i);
  // Null is settled before the range check and conversion, so a missing time stays missing and
  // does not turn into the epoch.
  if (!ms) return std::nullopt;
  return storedMs(*ms);
}

// The text shows the clock time of the value's own offset without naming that offset, so two
// different moments around a clock change can print alike.
QString MillisCol::text(const QDateTime& v) { return v.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); }

// Rounds down on both sides of the epoch: 1999 ms is stored as 1 and -1 ms as -1. A time with a
// millisecond part therefore reads back earlier than it was and no longer equals the original.
SqlValue SecondsCol::toSql(const QDateTime& v) { return floorDiv(checkedMs(v), 1000); }

QDateTime SecondsCol::read(const Row& r, int i) { return storedSeconds(r.value<qint64>(i)); }

std::optional<QDateTime> SecondsCol::readOptional(const Row& r, int i) {
  const std::optional<qint64> seconds = r.value<std::optional<qint64>>(i);
  if (!seconds) return std::nullopt;
  return storedSeconds(*seconds);
}

MessageDeletedBy DeletedByCol::read(const Row& r, int i) { return deletedByNamed(r.value<QString>(i)); }

// Null means no name is stored and gives an empty optional; a name that is stored must be one of
// the known two, or the read throws.
std::optional<MessageDeletedBy> DeletedByCol::readOptional(const Row& r, int i) {
  const std::optional<QString> name = r.value<std::optional<QString>>(i);
  if (!name) return std::nullopt;
  return deletedByNamed(*name);
}

// --- the per-table members, from the column lists ---

#define RAVOK_NAME(field, column, Codec, required, definition) column,
#define RAVOK_DEFINITION(field, column, Codec, required, definition) definition,
// Gathers the columns an insert must supply. In the lists these are NOT NULL columns without an
// SQL default. The one such column marked as not required is created_at of messages, which
// applyInsertDefaults fills.
#define RAVOK_REQUIRED(field, column, Codec, required, definition) \
  if (required) names.push_back(column);
// Takes one column position per field and moves on, so the positions must come in list order. They
// are looked up from table(), whose names are expanded from the same list.
#define RAVOK_READ(field, column, Codec, required, definition) record.field = Codec::read(row, *at++);
// The label is the field's name, not the column's: msgType, not msg_type. The JSON keys below
// follow the same rule.
#define RAVOK_TEXT(field, column, Codec, required, definition) \
  parts << QStringLiteral(#field ": ") + Codec::text(field);
// Null columns are written as JSON null, not left out. Times appear in milliseconds for both time
// codecs, even where the column stores seconds.
#define RAVOK_JSON(field, column, Codec, required, definition) out.insert(QStringLiteral(#field), Codec::json(field));
// Every field goes in, the same set that the defaulted equality compares. The running seed both
// seeds the field's hash and is mixed with its result.
#define RAVOK_HASH(field, column, Codec, required, definition) seed = combine(seed, hashOne(r.field, seed));
// The counter advances for absent slots too, so it always gives the column's place in the list: a
// FriendsCompanion with only avatarHash present yields slot 2. Codec errors, such as an invalid
// time, surface here and not when the slot is set.
#define RAVOK_COLLECT(field, column, Codec, required, definition)                      \
  if (field.present()) out.push_back(ColumnValue{slot, column, Codec::toSql(*field)}); \
  ++slot;
#define RAVOK_SLOT_TEXT(field, column, Codec, required, definition) \
  parts << QStringLiteral(#field ": ") + slotText(field, &textOf<Codec>);
#define RAVOK_FROM_RECORD(field, column, Codec, required, definition) c.field = presentUnlessNull(record.field);

// Defines all members of one record and its companion. table() builds its TableInfo on the first
// call and returns the same object afterwards, so its address can be kept. fromRow asks the row
// for the column positions once and then reads straight through. collect puts rowid last, numbered
// one past the final column; fromRecord leaves rowid absent, since a record has no such field. The
// arguments after the table name are column names passed on as a list of their own.
#define RAVOK_DEFINE_TABLE(Record, Companion, COLUMNS, tableIndex, tableName, ...)                          \
  const TableInfo& Record::table() {                                                                        \
    static const TableInfo info = [] {                                                                      \
      std::vector<const char*> names;                                                                       \
      COLUMNS(RAVOK_REQUIRED)                                                                               \
      return TableInfo{                                                                                     \
          tableIndex, tableName, {COLUMNS(RAVOK_NAME)}, {COLUMNS(RAVOK_DEFINITION)}, {__VA_ARGS__}, names}; \
    }();                                                                                                    \
    return info;                                                                                            \
  }                                                                                                         \
  Record Record::fromRow(const Row& row, const QString& alias) {                                            \
    const int* at = row.columnsOf(table(), alias);                                                          \
    Record record;                                                                                          \
    COLUMNS(RAVOK_READ)                                                                                     \
    return record;                                                                                          \
  }                                                                                                         \
  QString Record::toString() const {                                                                        \
    QStringList parts;                                                                                      \
    COLUMNS(RAVOK_TEXT)                                                                                     \
    return QStringLiteral(#Record "(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');               \
  }                                                                                                         \
  QJsonObject Record::toJson() const {                                                                      \
    QJsonObject out;                                                                                        \
    COLUMNS(RAVOK_JSON)                                                                                     \
    return out;                                                                                             \
  }                                                                                                         \
  size_t qHash(const Record& r, size_t seed) {                                                              \
    COLUMNS(RAVOK_HASH)                                                                                     \
    return seed;                                                                                            \
  }                                                                                                         \
  void Companion::collect(ColumnValues& out) const {                                                        \
    int slot = 0;                                                                                           \
    COLUMNS(RAVOK_COLLECT)                                                                                  \
    if (rowid.present()) out.push_back(ColumnValue{slot, "rowid", *rowid});                                 \
  }                                                                                                         \
  QString Companion::toString() const {                                                                     \
    QStringList parts;                                                                                      \
    COLUMNS(RAVOK_SLOT_TEXT)                                                                                \
    parts << QStringLiteral("rowid: ") + slotText(rowid, &textOf<IntCol>);                                  \
    return QStringLiteral(#Companion "(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');            \
  }                                                                                                         \
  Companion Companion::fromRecord(const Record& record) {                                                   \
    Companion c;                                                                                            \
    COLUMNS(RAVOK_FROM_RECORD)                                                                              \
    return c;                                                                                               \
  }

// The number given to each table equals its position in generatedTables, so a table added or moved
// here must be changed there as well.
RAVOK_DEFINE_TABLE(Message, MessagesCompanion, RAVOK_MESSAGES_COLUMNS, 0, "messages", "id")
RAVOK_DEFINE_TABLE(MessageReaction, MessageReactionsCompanion, RAVOK_MESSAGE_REACTIONS_COLUMNS, 1, "message_reactions",
                   "message_id", "reactor_id", "emoji")
RAVOK_DEFINE_TABLE(Memory, MemoriesCompanion, RAVOK_MEMORIES_COLUMNS, 2, "memories", "id")
RAVOK_DEFINE_TABLE(OutboxData, OutboxCompanion, RAVOK_OUTBOX_COLUMNS, 3, "outbox", "id")
RAVOK_DEFINE_TABLE(Conversation, ConversationsCompanion, RAVOK_CONVERSATIONS_COLUMNS, 4, "conversations", "id")
RAVOK_DEFINE_TABLE(MediaFile, MediaFilesCompanion, RAVOK_MEDIA_FILES_COLUMNS, 5, "media_files", "storage_key",
                   "conversation_id", "message_id")
RAVOK_DEFINE_TABLE(AttachmentUpload, AttachmentUploadsCompanion, RAVOK_ATTACHMENT_UPLOADS_COLUMNS, 6,
                   "attachment_uploads", "blob_id")
RAVOK_DEFINE_TABLE(Friend, FriendsCompanion, RAVOK_FRIENDS_COLUMNS, 7, "friends", "user_id")
RAVOK_DEFINE_TABLE(FriendRequest, FriendRequestsCompanion, RAVOK_FRIEND_REQUESTS_COLUMNS, 8, "friend_requests",
                   "user_id")
RAVOK_DEFINE_TABLE(UserAudioPref, UserAudioPrefsCompanion, RAVOK_USER_AUDIO_PREFS_COLUMNS, 9, "user_audio_prefs",
                   "user_id")

const std::vector<const TableInfo*>& generatedTables() {
  // Built on the first call, which also builds each table's description. The pointers refer to
  // function-local statics and stay valid until the process shuts down. The order matters, as
  // creation and erasure follow it.
  static const std::vector<const TableInfo*> tables{
      &Message::table(),       &MessageReaction::table(), &Memory::table(),           &OutboxData::table(),
      &Conversation::table(),  &MediaFile::table(),       &AttachmentUpload::table(), &Friend::table(),
      &FriendRequest::table(), &UserAudioPref::table()};
  return tables;
}

// --- insert forms and copies ---

MessagesCompanion MessagesCompanion::insert(QString id, QString conversationId, QString senderId, QString content,
                                            qint64 msgType, qint64 status, Value<QDateTime> createdAt,
                                            Value<bool> unreadable, Value<std::optional<QByteArray>> attachment,
                                            Value<bool> forwarded) {
  // Slots not assigned here stay absent: isMemory, the reply and quote slots, editedAt, deletedBy
  // and rowid. The reply and quote slots can be added with copyWith on the result.
  MessagesCompanion c;
  // Assigning a plain value makes the slot present whatever the value is, so an empty string is
  // written as an empty string and does not trigger a default.
  c.id = std::move(id);
  c.conversationId = std::move(conversationId);
  c.senderId = std::move(senderId);
  c.content = std::move(content);
  c.msgType = msgType;
  c.status = status;
  // Here a whole slot is passed on, so an absent argument stays absent. applyInsertDefaults can
  // later fill in the time.
  c.createdAt = std::move(createdAt);
  c.unreadable = unreadable;
  c.attachment = std::move(attachment);
  c.forwarded = forwarded;
  return c;
}

MessagesCompanion MessagesCompanion::copyWith(Value<std::optional<QString>> replyTo_,
                                              Value<std::optional<QString>> quoteAuthorId_,
                                              Value<std::optional<QString>> quoteText_,
                                              Value<std::optional<qint64>> quoteKind_,
                                              Value<std::optional<QString>> quoteFileName_,
                                              Value<bool> quoteDeleted_) const {
  // Works on a copy; this companion is unchanged. All six slots are overwritten, so an absent
  // argument removes a value set earlier and does not keep it.
  MessagesCompanion c = *this;
  c.replyTo = std::move(replyTo_);
  c.quoteAuthorId = std::move(quoteAuthorId_);
  c.quoteText = std::move(quoteText_);
  c.quoteKind = std::move(quoteKind_);
  c.quoteFileName = std::move(quoteFileName_);
  c.quoteDeleted = std::move(quoteDeleted_);
  return c;
}

template <>
void applyInsertDefaults<MessagesCompanion>(MessagesCompanion& companion, qint64 nowMs) {
  // Fills only an absent slot, so a time chosen by the caller survives. The created_at column of
  // messages is NOT NULL with no SQL default, so without this an insert lacking the time would be
  // refused by the database.
  if (!companion.createdAt.present()) companion.createdAt = QDateTime::fromMSecsSinceEpoch(nowMs);
}

MessageReactionsCompanion MessageReactionsCompanion::insert(QString messageId, QString reactorId, QString emoji,
                                                            QDateTime serverTs, bool reacted) {
  // Sets every column the list marks as required; waitingSince stays absent and so becomes null on
  // insert.
  MessageReactionsCompanion c;
  c.messageId = std::move(messageId);
  c.reactorId = std::move(reactorId);
  c.emoji = std::move(emoji);
  c.serverTs = std::move(serverTs);
  c.reacted = reacted;
  return c;
}

OutboxCompanion OutboxCompanion::insert(QString id, QString conversationId, QByteArray ciphertext,
                                        QString recipientIds) {
  // retryCount and queuedAt stay absent, so SQL supplies them: 0 and the database's current time
  // in whole seconds.
  OutboxCompanion c;
  c.id = std::move(id);
  c.conversationId = std::move(conversationId);
  c.ciphertext = std::move(ciphertext);
  c.recipientIds = std::move(recipientIds);
  return c;
}

ConversationsCompanion ConversationsCompanion::insert(
    QString id, QString participantId, Value<std::optional<QString>> participantName,
    Value<std::optional<QDateTime>> lastMessageAt, Value<QString> convType, Value<std::optional<QString>> memberIdsJson,
    Value<std::optional<QString>> groupName, Value<qint64> memberCount, Value<std::optional<QString>> groupAdminId) {
  ConversationsCompanion c;
  c.id = std::move(id);
  c.participantId = std::move(participantId);
  c.participantName = std::move(participantName);
  c.lastMessageAt = std::move(lastMessageAt);
  // A present 0 is written even if the companion is used to update a row, resetting its count; an
  // absent slot would leave the stored count alone.
  c.unreadCount = qint64(0);
  c.convType = std::move(convType);
  c.memberIdsJson = std::move(memberIdsJson);
  c.groupName = std::move(groupName);
  // When absent, the column takes its SQL default of 0, just as convType falls back to 'direct'.
  c.memberCount = memberCount;
  c.groupAdminId = std::move(groupAdminId);
  return c;
}

MediaFile MediaFile::copyWith(QString newConversationId, QString newMessageId) const {
  // Copies the full record, storageKey included, so the result describes the same stored file
  // under another conversation and message. Both are replaced unconditionally, even by empty
  // strings.
  MediaFile copy = *this;
  copy.conversationId = std::move(newConversationId);
  copy.messageId = std::move(newMessageId);
  return copy;
}

MediaFilesCompanion MediaFilesCompanion::insert(QString storageKey, QString filename, qint64 sizeBytes,
                                                Value<QString> conversationId, Value<QString> messageId,
                                                Value<QDateTime> savedAt, Value<std::optional<QString>> channelId,
                                                Value<std::optional<QDateTime>> expiresAt) {
  // Left absent, conversationId and messageId become empty strings on insert and not null, savedAt
  // becomes the current second, and channelId and expiresAt become null.
  MediaFilesCompanion c;
  c.storageKey = std::move(storageKey);
  c.filename = std::move(filename);
  c.sizeBytes = sizeBytes;
  c.conversationId = std::move(conversationId);
  c.messageId = std::move(messageId);
  c.savedAt = std::move(savedAt);
  c.channelId = std::move(channelId);
  c.expiresAt = std::move(expiresAt);
  return c;
}

AttachmentUploadsCompanion AttachmentUploadsCompanion::insert(QString blobId, QString messageId, QString conversationId,
                                                              QByteArray blobKey, QByteArray described,
                                                              qint64 cipherSize, QDateTime deadlineAt,
                                                              Value<QString> surface,
                                                              Value<std::optional<QString>> serverId,
                                                              Value<QDateTime> stagedAt) {
  // The slots for the upload's later progress stay absent. On insert attachmentId, storageKey,
  // uploadId, committedExpiresAt and mintExpiresAt become null, partSize becomes 0 and partsJson
  // '[]'. An absent surface becomes 'dm'.
  AttachmentUploadsCompanion c;
  c.blobId = std::move(blobId);
  c.messageId = std::move(messageId);
  c.conversationId = std::move(conversationId);
  c.blobKey = std::move(blobKey);
  c.described = std::move(described);
  c.cipherSize = cipherSize;
  // The slot keeps the full time; milliseconds are dropped, and an invalid time rejected, only
  // when collect converts it for the column.
  c.deadlineAt = std::move(deadlineAt);
  c.surface = std::move(surface);
  c.serverId = std::move(serverId);
  c.stagedAt = std::move(stagedAt);
  return c;
}

FriendRequestsCompanion FriendRequestsCompanion::insert(QString userId, QString direction,
                                                        Value<std::optional<QString>> username,
                                                        Value<std::optional<QString>> avatarHash,
                                                        Value<QDateTime> createdAt) {
  // For username and avatarHash absent and null differ on an update: absent keeps the stored text,
  // present and null clears it. On insert both end as null, and an absent createdAt becomes the
  // current second.
  FriendRequestsCompanion c;
  c.userId = std::move(userId);
  c.direction = std::move(direction);
  c.username = std::move(username);
  c.avatarHash = std::move(avatarHash);
  c.createdAt = std::move(createdAt);
  return c;
}

}  // namespace ravok::storage
