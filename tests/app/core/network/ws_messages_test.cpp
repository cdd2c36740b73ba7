/*
 * Checks the JSON frames the ws builders produce for sending: each is an object with a type and a
 * payload, and the payload's member names and values are compared with literal expectations.
 * Simple frames are built in one call and inspected through keysOf and payloadOf. Sender-key
 * messages go through splitSenderKeyMessage, which orders the targets by user and cuts the list by
 * target count and estimated size. Each resulting frame is turned into JSON by toJson, and
 * neighbouring frames are tied together by a slice whose after repeats the previous frame's
 * through.
 */
#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include "core/network/ws_messages.h"

using namespace ravok;
using namespace ravok::network;

namespace {

// Drops the order of the keys so that comparisons are about membership alone. The list is kept in
// a local because both iterators must come from the same container.
QSet<QString> keysOf(const QJsonObject& o) {
  const QStringList keys = o.keys();
  return QSet<QString>(keys.begin(), keys.end());
}

// A missing or non-object payload comes back as an empty object, so a malformed frame shows up as
// a failed comparison and not as a crash.
QJsonObject payloadOf(const QJsonObject& frame) { return frame.value("payload").toObject(); }

}  // namespace

TEST(WsMessages, OutboundFramesCarryExactlyTheirMembers) {
  const QJsonArray recipients{QJsonObject{{"user_id", "u"}, {"device_id", 2}, {"ciphertext", "Yw=="}, {"msg_type", 3}}};
  struct Case {
    const char* type;
    QJsonObject frame;
    QStringList members;
  };
  // Repeated types show which members depend on the arguments. A channel_send without attachment,
  // forward mark or reply has three members, and with all of them six. The video member of
  // call_invite appears when the flag is true and is left out when it is false, and call_cancel
  // built with an empty call id has no call_id at all.
  const Case cases[] = {
      {"send_message",
       ws::sendMessageFrame("c1", "m1", {WsRecipientPayload{"u1", 7, "YQ==", 11}}),
       {"conversation_id", "message_id", "recipients"}},
      {"message_ack", ws::messageAckFrame({"a", "b"}), {"message_ids"}},
      {"presence", ws::presenceFrame(false), {"state"}},
      {"read", ws::readFrame("c1", 1700000000123), {"conversation_id", "read_up_to_ts"}},
      {"channel_send",
       ws::channelSendFrame("ch", "cm", "hi", std::nullopt, false, std::nullopt),
       {"channel_id", "client_msg_id", "text"}},
      {"channel_send",
       ws::channelSendFrame("ch", "cm", "hi", QJsonObject{{"kind", "file"}}, true, 42),
       {"channel_id", "client_msg_id", "text", "attachment", "forwarded", "reply_to"}},
      {"channel_react", ws::channelReactFrame("ch", "👍", 5, false), {"channel_id", "message_id", "emoji", "on"}},
      {"channel_edit", ws::channelEditFrame("ch", 5, "new"), {"channel_id", "message_id", "text"}},
      {"channel_delete", ws::channelDeleteFrame("ch", 5), {"channel_id", "message_id"}},
      {"channel_forward",
       ws::channelForwardFrame("cap", "cm", "dst", "src", "sk"),
       {"source_channel_id", "source_storage_key", "dest_channel_id", "client_msg_id", "caption"}},
      {"command_use",
       ws::commandUseFrame(QJsonObject{{"city", "Oslo"}}, "b1", "ch", "cc", "weather"),
       {"client_cmd_id", "channel_id", "bot_id", "command", "blanks"}},
      {"voice_join", ws::voicePresenceFrame("vc", "voice_join"), {"channel_id"}},
      {"voice_key", ws::voiceKeyFrame("vc", 3, recipients), {"channel_id", "key_version", "recipients"}},
      {"call_invite",
       ws::callSignalFrame("k1", "c1", recipients, "call_invite", false),
       {"conversation_id", "call_id", "recipients"}},
      {"call_invite",
       ws::callSignalFrame("k1", "c1", recipients, "call_invite", true),
       {"conversation_id", "call_id", "recipients", "video"}},
      {"call_hangup",
       ws::callControlFrame("k1", "c1", "peer", "call_hangup"),
       {"conversation_id", "to_user", "call_id"}},
      {"call_cancel", ws::callControlFrame("", "c1", "peer", "call_cancel"), {"conversation_id", "to_user"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(keysOf(c.frame), (QSet<QString>{"type", "payload"}));
    EXPECT_EQ(c.frame.value("type").toString(), c.type);
    // Comparing whole sets catches a surplus member as well as a missing one, so a new optional
    // member has to be added to the rows that set it.
    EXPECT_EQ(keysOf(payloadOf(c.frame)), QSet<QString>(c.members.begin(), c.members.end()));
  }
}

TEST(WsMessages, OutboundValuesHaveTheirWireForms) {
  const QJsonObject send = payloadOf(ws::sendMessageFrame("c1", "m1", {WsRecipientPayload{"u1", 7, "YQ==", 11}}));
  // QJsonObject keeps its keys sorted, so the compact text is stable and can be compared
  // literally, with ciphertext first and user_id last whatever the insertion order.
  EXPECT_EQ(QJsonDocument(send.value("recipients").toArray()).toJson(QJsonDocument::Compact),
            R"([{"ciphertext":"YQ==","device_id":7,"msg_type":11,"user_id":"u1"}])");
  EXPECT_EQ(payloadOf(ws::presenceFrame(true)).value("state").toString(), "active");
  EXPECT_EQ(payloadOf(ws::presenceFrame(false)).value("state").toString(), "idle");
  // The timestamp is in milliseconds and far above the 32-bit range, so this also fails if the
  // value is narrowed to an int on its way into the frame.
  EXPECT_EQ(payloadOf(ws::readFrame("c", 1700000000123)).value("read_up_to_ts").toInteger(), 1700000000123);
  const QJsonObject forwarded = payloadOf(ws::channelSendFrame("ch", "cm", "", QJsonObject{}, true, 9));
  EXPECT_EQ(forwarded.value("forwarded"), QJsonValue(true));
  // JSON has one number type, which Qt reports as double. The check is that the reply id travels
  // as a number and not as a string.
  EXPECT_TRUE(forwarded.value("reply_to").isDouble());
  EXPECT_EQ(payloadOf(ws::channelReactFrame("ch", "x", 5, true)).value("message_id"), QJsonValue(5));
  EXPECT_EQ(payloadOf(ws::messageAckFrame({"a", "b"})).value("message_ids").toArray(), (QJsonArray{"a", "b"}));
}

TEST(WsMessages, ChannelAttachmentObjectWritesOptionalMembersOnlyWhenPresent) {
  // The empty optionals, the empty blurhash and the empty parts list must leave no trace in the
  // JSON, neither as null nor as an empty value.
  ChannelAttachmentPayload plain{"a1", "file", "sk", std::nullopt, "S0VZ", "TVNL", "doc.pdf", 1234, {}, {}, "", {}};
  EXPECT_EQ(keysOf(plain.toJson()), (QSet<QString>{"attachment_id", "kind", "storage_key", "key", "filename", "size"}));

  ChannelAttachmentPayload full = plain;
  full.kind = "image";
  full.thumbStorageKey = "tsk";
  full.thumbKey = "VEs=";
  full.width = 640;
  full.height = 480;
  full.blurhash = "LKO2?U%2Tw=w]~RBVZRi};RPxuwH";
  full.parts = QList<ChannelAttachmentPayload::Part>{{1, "e1"}, {2, "e2"}};
  const QJsonObject json = full.toJson();
  EXPECT_EQ(keysOf(json), (QSet<QString>{"attachment_id", "kind", "storage_key", "thumb_storage_key", "key",
                                         "thumb_key", "filename", "size", "width", "height", "blurhash", "parts"}));
  EXPECT_EQ(QJsonDocument(json.value("parts").toArray()).toJson(QJsonDocument::Compact),
            R"([{"etag":"e1","part_number":1},{"etag":"e2","part_number":2}])");

  // A thumbnail key without its storage key means nothing to the service.
  ChannelAttachmentPayload keyOnly = plain;
  keyOnly.thumbKey = "VEs=";
  EXPECT_FALSE(keyOnly.toJson().contains("thumb_key"));
}

TEST(WsMessages, SenderKeyFrameThatFitsWholeHasNoSlice) {
  // The ids differ in case on purpose. A plain comparison would put "U2" before "u1", because
  // capitals sort first, while lower-casing puts u1 first. The frame still carries each id as it
  // was given.
  const QList<WsSenderKeyTarget> targets{{"U2", 1, std::nullopt}, {"u1", 3, QString("aGFuZA==")}};
  const auto frames = ws::splitSenderKeyMessage(false, "conv", "msg", "Y2lwaGVy", targets);
  ASSERT_EQ(frames.size(), 1);
  const QJsonObject json = frames[0].toJson();
  EXPECT_EQ(json.value("type").toString(), "send_message");
  const QJsonObject payload = payloadOf(json);
  EXPECT_EQ(keysOf(payload), (QSet<QString>{"conversation_id", "message_id", "ciphertext", "msg_type", "targets"}));
  EXPECT_EQ(payload.value("msg_type"), QJsonValue(12));
  // Ordered by lower-cased user id; a hand-out only where there is one.
  EXPECT_EQ(QJsonDocument(payload.value("targets").toArray()).toJson(QJsonDocument::Compact),
            R"([{"device_id":3,"key_hand_out":"aGFuZA==","user_id":"u1"},{"device_id":1,"user_id":"U2"}])");
  // The size a frame reports for itself must equal the length of its encoded form, since the size
  // limit is judged by that number.
  EXPECT_EQ(frames[0].bytes(), ws::encodeFrame(json).size());
}

TEST(WsMessages, SecretMessageTo150UsersSplitsIntoFramesOf100And50) {
  QList<WsSenderKeyTarget> targets;
  // Padding to three digits makes text order equal number order, so user-099 is the hundredth
  // user. Without it user-10 would sort before user-2 and the expected bounds would be wrong.
  for (int i = 0; i < 150; ++i) targets.append({QStringLiteral("user-%1").arg(i, 3, 10, QChar('0')), 1, std::nullopt});
  // Feeding the list backwards proves that the splitter sorts by itself and does not rely on the
  // caller's order.
  std::reverse(targets.begin(), targets.end());
  const auto frames = ws::splitSenderKeyMessage(true, "chan", "cmid", "Y2lwaGVy", targets);
  ASSERT_EQ(frames.size(), 2);
  EXPECT_EQ(frames[0].targets.size(), 100);
  EXPECT_EQ(frames[1].targets.size(), 50);
  EXPECT_EQ(frames[0].targets.first().userId, "user-000");
  // The first frame has no lower bound and the last no upper one. Here through is inclusive and
  // after exclusive: user-099 is the last target of frame 0, and frame 1 starts at user-100, so
  // the two slices cover all users without overlap.
  EXPECT_EQ(frames[0].slice, (WsFrameSlice{std::nullopt, QString("user-099")}));
  EXPECT_EQ(frames[1].slice, (WsFrameSlice{QString("user-099"), std::nullopt}));
  for (const auto& f : frames) {
    const QJsonObject json = f.toJson();
    EXPECT_EQ(json.value("type").toString(), "secret_send");
    const QJsonObject payload = payloadOf(json);
    EXPECT_EQ(payload.value("channel_id").toString(), "chan");
    EXPECT_EQ(payload.value("client_msg_id").toString(), "cmid");
    EXPECT_EQ(payload.value("ciphertext").toString(), "Y2lwaGVy");
    EXPECT_EQ(payload.value("msg_type"), QJsonValue(12));
  }
  // An open bound is left out of the slice object, so the first frame names just through and the
  // last just after.
  EXPECT_EQ(keysOf(payloadOf(frames[0].toJson()).value("slice").toObject()), QSet<QString>{"through"});
  EXPECT_EQ(keysOf(payloadOf(frames[1].toJson()).value("slice").toObject()), QSet<QString>{"after"});
}

TEST(WsMessages, SplittingKeepsEachUserWholeAndRespectsTheSizeEstimate) {
  // 60 users with two devices each: 50 users fill a frame of 100, the 51st starts the next.
  QList<WsSenderKeyTarget> targets;
  for (int i = 0; i < 60; ++i) {
    const QString user = QStringLiteral("u%1").arg(i, 2, 10, QChar('0'));
    targets.append({user, 1, std::nullopt});
    // Ids that differ only in case count as one user, so u49 and U49 have to land in the same
    // frame. The 120 targets become 100 for u00 to u49 and 20 for u50 to u59.
    targets.append({user.toUpper(), 2, std::nullopt});  // same user in another case
  }
  auto frames = ws::splitSenderKeyMessage(false, "c", "m", "x", targets);
  ASSERT_EQ(frames.size(), 2);
  EXPECT_EQ(frames[0].targets.size(), 100);
  EXPECT_EQ(frames[1].targets.size(), 20);
  // The bound is the lower-cased id, although the same user is also listed as U49.
  EXPECT_EQ(frames[0].slice->through, "u49");
  EXPECT_EQ(frames[1].slice->after, "u49");

  // Large hand-outs: every frame stays within the estimate, and a single oversized user travels alone.
  const QString handOut(20000, 'A');
  QList<WsSenderKeyTarget> heavy;
  for (int i = 0; i < 7; ++i) heavy.append({QStringLiteral("h%1").arg(i), 1, handOut});
  heavy.append({"solo", 1, QString(70000, 'B')});
  frames = ws::splitSenderKeyMessage(false, "c", "m", "x", heavy);
  ASSERT_EQ(frames.size(), 4);
  EXPECT_EQ(frames[0].targets.size(), 3);
  EXPECT_EQ(frames[1].targets.size(), 3);
  EXPECT_EQ(frames[2].targets.size(), 1);
  EXPECT_EQ(frames[3].targets.size(), 1);
  EXPECT_EQ(frames[3].targets.first().userId, "solo");
  // The last frame is left out of the bound because a single user cannot be divided further, so
  // its frame may exceed the estimate.
  for (int i = 0; i < 3; ++i) EXPECT_LE(frames[i].bytes(), ws::kMaxFrameEstimate);
  EXPECT_EQ(frames[2].slice, (WsFrameSlice{QString("h5"), QString("h6")}));
}
