/*
 * Converts references to messages, and the quotes that go with replies, between the form sent to
 * other devices, the row ids of this device and the stored reply columns. A secret-channel message
 * is named by message id, sender and sender device together, and elsewhere the message id is
 * enough. Incoming replies pass through fromContent and storedOn, outgoing ones through to and
 * proto, and ofRow reads a stored one back.
 */
#include "core/sync/message_targets.h"

#include <algorithm>

#include "core/crypto/message_payload.h"
#include "shared/mentions/mention_tokens.h"
#include "shared/text/text_helpers.h"

namespace ravok::sync {
namespace {

constexpr int kQuoteClusters = 100;

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Outside a secret channel any sender fields are ignored. Inside one both are required, and device
// 0 counts as absent because proto3 reads an unset number as 0.
std::optional<MessageTarget> MessageTarget::fromProto(const chat::v1::Target& target, bool inSecretChannel) {
  if (target.messageid().empty()) return std::nullopt;
  MessageTarget out{fromStd(target.messageid()), std::nullopt, std::nullopt};
  if (!inSecretChannel) return out;
  if (target.senderuserid().empty() || target.senderdeviceid() == 0) return std::nullopt;
  out.senderUserId = fromStd(target.senderuserid());
  out.senderDeviceId = qint64(target.senderdeviceid());
  return out;
}

// The reverse of rowIdOn. In a secret channel "m:u:7" names message m of user u on device 7, while
// an id without three parts is taken as sent from this device and gets its sender from self.
std::optional<MessageTarget> MessageTarget::ofRowId(const QString& rowId, bool inSecretChannel,
                                                    const MessageSelf& self) {
  if (!inSecretChannel) return MessageTarget{rowId, std::nullopt, std::nullopt};
  const QStringList parts = rowId.split(QLatin1Char(':'));
  if (parts.size() == 3) {
    bool ok = false;
    const qint64 device = parts[2].toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return MessageTarget{parts[0], parts[1], device};
  }
  if (!self.userId || !self.deviceId) return std::nullopt;
  return MessageTarget{rowId, self.userId, self.deviceId};
}

QString MessageTarget::rowIdOn(const MessageSelf& self) const {
  if (!senderUserId) return messageId;
  // On user u's device 7, a message m from that device gives "m", and on device 8 it gives
  // "m:u:7". An unknown own id or device never matches, so the long form is used.
  if (senderUserId != self.userId || senderDeviceId != self.deviceId) {
    return messageId + QLatin1Char(':') + *senderUserId + QLatin1Char(':') +
           QString::number(senderDeviceId.value_or(0));
  }
  return messageId;
}

chat::v1::Target MessageTarget::proto() const {
  chat::v1::Target out;
  out.set_messageid(messageId.toStdString());
  if (senderUserId) out.set_senderuserid(senderUserId->toStdString());
  // The wire field has 32 bits, so a device id has to fit them to come back unchanged through
  // fromProto.
  if (senderDeviceId) out.set_senderdeviceid(static_cast<std::uint32_t>(*senderDeviceId));
  return out;
}

// Counts grapheme clusters, so no visible character is split, and keeps a mention token whole even
// past the limit. With 95 clusters out, a token of 10 is still added, which makes 105, and the
// loop then stops.
QString MessageQuote::cut(const QString& text) {
  const QList<qsizetype> starts = text::graphemeStarts(text);
  QString out;
  int emitted = 0;
  qsizetype tokenEnd = 0;
  for (qsizetype i = 0; i < starts.size(); ++i) {
    const qsizetype at = starts[i];
    // Clusters inside a token already copied are passed over here.
    if (at < tokenEnd) continue;
    if (emitted >= kQuoteClusters) break;
    const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : text.size();
    if (const qsizetype token = mentions::mentionTokenLengthAt(text, at); token > 0) {
      // A mark or joiner after the closing ">" belongs to the token's last cluster: it goes with the
      // token rather than being skipped with the cluster it starts.
      const auto stop = std::lower_bound(starts.begin() + i, starts.end(), at + token);
      tokenEnd = stop == starts.end() ? text.size() : *stop;
      const QString whole = text.mid(at, tokenEnd - at);
      out += whole;
      emitted += text::graphemeCount(whole);
    } else {
      out += text.mid(at, end - at);
      ++emitted;
    }
  }
  return out;
}

// Attachment bytes that do not parse are treated as no attachment, so the quote keeps its text and
// an unspecified kind.
MessageQuote MessageQuote::of(const storage::Message& row) {
  std::optional<chat::v1::Attachment> attachment;
  if (row.attachment) {
    chat::v1::Attachment parsed;
    if (parsed.ParseFromArray(row.attachment->constData(), static_cast<int>(row.attachment->size()))) {
      attachment = parsed;
    }
  }
  MessageQuote quote;
  quote.authorUserId = row.senderId;
  quote.text = cut(row.content);
  quote.kind = attachment ? attachment->kind() : chat::v1::ATTACHMENT_KIND_UNSPECIFIED;
  // The file name is taken for files only. The kind can be FILE only when the attachment was
  // parsed, so it has a value here.
  if (quote.kind == chat::v1::ATTACHMENT_KIND_FILE) quote.fileName = fromStd(attachment->filename());
  return quote;
}

// The text is cut again because it comes from another device and may be longer than the limit. A
// kind unknown here becomes unspecified.
MessageQuote MessageQuote::fromProto(const chat::v1::Quote& quote) {
  return MessageQuote{false, fromStd(quote.authoruserid()), cut(fromStd(quote.text())),
                      crypto::attachmentKindOf(quote.kind()).value_or(chat::v1::ATTACHMENT_KIND_UNSPECIFIED),
                      fromStd(quote.filename())};
}

chat::v1::Quote MessageQuote::proto() const {
  chat::v1::Quote out;
  out.set_authoruserid(authorUserId.toStdString());
  out.set_text(text.toStdString());
  out.set_kind(kind);
  out.set_filename(fileName.toStdString());
  return out;
}

storage::MessagesCompanion StoredReply::into(storage::MessagesCompanion companion) const {
  return companion.copyWith(std::optional<QString>(replyToRowId), std::optional<QString>(quote.authorUserId),
                            std::optional<QString>(quote.text), std::optional<qint64>(quote.kind),
                            std::optional<QString>(quote.fileName), quote.deleted);
}

// Needs both the row replied to and the quote's author. For a deleted quote the text, kind and
// file name are left out even if the columns still hold them.
std::optional<StoredReply> StoredReply::ofRow(const storage::Message& row) {
  if (!row.replyTo || !row.quoteAuthorId) return std::nullopt;
  MessageQuote quote;
  quote.authorUserId = *row.quoteAuthorId;
  if (row.quoteDeleted) {
    quote.deleted = true;
  } else {
    quote.text = row.quoteText.value_or(QString());
    quote.kind = crypto::attachmentKindOf(static_cast<int>(row.quoteKind.value_or(0)))
                     .value_or(chat::v1::ATTACHMENT_KIND_UNSPECIFIED);
    quote.fileName = row.quoteFileName.value_or(QString());
  }
  return StoredReply{*row.replyTo, quote};
}

// A target that fromProto rejects drops the whole reply, its quote included.
std::optional<MessageReply> MessageReply::fromContent(const chat::v1::DecryptedContent& content, bool inSecretChannel) {
  if (!content.has_reply()) return std::nullopt;
  const std::optional<MessageTarget> target = MessageTarget::fromProto(content.reply().target(), inSecretChannel);
  if (!target) return std::nullopt;
  return MessageReply{*target, MessageQuote::fromProto(content.reply().quote())};
}

std::optional<MessageReply> MessageReply::to(const storage::Message& row, bool inSecretChannel,
                                             const MessageSelf& self) {
  const std::optional<MessageTarget> target = MessageTarget::ofRowId(row.id, inSecretChannel, self);
  if (!target) return std::nullopt;
  return MessageReply{*target, MessageQuote::of(row)};
}

StoredReply MessageReply::storedOn(const MessageSelf& self) const { return StoredReply{target.rowIdOn(self), quote}; }

chat::v1::Reply MessageReply::proto() const {
  chat::v1::Reply out;
  *out.mutable_target() = target.proto();
  *out.mutable_quote() = quote.proto();
  return out;
}

storage::MessagesCompanion withReply(storage::MessagesCompanion companion, const std::optional<StoredReply>& reply) {
  return reply ? reply->into(std::move(companion)) : companion;
}

}  // namespace ravok::sync
