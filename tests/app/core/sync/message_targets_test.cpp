// One row-id rule for replies and change notes, quotes cut by clusters and tokens, and the reply
// columns of a row.

#include <gtest/gtest.h>

#include "core/sync/message_targets.h"

namespace ravok::sync {
namespace {

// Checks how a row id becomes a target that can be sent and then a row id again, how a quoted text
// is cut at 100 clusters, and how a reply passes through its protobuf form and the reply columns
// of a row. Targets come from ofRowId or fromProto, compare by value, and go back through rowIdOn
// for a given user and device. The last test joins these parts: it quotes a row, stores the reply,
// reads it back, and then takes it in as a receiver would.
const MessageSelf kNoDevice{QStringLiteral("u"), std::nullopt};

chat::v1::Target wireTarget(const char* id, const char* user, std::uint32_t device) {
  chat::v1::Target t;
  t.set_messageid(id);
  t.set_senderuserid(user);
  t.set_senderdeviceid(device);
  return t;
}

// In a secret channel the device that sent a message stores it under the bare id, and other
// devices store it as message:user:device. Message M from V's device 3 is therefore M there and
// M:V:3 elsewhere, and both spellings must give equal targets.
TEST(MessageTargets, SecretChannelRowIdsAreBareOnlyOnTheSendingDevice) {
  // U replies to M that V sent from device 3.
  const MessageSelf v3{QStringLiteral("V"), 3};
  const MessageSelf v4{QStringLiteral("V"), 4};
  const MessageSelf u1{QStringLiteral("U"), 1};
  const MessageTarget onU = *MessageTarget::ofRowId("M:V:3", true, u1);
  EXPECT_EQ(onU, (MessageTarget{"M", QStringLiteral("V"), 3}));
  const MessageTarget onV = *MessageTarget::ofRowId("M", true, v3);  // V's own row is the bare id
  EXPECT_EQ(onV, onU);
  const std::optional<MessageTarget> received = MessageTarget::fromProto(onU.proto(), true);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->rowIdOn(u1), "M:V:3");
  EXPECT_EQ(received->rowIdOn(v4), "M:V:3");  // V's other device
  EXPECT_EQ(received->rowIdOn(v3), "M");
  // A viewer whose device is unknown cannot match the sender, so it gets the long form.
  EXPECT_EQ(received->rowIdOn(MessageSelf{QStringLiteral("W"), std::nullopt}), "M:V:3");

