/*
 * Builds channel message records from JSON, with ChannelMessage::fromJson calling the readers of
 * the parts: sender, quote, attachment, deletion mark and reactions. The message itself is strict
 * and throws without a numeric id, a channel or a sender id. The parts are optional, and a
 * maybeFrom that does not find what it needs returns none, so the message survives without that
 * part. The list readers skip unusable entries and keep the others in order. Quotes can also be
 * changed after reading, through copies that leave the original as it was.
 */
#include "core/network/channel_message_records.h"

#include <QHash>
#include <QJsonArray>

#include "core/base/json_read.h"

namespace ravok::network {

using namespace json;

namespace {
// "message_id" is only consulted when "id" is absent or null. An "id" of the wrong type is
// returned as it is, so a text "7" beside a numeric "message_id" still makes the message
// unreadable.
QJsonValue messageId(const QJsonObject& o) {
  const QJsonValue id = o.value(QStringLiteral("id"));
  if (id.isUndefined() || id.isNull()) return o.value(QStringLiteral("message_id"));
  return id;
}
}  // namespace

// Any object gives a sender, even an empty one; none means that the value was no object.
std::optional<ChannelSender> ChannelSender::maybeFrom(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  return ChannelSender{looseText(o, QStringLiteral("username")), looseText(o, QStringLiteral("display_name")),
                       looseText(o, QStringLiteral("avatar")), flag(o, QStringLiteral("is_bot")),
                       flag(o, QStringLiteral("deleted"))};
}

std::optional<ChannelQuote> ChannelQuote::maybeFrom(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  const QJsonValue id = o.value(QStringLiteral("id"));
  const QJsonValue from = o.value(QStringLiteral("from_user"));
  // A quote needs both a numeric id and a text as its author, because answers compares that
  // author; without either the message simply has no quote.
  if (!id.isDouble() || !from.isString()) return std::nullopt;
  ChannelQuote q;
  q.id = toInteger(id);
  q.fromUser = from.toString();
  q.text = looseText(o, QStringLiteral("text")).value_or(QString());
  // A quote without a kind is treated as a quoted text.
  q.kind = looseText(o, QStringLiteral("kind")).value_or(QStringLiteral("text"));
  q.filename = looseText(o, QStringLiteral("filename")).value_or(QString());
  q.deleted = flag(o, QStringLiteral("deleted"));
  return q;
}

// Starts from a fresh quote instead of a copy, so text, kind and filename are not carried over.
// Only the id, the author and the deletion mark remain.
ChannelQuote ChannelQuote::asDeleted() const {
  ChannelQuote q;
  q.id = id;
  q.fromUser = fromUser;
  q.deleted = true;
  return q;
}

// Unlike asDeleted this copies the whole quote, so kind and filename stay. It also clears the
// deletion mark, so using it on a deleted quote makes that quote visible as text again.
ChannelQuote ChannelQuote::withText(const QString& newText) const {
  ChannelQuote q = *this;
  q.text = newText;
  q.deleted = false;
  return q;
}

// The presence of the object is itself the mark: an empty object already means deleted, with the
// moderator flag off.
std::optional<ChannelDeletedMark> ChannelDeletedMark::maybeFrom(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  return ChannelDeletedMark{flag(value.toObject(), QStringLiteral("by_moderator"))};
}

QList<ChannelReaction> ChannelReaction::listFrom(const QJsonValue& value) {
  QList<ChannelReaction> out;
  // toArray gives an empty list for any other type, so a missing "reactions" needs no test of its
  // own.
  for (const QJsonValue& e : value.toArray()) {
    if (!e.isObject()) continue;
    const QJsonObject o = e.toObject();
    const QJsonValue emoji = o.value(QStringLiteral("emoji"));
    const QJsonValue count = o.value(QStringLiteral("count"));
    // A count of zero or less is dropped, so the list holds no emoji that nobody reacted with.
    if (!emoji.isString() || !count.isDouble() || count.toDouble() <= 0) continue;
    out.append(ChannelReaction{emoji.toString(), toInteger(count), flag(o, QStringLiteral("me"))});
  }
  return out;
}

QString ChannelReaction::toString() const {
  // A reaction of two including the own one reads "ChannelReaction(x, 2, me)" for the emoji x;
  // without the own one the last part is left out.
  return QStringLiteral("ChannelReaction(%1, %2%3)").arg(emoji).arg(count).arg(me ? QStringLiteral(", me") : QString());
}

// The count and the own mark go into the hash along with the emoji, so a reaction must not be
// changed while it serves as a key.
size_t qHash(const ChannelReaction& r, size_t seed) { return qHashMulti(seed, r.emoji, r.count, r.me); }

std::optional<ChannelAttachmentDescriptor> ChannelAttachmentDescriptor::maybeFrom(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  const QJsonValue key = o.value(QStringLiteral("storage_key"));
  // Without a storage key there is nothing to fetch, so the descriptor is none. This test precedes
  // the typed reads, so their failures can only come from an attachment that has a key.
  if (!key.isString() || key.toString().isEmpty()) return std::nullopt;
  ChannelAttachmentDescriptor a;
  a.storageKey = key.toString();
  a.kind = optText(o, QStringLiteral("kind"), QStringLiteral("file"));
  a.thumbStorageKey = optText(o, QStringLiteral("thumb_storage_key"), QString());
  a.filename = optText(o, QStringLiteral("filename"), QString());
  a.size = optNumber(o, QStringLiteral("size"), 0);
  a.width = optNumber(o, QStringLiteral("width"), 0);
  a.height = optNumber(o, QStringLiteral("height"), 0);
  // Read for its type check only; the duration is not kept.
  optNumber(o, QStringLiteral("duration_ms"));
  a.blurhash = optText(o, QStringLiteral("blurhash"), QString());
  const std::optional<QString> expires = optText(o, QStringLiteral("expires_at"));
  // A missing expiry and one that does not parse both become time 0, the start of 1970, so such an
  // attachment looks long expired and not unlimited.
  a.expiresAt = (expires ? parseIso(*expires) : std::nullopt).value_or(utcFromMs(0));
  a.unreadable = optBool(o, QStringLiteral("unreadable"));
  return a;
}

// Tests the id alone. A message that passes can still make fromJson throw, for example when
// "channel_id" is missing.
bool ChannelMessage::isParsable(const QJsonObject& o) { return messageId(o).isDouble(); }

ChannelMessage ChannelMessage::fromJson(const QJsonObject& o) {
  const QJsonValue id = messageId(o);
  if (!id.isDouble()) throw ReplyFormatError(QStringLiteral("reply member \"id\" is not a number"));
  ChannelMessage m;
  m.id = toInteger(id);
  m.channelId = json::text(o, QStringLiteral("channel_id"));
  m.fromUser = json::text(o, QStringLiteral("from_user"));
  m.text = optText(o, QStringLiteral("text"), QString());
  // Milliseconds since 1970; a message without "server_ts" gets time 0 and so sorts before ones
  // with a real time.
  m.serverTs = utcFromMs(optNumber(o, QStringLiteral("server_ts"), 0));
  m.unreadable = optBool(o, QStringLiteral("unreadable"));
  m.forwarded = optBool(o, QStringLiteral("forwarded"));
  m.attachment = ChannelAttachmentDescriptor::maybeFrom(o.value(QStringLiteral("attachment")));
  m.sender = ChannelSender::maybeFrom(o.value(QStringLiteral("sender")));
  const QJsonValue kind = o.value(QStringLiteral("kind"));
  // A missing kind is an ordinary message. Anything unrecognised, a number included, becomes
  // unknown instead of failing, so a list holding a new kind can still be read.
  if (kind.isUndefined() || kind.isNull() || kind == QJsonValue(QStringLiteral("message"))) {
    m.kind = ChannelMessageKind::message;
  } else if (kind == QJsonValue(QStringLiteral("bot_added"))) {
    m.kind = ChannelMessageKind::botAdded;
  } else if (kind == QJsonValue(QStringLiteral("read_all_on"))) {
    m.kind = ChannelMessageKind::readAllOn;
  } else {
    m.kind = ChannelMessageKind::unknown;
  }
  m.botId = looseText(o, QStringLiteral("bot_id"));
  m.readAll = flag(o, QStringLiteral("read_all"));
  m.bot = ChannelSender::maybeFrom(o.value(QStringLiteral("bot")));
  m.usedBy = looseText(o, QStringLiteral("used_by"));
  m.usedCommand = looseText(o, QStringLiteral("used_command"));
  m.commandId = looseText(o, QStringLiteral("command_id"));
  m.usedByUser = ChannelSender::maybeFrom(o.value(QStringLiteral("used_by_user")));
  m.replyTo = ChannelQuote::maybeFrom(o.value(QStringLiteral("reply_to")));
  const QJsonValue edited = o.value(QStringLiteral("edited_at"));
  // Here the edit time is a number of milliseconds; any other type leaves the message without one,
  // which is no failure.
  if (edited.isDouble()) m.editedAt = utcFromMs(toInteger(edited));
  m.deleted = ChannelDeletedMark::maybeFrom(o.value(QStringLiteral("deleted")));
  m.reactions = ChannelReaction::listFrom(o.value(QStringLiteral("reactions")));
  return m;
}

// True when the message quotes one written by the given user. Someone replying to their own
// message does not count, so the author is compared first. If b quotes a, the result is true for a
// and false for b.
bool ChannelMessage::answers(const QString& userId) const {
  if (fromUser == userId) return false;
  return replyTo && replyTo->fromUser == userId;
}

QList<ChannelReactors> ChannelReactors::listFrom(const QJsonValue& value) {
  QList<ChannelReactors> out;
  for (const QJsonValue& e : value.toArray()) {
    if (!e.isObject()) continue;
    const QJsonObject o = e.toObject();
    const QJsonValue emoji = o.value(QStringLiteral("emoji"));
    const std::optional<QStringList> ids = textList(o.value(QStringLiteral("user_ids")));
    // Both the emoji and a readable list of user ids are needed; an entry lacking either is
    // skipped and the following ones are still read.
    if (!emoji.isString() || !ids) continue;
    out.append(ChannelReactors{emoji.toString(), *ids});
  }
  return out;
}

}  // namespace ravok::network
