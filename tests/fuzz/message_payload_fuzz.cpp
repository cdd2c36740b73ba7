// The plaintext of a message: the 0xFF 0x01 marker and a chat.v1 DecryptedContent, or plain text.
// Decoding never fails; what decodes re-encodes to bytes that decode to the same content, and
// moving a payload into a conversation keeps every other field.

#include <google/protobuf/util/message_differencer.h>

#include <QByteArray>
#include <cstdint>

#include "core/crypto/crypto_errors.h"
#include "core/crypto/message_payload.h"
#include "fuzz_support.h"

using namespace ravok;
using namespace ravok::crypto;
using google::protobuf::util::MessageDifferencer;

namespace {

// Compares field by field, not by serialized bytes, since protobuf promises no fixed order for map
// entries such as those in metadata.
bool same(const chat::v1::DecryptedContent& a, const chat::v1::DecryptedContent& b) {
  return MessageDifferencer::Equals(a, b);
}

void writeSeeds() {
  fuzz::writeSeed("plain", "hello there");
  fuzz::writeSeed("plain-utf8", "merhaba \xc3\xa7\xc4\x9f\xc4\xb1 \xf0\x9f\x98\x80");
  fuzz::writeSeed("text", MessagePayload::encodeText("hi", false, std::nullopt));
  chat::v1::Reply reply;
  reply.mutable_target()->set_messageid("m-1");
  fuzz::writeSeed("reply", MessagePayload::encodeText("re", true, reply));
  chat::v1::DecryptedContent full;
  full.set_body("with everything");
  full.set_conversationid("c-1");
  full.set_forwarded(true);
  full.mutable_attachment()->set_kind(chat::v1::AttachmentKind(1));
  full.mutable_attachment()->set_filename("a.png");
  (*full.mutable_metadata())["k"] = "v";
  full.mutable_react()->set_emoji("+1");
  full.mutable_react()->mutable_target()->set_messageid("m-2");
  fuzz::writeSeed("full", MessagePayload::encode(full));
  // The marker byte is right but the byte after it is not 01.
  fuzz::writeSeed("bad-version", QByteArray::fromHex("ff02") + "x");
  // Marker and version are right, but each following ff has its continuation bit set, so the first
  // protobuf tag never ends and parsing fails.
  fuzz::writeSeed("unparsable", QByteArray::fromHex("ff01ffffffff"));
}

// One input.
void testOne(fuzz::Input& in) {
  const QByteArray bytes = in.rest();
  const DecodedPayload decoded = MessagePayload::decode(bytes);
  // Worked out from the first byte alone, apart from what decode reports. The byte 0xFF never
  // occurs in valid UTF-8, so well-formed text cannot be taken for a structured payload. Empty
  // input counts as plain text.
  const bool structured = !bytes.isEmpty() && bytes[0] == MessagePayload::marker;
  if (!structured) {
    fuzz::reached("plain");
    FUZZ_CHECK(!decoded.unreadable);
    // Plain text reads as its UTF-8 (bad sequences replaced), and that text survives a round trip.
    FUZZ_CHECK(decoded.body() == QString::fromUtf8(bytes));
    const DecodedPayload again =
        MessagePayload::decode(MessagePayload::encodeText(decoded.body(), false, std::nullopt));
    FUZZ_CHECK(!again.unreadable && again.body() == decoded.body());
    return;
  }
  if (decoded.unreadable) {
    fuzz::reached("unreadable");
    FUZZ_CHECK(same(decoded.content, chat::v1::DecryptedContent()), "an unreadable payload keeps fields");
    // The refusal has to be an ArgumentError; any other exception leaves the target and ends the
    // run.
    bool refused = false;
    try {
      MessagePayload::inConversation(bytes, "c");
    } catch (const ArgumentError&) {
      refused = true;
    }
    FUZZ_CHECK(refused, "an unreadable payload moved into a conversation");
    return;
  }
  fuzz::reached("structured");
  // The contents are compared, not the bytes: an input may hold its fields in another order or
  // repeat one, and still decode to the same content as its re-encoded form.
  const QByteArray encoded = MessagePayload::encode(decoded.content);
  const DecodedPayload again = MessagePayload::decode(encoded);
  FUZZ_CHECK(!again.unreadable && same(again.content, decoded.content), "a re-encoded payload decodes otherwise");

  const DecodedPayload moved = MessagePayload::decode(MessagePayload::inConversation(bytes, "c-9"));
  FUZZ_CHECK(!moved.unreadable && moved.content.conversationid() == "c-9");
  // Setting just the id on a copy of the decoded content lets one comparison cover all other
  // fields. An id already there is replaced: the "full" seed goes from c-1 to c-9 and keeps its
  // body, attachment and reaction.
  chat::v1::DecryptedContent expected = decoded.content;
  expected.set_conversationid("c-9");
  FUZZ_CHECK(same(moved.content, expected), "moving into a conversation changed another field");
}

void setUp() {}

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