  struct Case {
    const char* what;
    std::optional<MessageTarget> target;
    std::optional<MessageTarget> expected;
  };
  // The flag passed as true means a secret channel, where a target needs a sender user and a
  // non-zero device. Without it the sender is dropped and colons are just part of the id, so M:V:3
  // stays whole. A secret id without three parts is taken as an own message and filled in from the
  // viewer, which fails when the viewer has no device.
  const Case cases[] = {
      {"no sender user", MessageTarget::fromProto(wireTarget("M", "", 3), true), std::nullopt},
      {"device 0", MessageTarget::fromProto(wireTarget("M", "V", 0), true), std::nullopt},
      {"no message id", MessageTarget::fromProto(wireTarget("", "V", 3), false), std::nullopt},
      {"direct ignores senders", MessageTarget::fromProto(wireTarget("M", "V", 3), false), MessageTarget{"M", {}, {}}},
      {"direct row id", MessageTarget::ofRowId("M:V:3", false, u1), MessageTarget{"M:V:3", {}, {}}},
      {"two parts are own", MessageTarget::ofRowId("a:b", true, u1), MessageTarget{"a:b", QStringLiteral("U"), 1}},
      {"own without device", MessageTarget::ofRowId("M", true, kNoDevice), std::nullopt},
      {"third part no number", MessageTarget::ofRowId("M:V:x", true, u1), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.target, c.expected) << c.what;
  EXPECT_EQ(MessageTarget({"M", {}, {}}).rowIdOn(u1), "M");
}

// A token that starts within the limit is kept whole even if it runs past it. After 98 letters,
// the six characters of the role token take clusters 99 to 104, so the b behind it is dropped; if
// a token counted as one cluster, b would be the 100th and stay.
TEST(MessageQuotes, CutKeepsClustersAndTokensWhole) {
  const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
  const QString flag = QString::fromUtf8("\xF0\x9F\x87\xB9\xF0\x9F\x87\xB7");
  const QString user = QStringLiteral("<@0b1e7c4e-5a0e-4d3c-9a57-0a11ce000001>");
  struct Case {
    const char* what;
    QString text;
    QString cut;
  };
  const Case cases[] = {
      {"150 letters", QString(150, 'a'), QString(100, 'a')},
      {"short text unchanged", QStringLiteral("hi <@u> @everyone"), QStringLiteral("hi <@u> @everyone")},
      {"a token at the 100th cluster is whole, then nothing", QString(99, 'a') + user + "tail",
       QString(99, 'a') + user},
      {"a token after the limit is cut away", QString(100, 'a') + user, QString(100, 'a')},
      {"joined emoji count once", QString(99, 'a') + family + family, QString(99, 'a') + family},
      {"flags count once", flag.repeated(120), flag.repeated(100)},
      {"everyone is a token", QString(99, 'a') + "@everyone!", QString(99, 'a') + "@everyone"},
      {"a role token counts its clusters", QString(98, 'a') + "<@&r1>b", QString(98, 'a') + "<@&r1>"},
      {"no token inside a word", QString(99, 'a') + "@everyones", QString(99, 'a') + "@"},
      {"a mark on a token's last character stays", QStringLiteral("<@u>\u0301 x"), QStringLiteral("<@u>\u0301 x")},
      {"a joiner after a token stays at the limit", QString(99, 'a') + "<@u>\u200Dtail",
       QString(99, 'a') + "<@u>\u200D"},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageQuote::cut(c.text), c.cut) << c.what;
}

TEST(MessageQuotes, QuotesOfRowsAndTheStoredReplyColumns) {
  storage::Message row;
  row.id = "m1";
  row.senderId = "V";
  row.content = "a file for you";
  chat::v1::Attachment file;
  file.set_kind(chat::v1::ATTACHMENT_KIND_FILE);
  file.set_filename("plan.pdf");
  row.attachment = QByteArray::fromStdString(file.SerializeAsString());
  EXPECT_EQ(MessageQuote::of(row),
            (MessageQuote{false, "V", "a file for you", chat::v1::ATTACHMENT_KIND_FILE, "plan.pdf"}));
  chat::v1::Attachment image;
  image.set_kind(chat::v1::ATTACHMENT_KIND_IMAGE);
  image.set_filename("cat.png");
  row.attachment = QByteArray::fromStdString(image.SerializeAsString());
  // The name is quoted for a file but left out for an image, although this attachment carries one.
  EXPECT_EQ(MessageQuote::of(row).fileName, "");
  row.attachment = QByteArray("\xFF\xFF\xFF", 3);  // unreadable: no attachment
  EXPECT_EQ(MessageQuote::of(row).kind, chat::v1::ATTACHMENT_KIND_UNSPECIFIED);

  // The reply a sender builds is stored and read back the same.
  const MessageReply reply = *MessageReply::to(row, false, kNoDevice);
  const StoredReply stored = reply.storedOn(kNoDevice);
  storage::Message back;
  // Without a reply, withReply leaves the reply column absent rather than writing an empty value.
  const storage::MessagesCompanion columns = withReply(storage::MessagesCompanion{}, stored);
  back.replyTo = *columns.replyTo;
  back.quoteAuthorId = *columns.quoteAuthorId;
  back.quoteText = *columns.quoteText;
  back.quoteKind = *columns.quoteKind;
  back.quoteFileName = *columns.quoteFileName;
  back.quoteDeleted = *columns.quoteDeleted;
  EXPECT_EQ(StoredReply::ofRow(back), stored);
  EXPECT_FALSE(withReply(storage::MessagesCompanion{}, std::nullopt).replyTo.present());

  // The deleted flag wins over the other columns: text, kind and file name come back empty
  // although the row still holds the text, and the author is kept.
  back.quoteDeleted = true;
  EXPECT_EQ(StoredReply::ofRow(back), (StoredReply{"m1", MessageQuote{true, "V", "", {}, ""}}));
  back.quoteDeleted = false;
  back.quoteKind = 9;  // no kind
  EXPECT_EQ(StoredReply::ofRow(back)->quote.kind, chat::v1::ATTACHMENT_KIND_UNSPECIFIED);
  // The author column is required: without it the row counts as having no reply, even though
  // replyTo is still set.
  back.quoteAuthorId.reset();
  EXPECT_EQ(StoredReply::ofRow(back), std::nullopt);

  // A receiver cuts again whatever came, and drops a reply whose target it refuses.
  chat::v1::DecryptedContent content;
  *content.mutable_reply() = reply.proto();
  content.mutable_reply()->mutable_quote()->set_text(std::string(300, 'x'));
  EXPECT_EQ(MessageReply::fromContent(content, false)->quote.text, QString(100, 'x'));
  // The reply was built for a direct conversation, so its target names no sender and is refused as
  // a secret one.
  EXPECT_EQ(MessageReply::fromContent(content, true), std::nullopt);  // no sender in a secret channel
  EXPECT_EQ(MessageReply::fromContent(chat::v1::DecryptedContent{}, false), std::nullopt);
}

}  // namespace
}  // namespace ravok::sync
