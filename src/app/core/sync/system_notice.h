#pragma once
// A line of a conversation's or channel's message list that reports an event instead of carrying
// a message: somebody joined, left, was added or removed, added you, you joined, or a contact
// added a device. A notice is an ordinary messages row with a reserved message type and the JSON
// text {"kind", "args"} as its content, so it sorts, pages and syncs with the messages around it.
// The args hold display labels as they were when the notice was written, never user ids; a slot
// whose user's account is deleted is listed under "deleted" and has no label, and readers show
// their deleted-account label in its place.
//
// Pure values and functions; any thread. Content that is not a notice decodes to nothing.

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

#include "core/storage/tables.h"

namespace ravok::sync {

// msg_type of notice rows: device notices and secret-channel reader notices, read alike. Such a
// row is never edited, deleted or reacted to and never counts as unread.
inline constexpr qint64 kDeviceNoticeType = 100;
inline constexpr qint64 kSecretNoticeType = 101;
inline bool isNoticeType(qint64 msgType) { return msgType == kDeviceNoticeType || msgType == kSecretNoticeType; }

// In this order; each carries the word of its "kind".
enum class NoticeKind { deviceAdded, addedYou, youJoined, left, removedBy, addedBy, joined };
// "device_added", "added_you", "you_joined", "left", "removed_by", "added_by", "joined".
QString noticeKindWord(NoticeKind kind);

struct SystemNotice {
  NoticeKind kind = NoticeKind::deviceAdded;
  // "name": whom the event concerns; "by": who acted; "deleted": the slots of deleted accounts.
  QMap<QString, QString> args;

  // Absent unless the text is a JSON object whose "kind" is a known word and whose "args" is an
  // object; members of "args" that are not texts are dropped.
  static std::optional<SystemNotice> decode(const QString& content);
  // {"kind": word, "args": {...}}
  QString encode() const;
  // The slots listed under "deleted", empty parts dropped.
  QSet<QString> deletedSlots() const;
  // The given slots that the args hold lose their labels and are listed, sorted, under "deleted"
  // beside the slots listed before; the notice comes back unchanged when none of them is held.
  SystemNotice withDeleted(const QSet<QString>& names) const;
  bool operator==(const SystemNotice&) const = default;
};

// The row of a notice: no sender, delivered, written at `writtenAt` (UTC); every other column its
// default. A producer inserts it plainly, so an id it wrote before fails the insert.
storage::MessagesCompanion noticeRow(const QString& id, const QString& conversationId, const SystemNotice& notice,
                                     qint64 msgType, const QDateTime& writtenAt);

}  // namespace ravok::sync
