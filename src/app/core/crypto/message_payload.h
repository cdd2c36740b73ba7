#pragma once
// The plaintext of everything a user sends pairwise or with a sender key: 0xFF 0x01 followed by a
// chat.v1 DecryptedContent. Also the kind byte that leads every pairwise plaintext.

#include <QByteArray>
#include <QString>
#include <optional>

#include "chat/v1/envelope.pb.h"

namespace ravok::crypto {

// The first byte of a pairwise plaintext: what the sealed bytes carry.
enum class PayloadKind : std::uint8_t { directMessage = 1, callSeed = 2, voiceSeed = 3, keyHandOut = 4 };
// "PayloadKind.<member>"
QString toString(PayloadKind kind);
std::optional<PayloadKind> payloadKindOf(std::uint8_t byte);

// AttachmentKind for the numbers 0 to 3, nothing for any other.
std::optional<chat::v1::AttachmentKind> attachmentKindOf(int value);

struct DecodedPayload {
  chat::v1::DecryptedContent content;
  bool unreadable = false;
  QString body() const { return QString::fromStdString(content.body()); }
};

namespace MessagePayload {

inline constexpr char marker = char(0xFF);
inline constexpr char version = 0x01;

QByteArray encode(const chat::v1::DecryptedContent& content);
QByteArray encodeText(const QString& body, bool forwarded, const std::optional<chat::v1::Reply>& reply);
// The payload with conversationId set and every other field kept. ArgumentError "payload" for a
// payload that is not structured.
QByteArray inConversation(const QByteArray& payload, const QString& conversationId);
// Never fails on bad bytes: an unparsable structured payload is flagged unreadable, anything not
// starting with 0xFF is plain text.
DecodedPayload decode(const QByteArray& bytes);

}  // namespace MessagePayload

}  // namespace ravok::crypto
