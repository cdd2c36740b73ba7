// The message payload around the chat.v1 envelope, and the bot secret key.

#include <gtest/gtest.h>
#include <QStringList>

#include "core/crypto/bot_secret_key.h"
#include "core/crypto/building_blocks.h"
#include "core/crypto/message_payload.h"

namespace ravok::crypto {
namespace {

// Pins the byte format of message payloads and the text form of a bot's secret. A structured
// payload is the two bytes ff 01 followed by a serialized chat.v1 message; bytes that do not start
// with ff are read as plain text, and a damaged or unknown structure comes back flagged as
// unreadable instead of throwing. Re-addressing an encoded payload is stricter and throws on
// anything unstructured. The bot key test rebuilds the verifier from its parts, so a changed label
// or salt shows up here.
TEST(MessagePayloadTest, EncodeAndDecode) {
  chat::v1::Reply reply;
  reply.mutable_target()->set_messageid("m1");
  reply.mutable_target()->set_senderdeviceid(7);
  reply.mutable_quote()->set_text("earlier");
  const QByteArray payload = MessagePayload::encodeText("hi ✓", true, reply);
  ASSERT_GE(payload.size(), 2);
  EXPECT_EQ(payload.left(2), QByteArray::fromHex("ff01"));
  const DecodedPayload decoded = MessagePayload::decode(payload);
  EXPECT_FALSE(decoded.unreadable);
  EXPECT_EQ(decoded.body(), "hi ✓");
  EXPECT_TRUE(decoded.content.forwarded());
  EXPECT_EQ(decoded.content.reply().target().senderdeviceid(), 7u);
  EXPECT_EQ(decoded.content.change_case(), chat::v1::DecryptedContent::CHANGE_NOT_SET);

  // Re-addressing takes the encoded bytes and must keep what they already carry, so the text and
  // the quote are read again beside the new conversation id.
  const QByteArray addressed = MessagePayload::inConversation(payload, "conv-1");
  const DecodedPayload readdressed = MessagePayload::decode(addressed);
  EXPECT_EQ(readdressed.content.conversationid(), "conv-1");
  EXPECT_EQ(readdressed.body(), "hi ✓");
  EXPECT_EQ(readdressed.content.reply().quote().text(), "earlier");
}

TEST(MessagePayloadTest, DecodingEdgeCases) {
  // The first byte decides: ff announces a structure, so ff alone or ff 02 is unreadable, while fe
  // is text with invalid UTF-8 and turns into the replacement character before the A. No bytes at
  // all and a bare ff 01 both give an empty, readable body.
  const struct {
    QByteArray bytes;
    bool unreadable;
    QString body;
  } cases[] = {
      {QByteArray(), false, ""},
      {QByteArray::fromHex("ff01"), false, ""},
      {QByteArray::fromHex("ff"), true, ""},
      {QByteArray::fromHex("ff02") + "anything", true, ""},
      {QByteArray::fromHex("ff01ffffffff"), true, ""},  // not Protocol Buffers
      {"plain text", false, "plain text"},
      {QByteArray::fromHex("fe41"), false, QString(QChar::ReplacementCharacter) + "A"},
  };
  for (const auto& c : cases) {
    const DecodedPayload decoded = MessagePayload::decode(c.bytes);
    EXPECT_EQ(decoded.unreadable, c.unreadable) << c.bytes.toHex().constData();
    EXPECT_EQ(decoded.body(), c.body) << c.bytes.toHex().constData();
  }
}

TEST(MessagePayloadTest, OneofKeepsTheLastChange) {
  chat::v1::DecryptedContent edit;
  edit.mutable_edit()->set_body("fixed");
  chat::v1::DecryptedContent react;
  react.mutable_react()->set_emoji("👍");
  react.mutable_react()->set_on(true);
  // Both changes on the wire, the reaction last.
  const std::string wire = edit.SerializeAsString() + react.SerializeAsString();
  // Serialized messages joined end to end parse as one merged message, and within a oneof the
  // field read last wins, so the edit is dropped.
  const DecodedPayload decoded =
      MessagePayload::decode(QByteArray::fromHex("ff01") + QByteArray(wire.data(), qsizetype(wire.size())));
  EXPECT_EQ(decoded.content.change_case(), chat::v1::DecryptedContent::kReact);
  EXPECT_EQ(decoded.content.react().emoji(), "👍");
}

TEST(MessagePayloadTest, InConversationRefusesPlainText) {
  for (const QByteArray& bytes :
       {QByteArray(), QByteArray("plain"), QByteArray::fromHex("ff"), QByteArray::fromHex("ff02")}) {
    try {
      MessagePayload::inConversation(bytes, "c");
      ADD_FAILURE() << bytes.toHex().constData();
    } catch (const ArgumentError& error) {
      EXPECT_EQ(error.name(), "payload");
      EXPECT_EQ(error.message(), "not a structured payload");
    }
  }
}

TEST(MessagePayloadTest, KindsAndAttachments) {
  EXPECT_EQ(toString(PayloadKind::keyHandOut), "PayloadKind.keyHandOut");
  EXPECT_EQ(payloadKindOf(2), PayloadKind::callSeed);
  // Numbers outside the known kinds, here 0 and 5, give an empty optional, not an enum value
  // without a meaning.
  EXPECT_FALSE(payloadKindOf(0));
  EXPECT_FALSE(payloadKindOf(5));
  EXPECT_EQ(attachmentKindOf(3), chat::v1::ATTACHMENT_KIND_FILE);
  EXPECT_FALSE(attachmentKindOf(4));
  chat::v1::Attachment attachment;
  attachment.set_filename("a.png");
  attachment.set_key(std::string(32, 'k'));
  attachment.set_expiresat(-1);
  chat::v1::Attachment parsed;
  ASSERT_TRUE(parsed.ParseFromString(attachment.SerializeAsString()));
  EXPECT_EQ(parsed.filename(), "a.png");
  EXPECT_EQ(parsed.expiresat(), -1);
}

TEST(BotSecretKeyTest, TextAndVerifier) {
  const BotSecretKey key = BotSecretKey::generate();
  EXPECT_FALSE(sameBytes(key.secret(), BotSecretKey::generate().secret()));
  // The id is trimmed and lower-cased before it goes into the text, so both spellings must give
  // the same key text.
  const QString text = key.textFor("  3F2504E0-4F89-11D3-9A0C-0305E82C3301 \n");
  EXPECT_EQ(text, key.textFor("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
  const QStringList fields = text.split(':');
  ASSERT_EQ(fields.size(), 3);
  EXPECT_EQ(fields[0], BotSecretKey::formatTag);
  // 32 secret bytes are 256 bits, which need 43 base64 characters of 6 bits; the 44th would be
  // padding, which this form leaves out.
  EXPECT_EQ(fields[2].size(), 43);
  for (const char* forbidden : {"=", "+", "/"}) EXPECT_FALSE(fields[2].contains(forbidden));
  EXPECT_EQ(QByteArray::fromBase64(fields[2].toLatin1(), QByteArray::Base64UrlEncoding), key.secret().exposeCopy());

  const QByteArray expected =
      sha256(hkdfSha256(key.secret(), "ravok:bot:proof:v1", 32, QByteArray(BotSecretKey::verifierSalt)));
  EXPECT_EQ(key.verifier(), expected);
  // The verifier is also 32 bytes but keeps its one padding character, hence 44.
  EXPECT_EQ(key.verifierBase64().size(), 44);
  EXPECT_EQ(QByteArray::fromBase64(key.verifierBase64().toLatin1()), expected);
}

}  // namespace
}  // namespace ravok::crypto
