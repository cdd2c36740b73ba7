// How a peer's message names another one, and the times the service writes. The first input byte
// picks what the rest is (its next bit: whether the conversation is a secret channel):
// - 0: a peer's decrypted content (chat.v1), whose reply is read: a reply that is read writes back
//   to one that reads the same, and its target names a row that reads back to that target;
// - 1: a quote's text, cut: the cut is the text's start, ends on a cluster boundary, keeps every
//   token whole and stops only at the limit; cutting it again changes nothing;
// - 2: a stored row id, read as a target;
// - 3: a time as the service writes it: one that parses is after year 1 and reads back the same.

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <algorithm>
#include <cstdint>
#include <string>

#include "core/crypto/message_payload.h"
#include "core/sync/message_scope.h"
#include "core/sync/message_targets.h"
#include "fuzz_support.h"
#include "shared/mentions/mention_tokens.h"
#include "shared/text/text_helpers.h"

using namespace ravok;
using namespace ravok::sync;

namespace {

constexpr int kQuoteClusters = 100;

const MessageSelf kSelf{QStringLiteral("me"), 4};

QByteArray choice(int form, bool secret) { return QByteArray(1, char(form | (secret ? 0x80 : 0))); }

void writeSeeds() {
  chat::v1::DecryptedContent content;
  content.set_body("re");
  chat::v1::Reply* reply = content.mutable_reply();
  reply->mutable_target()->set_messageid("m-1");
  reply->mutable_target()->set_senderuserid("peer");
  reply->mutable_target()->set_senderdeviceid(3);
  reply->mutable_quote()->set_authoruserid("peer");
  reply->mutable_quote()->set_text("what they said <@u1> and @everyone " + std::string(120, 'x'));
  reply->mutable_quote()->set_kind(chat::v1::ATTACHMENT_KIND_FILE);
  reply->mutable_quote()->set_filename("notes.txt");
  const std::string bytes = content.SerializeAsString();
  fuzz::writeSeed("reply-direct", choice(0, false) + QByteArray::fromStdString(bytes));
  fuzz::writeSeed("reply-secret", choice(0, true) + QByteArray::fromStdString(bytes));
  reply->mutable_target()->set_senderuserid("me");
  reply->mutable_target()->set_senderdeviceid(4);
  fuzz::writeSeed("reply-to-self", choice(0, true) + QByteArray::fromStdString(content.SerializeAsString()));

  const QByteArray family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  fuzz::writeSeed("quote-tokens", choice(1, false) + QByteArray(98, 'a') + "<@&r1>b <@u2> @everyone");
  fuzz::writeSeed("quote-clusters", choice(1, false) + family.repeated(101) + "e\xCC\x81");
  fuzz::writeSeed("quote-everyone-word", choice(1, false) + QByteArray(99, 'a') + "@everyones");
  // Found by fuzzing: a joiner or mark after a token's ">" was dropped from the middle of a quote.
  fuzz::writeSeed("quote-token-joiner", choice(1, false) + "<@&r1>\xE2\x80\x8D" + family + " tail");
  fuzz::writeSeed("quote-token-mark-at-limit", choice(1, false) + QByteArray(99, 'a') + "<@u>\xCC\x81tail");

  fuzz::writeSeed("row-other", choice(2, true) + "m-1:peer:3");
  fuzz::writeSeed("row-own", choice(2, true) + "m-2");
  fuzz::writeSeed("row-bad-device", choice(2, true) + "m-1:peer:x");
  fuzz::writeSeed("row-direct", choice(2, false) + "m-1:peer:3");

  fuzz::writeSeed("time", choice(3, false) + "2026-12-17T16:53:56.123Z");
  fuzz::writeSeed("time-offset", choice(3, false) + "2026-12-17T19:53:56+03:00");
  fuzz::writeSeed("time-none", choice(3, false) + "0001-01-01T00:00:00Z");
  fuzz::writeDictionary({"<@", "<@&", ">", "@everyone", ":", "\xE2\x80\x8D", "\xCC\x81", "T00:00:00", "Z", "+14:00",
                         ".999", "0001-01-01", "9999-12-31"});
}

void checkCut(const QString& text) {
  const QString cut = MessageQuote::cut(text);
  FUZZ_CHECK(text.startsWith(cut), "a quote is not the start of its text");
  const QList<qsizetype> starts = text::graphemeStarts(text);
  FUZZ_CHECK(cut.size() == text.size() || starts.contains(cut.size()), "a quote ends inside a cluster");
  // Walk the cut as cut does: clusters counted one by one, a token whole with its clusters.
  int clusters = 0;
  qsizetype at = 0;
  while (at < cut.size()) {
    FUZZ_CHECK(clusters < kQuoteClusters, "a quote goes on past its limit");
    const qsizetype token = mentions::mentionTokenLengthAt(text, at);
    qsizetype next = at;
    if (token > 0) {
      next = at + token;
      FUZZ_CHECK(next <= cut.size(), "a token cut in half");
      clusters += text::graphemeCount(text.mid(at, token));
    } else {
      const auto after = std::upper_bound(starts.begin(), starts.end(), at);
      next = after == starts.end() ? text.size() : *after;
      ++clusters;
    }
    // What follows a token may be the rest of the cluster its last character starts.
    while (next < cut.size() && !starts.contains(next)) ++next;
    at = next;
  }
  if (cut.size() < text.size()) FUZZ_CHECK(clusters >= kQuoteClusters, "a quote stops before its limit");
  FUZZ_CHECK(MessageQuote::cut(cut) == cut, "a quote cut again changes");
}

// A target names a row by the row-id rule; reading that row id back gives the target. Ids that
// hold the rule's separator are left out (see ofRowId).
void checkRowId(const MessageTarget& target, bool secret) {
  const QString rowId = target.rowIdOn(kSelf);
  const std::optional<MessageTarget> again = MessageTarget::ofRowId(rowId, secret, kSelf);
  const bool separated = target.messageId.contains(':') || target.senderUserId.value_or("").contains(':');
  if (secret && separated) return;
  FUZZ_CHECK(again && *again == target, "a target's row id names another: " + rowId);
}

void testReply(const QByteArray& bytes, bool secret) {
  chat::v1::DecryptedContent content;
  if (!content.ParseFromArray(bytes.constData(), int(bytes.size()))) {
    fuzz::reached("content unparsable");
    return;
  }
  const std::optional<MessageReply> reply = MessageReply::fromContent(content, secret);
  if (!reply) {
    fuzz::reached(content.has_reply() ? "target refused" : "no reply");
    return;
  }
  fuzz::reached(secret ? "secret reply" : "reply");
  FUZZ_CHECK(!reply->target.messageId.isEmpty());
  FUZZ_CHECK(reply->target.senderUserId.has_value() == secret, "sender kept outside a secret channel or lost in one");
  checkCut(QString::fromStdString(content.reply().quote().text()));
  chat::v1::DecryptedContent written;
  *written.mutable_reply() = reply->proto();
  const std::optional<MessageReply> reread = MessageReply::fromContent(written, secret);
  FUZZ_CHECK(reread && *reread == *reply, "a written reply reads otherwise");
  checkRowId(reply->target, secret);
  FUZZ_CHECK(reply->storedOn(kSelf).replyToRowId == reply->target.rowIdOn(kSelf));
}

void testRowId(const QString& rowId, bool secret) {
  const std::optional<MessageTarget> target = MessageTarget::ofRowId(rowId, secret, kSelf);
  if (!target) {
    fuzz::reached("row id names nothing");
    FUZZ_CHECK(secret, "a row id refused outside a secret channel");
    return;
  }
  fuzz::reached(target->senderUserId == kSelf.userId ? "own row" : "another's row");
  if (!secret) FUZZ_CHECK(target->messageId == rowId && !target->senderUserId);
  // What a target sends reads back as the same target on a receiver.
  // (A device number outside 1 to 2^32 - 1 is only in a damaged store: the wire cannot carry it.)
  const std::optional<MessageTarget> received = MessageTarget::fromProto(target->proto(), secret);
  const auto onTheWire = [](qint64 device) { return device > 0 && device <= qint64(UINT32_MAX); };
  const bool sendable = !target->messageId.isEmpty() &&
                        (!secret || (!target->senderUserId->isEmpty() && onTheWire(*target->senderDeviceId)));
  if (sendable) FUZZ_CHECK(received && *received == *target, "a target read from a row is sent otherwise");
}

void testTime(const QString& text) {
  const std::optional<QDateTime> time = parseWireTime(QJsonValue(text));
  if (!time) {
    fuzz::reached("time refused");
    return;
  }
  fuzz::reached("time");
  FUZZ_CHECK(time->isValid() && time->toUTC().date().year() > 1);
  const std::optional<QDateTime> again = parseWireTime(QJsonValue(time->toString(Qt::ISODateWithMs)));
  FUZZ_CHECK(again && again->toMSecsSinceEpoch() == time->toMSecsSinceEpoch(),
             "a time reads back otherwise: " + text + " as " + time->toString(Qt::ISODateWithMs));
}

void testOne(fuzz::Input& in) {
  const std::uint8_t pick = in.byte();
  const bool secret = pick & 0x80;
  const QByteArray rest = in.rest();
  switch (pick & 0x03) {
    case 0:
      testReply(rest, secret);
      break;
    case 1:
      checkCut(QString::fromUtf8(rest));
      break;
    case 2:
      testRowId(QString::fromUtf8(rest), secret);
      break;
    default:
      testTime(QString::fromUtf8(rest));
      break;
  }
}

void setUp() {}

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
