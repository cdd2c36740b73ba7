/*
 * Converts notices to and from the JSON text stored as message content, and rewrites them when
 * accounts they name are deleted. One word table serves both directions. A reserved arg lists the
 * slots whose labels were removed, so that mark travels with the notice through encode and decode.
 */
#include "core/sync/system_notice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>

#include "core/base/json_write.h"
#include "core/storage/message_queries.h"

namespace ravok::sync {
namespace {

// Stored rows hold these words: after changing one, decode rejects rows written with the old word.
constexpr std::pair<NoticeKind, const char*> kWords[] = {
    {NoticeKind::deviceAdded, "device_added"},
    {NoticeKind::addedYou, "added_you"},
    {NoticeKind::youJoined, "you_joined"},
    {NoticeKind::left, "left"},
    {NoticeKind::removedBy, "removed_by"},
    {NoticeKind::addedBy, "added_by"},
    {NoticeKind::joined, "joined"},
};

const QString kDeletedKey = QStringLiteral("deleted");

}  // namespace

QString noticeKindWord(NoticeKind kind) {
  for (const auto& [k, word] : kWords) {
    if (k == kind) return QString::fromLatin1(word);
  }
  // A kind missing from the table encodes as an empty word, which decode matches to nothing.
  return {};
}

std::optional<SystemNotice> SystemNotice::decode(const QString& content) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(content.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  const QJsonValue kind = o.value(QLatin1String("kind"));
  const QJsonValue args = o.value(QLatin1String("args"));
  if (!kind.isString() || !args.isObject()) return std::nullopt;
  for (const auto& [k, word] : kWords) {
    if (kind.toString() != QLatin1String(word)) continue;
    SystemNotice notice{k, {}};
    const QJsonObject a = args.toObject();
    for (auto it = a.begin(); it != a.end(); ++it) {
      // An arg that is not text is dropped and the rest of the notice kept.
      if (it.value().isString()) notice.args.insert(it.key(), it.value().toString());
    }
    return notice;
  }
  return std::nullopt;
}

QString SystemNotice::encode() const {
  QJsonObject a;
  for (auto it = args.begin(); it != args.end(); ++it) a.insert(it.key(), it.value());
  return json::orderedObject({{QStringLiteral("kind"), json::compactText(noticeKindWord(kind))},
                              {QStringLiteral("args"), json::compactText(a)}});
}

QSet<QString> SystemNotice::deletedSlots() const {
  QSet<QString> out;
  // Skipping empty parts makes a missing mark an empty set, not a set holding one empty name.
  for (const QString& slot : args.value(kDeletedKey).split(QLatin1Char(','), Qt::SkipEmptyParts)) out.insert(slot);
  return out;
}

SystemNotice SystemNotice::withDeleted(const QSet<QString>& names) const {
  QSet<QString> held;
  for (const QString& slot : names) {
    // Only slots still present count, and the mark list itself can't be removed as a slot.
    if (slot != kDeletedKey && args.contains(slot)) held.insert(slot);
  }
  // Repeating a call with the same names ends here, since their slots are already gone.
  if (held.isEmpty()) return *this;
  SystemNotice out{kind, args};
  for (const QString& slot : held) out.args.remove(slot);
  // Slots marked before keep their mark: a second deleted account adds to the list.
  QStringList marked = (held | deletedSlots()).values();
  // A set has no fixed order; sorting makes equal marks encode to equal text, so marking b and
  // then a gives "a,b".
  std::sort(marked.begin(), marked.end());
  out.args.insert(kDeletedKey, marked.join(QLatin1Char(',')));
  return out;
}

storage::MessagesCompanion noticeRow(const QString& id, const QString& conversationId, const SystemNotice& notice,
                                     qint64 msgType, const QDateTime& writtenAt) {
  // The row starts out as delivered, and its time is converted to UTC whatever zone the caller
  // used.
  return storage::MessagesCompanion::insert(id, conversationId, QString(), notice.encode(), msgType,
                                            storage::kStatusDelivered, writtenAt.toUTC());
}

}  // namespace ravok::sync
