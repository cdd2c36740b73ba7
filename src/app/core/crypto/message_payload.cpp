/*
 * Turns message content into bytes led by a marker and a version byte, and turns received bytes
 * back into content. Every structured payload is written by encode, which encodeText and
 * inConversation both end in. On the way back, decode takes the first byte as the sign of a
 * structured payload and treats other input as text.
 */
#include "core/crypto/message_payload.h"

#include "core/crypto/crypto_errors.h"

namespace ravok::crypto {

QString toString(PayloadKind kind) {
  switch (kind) {
    case PayloadKind::directMessage:
      return QStringLiteral("PayloadKind.directMessage");
    case PayloadKind::callSeed:
      return QStringLiteral("PayloadKind.callSeed");
    case PayloadKind::voiceSeed:
      return QStringLiteral("PayloadKind.voiceSeed");
    case PayloadKind::keyHandOut:
      return QStringLiteral("PayloadKind.keyHandOut");
  }
  return {};
}

std::optional<PayloadKind> payloadKindOf(std::uint8_t byte) {
  // The cast is valid only because the members run from 1 to 4 without a gap; a new member has to
  // widen this range.
  if (byte < 1 || byte > 4) return std::nullopt;
  return PayloadKind(byte);
}

std::optional<chat::v1::AttachmentKind> attachmentKindOf(int value) {
  if (value < 0 || value > 3) return std::nullopt;
  return chat::v1::AttachmentKind(value);
}

namespace MessagePayload {

QByteArray encode(const chat::v1::DecryptedContent& content) {
  const std::string wire = content.SerializeAsString();
  QByteArray out;
  out.reserve(qsizetype(wire.size() + 2));
  out.append(marker);
  out.append(version);
  out.append(wire.data(), qsizetype(wire.size()));
  return out;
}

QByteArray encodeText(const QString& body, bool forwarded, const std::optional<chat::v1::Reply>& reply) {
  chat::v1::DecryptedContent content;
  content.set_body(body.toStdString());
  content.set_forwarded(forwarded);
  if (reply) *content.mutable_reply() = *reply;
  return encode(content);
}

QByteArray inConversation(const QByteArray& payload, const QString& conversationId) {
  if (payload.size() < 2 || payload[0] != marker || payload[1] != version) {
    throw ArgumentError("payload", "not a structured payload");
  }
  chat::v1::DecryptedContent content;
  if (!content.ParseFromArray(payload.constData() + 2, int(payload.size() - 2))) {
    throw ArgumentError("payload", "not a structured payload");
  }
  content.set_conversationid(conversationId.toStdString());
  return encode(content);
}

DecodedPayload decode(const QByteArray& bytes) {
  DecodedPayload decoded;
  // Valid UTF-8 never contains the byte 0xFF, so well-formed plain text cannot be mistaken for a
  // structured payload. Empty input falls through and becomes an empty body.
  if (!bytes.isEmpty() && bytes[0] == marker) {
    if (bytes.size() < 2 || bytes[1] != version ||
        !decoded.content.ParseFromArray(bytes.constData() + 2, int(bytes.size() - 2))) {
      // A failed parse can leave some fields filled, so they are cleared before the payload is
      // flagged.
      decoded.content.Clear();
      decoded.unreadable = true;
    }
    return decoded;
  }
  // Plain text; malformed UTF-8 is replaced, not refused.
  decoded.content.set_body(QString::fromUtf8(bytes).toStdString());
  return decoded;
}

}  // namespace MessagePayload

}  // namespace ravok::crypto
