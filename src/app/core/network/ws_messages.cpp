/*
 * Builds the JSON frames that go out over the socket and measures and splits the large ones.
 * Payload types turn themselves into objects, the builder functions wrap a payload in one shared
 * envelope of type and payload, and encodeFrame gives the bytes. Optional fields are left out
 * rather than written as null. splitSenderKeyMessage uses the same encoding to estimate sizes, so
 * a change to a payload's fields also changes where a long recipient list is cut. Nothing here
 * keeps state between calls.
 */
#include "core/network/ws_messages.h"

#include <QJsonDocument>
#include <algorithm>
#include <map>

namespace ravok::network {

QJsonObject WsRecipientPayload::toJson() const {
  return QJsonObject{{"user_id", userId}, {"device_id", deviceId}, {"ciphertext", ciphertext}, {"msg_type", msgType}};
}

QJsonObject WsSenderKeyTarget::toJson() const {
  QJsonObject o{{"user_id", userId}, {"device_id", deviceId}};
  // The test is for presence, not value: a key_hand_out that is set is written whatever it holds.
  if (keyHandOut) o.insert("key_hand_out", *keyHandOut);
  return o;
}

// A missing bound means the slice is open on that side, so the first slice has no "after" and the
// last no "through".
QJsonObject WsFrameSlice::toJson() const {
  QJsonObject o;
  if (after) o.insert("after", *after);
  if (through) o.insert("through", *through);
  return o;
}

// One shape serves two kinds of message: the secret flag switches the frame type and the names of
// both id keys together, while the other fields stay the same. The slice appears only when the
// message was split.
QJsonObject SenderKeyFrame::toJson() const {
  QJsonArray list;
  for (const auto& t : targets) list.append(t.toJson());
  QJsonObject payload;
  payload.insert(secret ? "channel_id" : "conversation_id", scopeId);
  payload.insert(secret ? "client_msg_id" : "message_id", messageId);
  payload.insert("ciphertext", ciphertext);
  payload.insert("msg_type", msgType);
  payload.insert("targets", list);
  if (slice) payload.insert("slice", slice->toJson());
  return ws::frame(secret ? QStringLiteral("secret_send") : QStringLiteral("send_message"), payload);
}

// Encodes the whole frame, ciphertext included, just to count its UTF-8 bytes, so it is costly to
// call in a loop.
qsizetype SenderKeyFrame::bytes() const { return ws::encodeFrame(toJson()).size(); }

QJsonObject ChannelAttachmentPayload::toJson() const {
  QJsonObject o{{"attachment_id", attachmentId}, {"kind", kind}, {"storage_key", storageKey}, {"key", key},
                {"filename", filename},          {"size", size}};
  // The thumbnail's key is written only along with its storage key; a thumbKey without a
  // thumbStorageKey is dropped.
  if (thumbStorageKey) {
    o.insert("thumb_storage_key", *thumbStorageKey);
    if (thumbKey) o.insert("thumb_key", *thumbKey);
  }
  if (width) o.insert("width", *width);
  if (height) o.insert("height", *height);
  if (!blurhash.isEmpty()) o.insert("blurhash", blurhash);
  // A parts list that is set but empty still yields an empty array, unlike one that is not set.
  if (parts) {
    QJsonArray list;
    for (const auto& p : *parts) list.append(QJsonObject{{"part_number", p.partNumber}, {"etag", p.etag}});
    o.insert("parts", list);
  }
  return o;
}

namespace ws {

QJsonObject frame(const QString& type, const QJsonObject& payload) {
  return QJsonObject{{"type", type}, {"payload", payload}};
}

QByteArray encodeFrame(const QJsonObject& frame) { return QJsonDocument(frame).toJson(QJsonDocument::Compact); }

QJsonObject sendMessageFrame(const QString& conversationId, const QString& messageId,
                             const QList<WsRecipientPayload>& recipients) {
  QJsonArray list;
  for (const auto& r : recipients) list.append(r.toJson());
  return frame("send_message", {{"conversation_id", conversationId}, {"message_id", messageId}, {"recipients", list}});
}

QJsonObject messageAckFrame(const QStringList& messageIds) {
  return frame("message_ack", {{"message_ids", QJsonArray::fromStringList(messageIds)}});
}

QJsonObject presenceFrame(bool active) {
  return frame("presence", {{"state", active ? QStringLiteral("active") : QStringLiteral("idle")}});
}

QJsonObject readFrame(const QString& conversationId, qint64 readUpToTs) {
  return frame("read", {{"conversation_id", conversationId}, {"read_up_to_ts", readUpToTs}});
}

QJsonObject channelSendFrame(const QString& channelId, const QString& clientMsgId, const QString& text,
                             const std::optional<QJsonObject>& attachment, bool forwarded,
                             std::optional<qint64> replyTo) {
  QJsonObject payload{{"channel_id", channelId}, {"client_msg_id", clientMsgId}, {"text", text}};
  if (attachment) payload.insert("attachment", *attachment);
  // Written only when true, whereas reply_to below depends on being set, so a reply to 0 would
  // still be sent.
  if (forwarded) payload.insert("forwarded", true);
  if (replyTo) payload.insert("reply_to", *replyTo);
  return frame("channel_send", payload);
}

QJsonObject channelReactFrame(const QString& channelId, const QString& emoji, qint64 messageId, bool on) {
  return frame("channel_react", {{"channel_id", channelId}, {"message_id", messageId}, {"emoji", emoji}, {"on", on}});
}

QJsonObject channelEditFrame(const QString& channelId, qint64 messageId, const QString& text) {
  return frame("channel_edit", {{"channel_id", channelId}, {"message_id", messageId}, {"text", text}});
}

QJsonObject channelDeleteFrame(const QString& channelId, qint64 messageId) {
  return frame("channel_delete", {{"channel_id", channelId}, {"message_id", messageId}});
}

// All five parameters are strings and come in another order than the payload keys, so swapped
// arguments compile and go unnoticed.
QJsonObject channelForwardFrame(const QString& caption, const QString& clientMsgId, const QString& destChannelId,
                                const QString& sourceChannelId, const QString& sourceStorageKey) {
  return frame("channel_forward", {{"source_channel_id", sourceChannelId},
                                   {"source_storage_key", sourceStorageKey},
                                   {"dest_channel_id", destChannelId},
                                   {"client_msg_id", clientMsgId},
                                   {"caption", caption}});
}

QJsonObject commandUseFrame(const QJsonObject& blanks, const QString& botId, const QString& channelId,
                            const QString& clientCmdId, const QString& command) {
  return frame("command_use", {{"client_cmd_id", clientCmdId},
                               {"channel_id", channelId},
                               {"bot_id", botId},
                               {"command", command},
                               {"blanks", blanks}});
}

// The caller's type becomes the frame type unchecked, as in the two call frames below.
QJsonObject voicePresenceFrame(const QString& channelId, const QString& type) {
  return frame(type, {{"channel_id", channelId}});
}

QJsonObject voiceKeyFrame(const QString& channelId, int keyVersion, const QJsonArray& recipients) {
  return frame("voice_key", {{"channel_id", channelId}, {"key_version", keyVersion}, {"recipients", recipients}});
}

QJsonObject callSignalFrame(const QString& callId, const QString& conversationId, const QJsonArray& recipients,
                            const QString& type, bool video) {
  QJsonObject payload{{"conversation_id", conversationId}, {"call_id", callId}, {"recipients", recipients}};
  if (video) payload.insert("video", true);
  return frame(type, payload);
}

QJsonObject callControlFrame(const QString& callId, const QString& conversationId, const QString& peerUserId,
                             const QString& type) {
  QJsonObject payload{{"conversation_id", conversationId}, {"to_user", peerUserId}};
  // An empty call id leaves the key out instead of sending an empty string.
  if (!callId.isEmpty()) payload.insert("call_id", callId);
  return frame(type, payload);
}

// Cuts one message into frames that repeat its id and ciphertext, each with a share of the
// targets. A user's devices are never spread over two frames, even when that user alone exceeds a
// limit. No targets gives one frame with an empty list.
QList<SenderKeyFrame> splitSenderKeyMessage(bool secret, const QString& scopeId, const QString& messageId,
                                            const QString& ciphertext, const QList<WsSenderKeyTarget>& targets) {
  // std::map orders keys by QString's operator<, which compares UTF-16 code units.
  std::map<QString, QList<WsSenderKeyTarget>> groups;
  // Ids differing only in case share a group: "Ab" and "aB" both land under "ab". The targets keep
  // their own spelling; only the keys, and so the slice bounds, are lower case.
  for (const auto& t : targets) groups[t.userId.toLower()].append(t);

  SenderKeyFrame base;
  base.secret = secret;
  base.scopeId = scopeId;
  base.messageId = messageId;
  base.ciphertext = ciphertext;
  base.msgType = 12;

  QString longestKey;
  for (const auto& [key, group] : groups) {
    if (key.toUtf8().size() > longestKey.toUtf8().size()) longestKey = key;
  }
  SenderKeyFrame empty = base;
  // Puts the longest key in both bounds so that the starting estimate leaves room for a slice,
  // before it is known whether one is needed.
  empty.slice = WsFrameSlice{longestKey, longestKey};
  const qsizetype emptyBytes = empty.bytes();

  struct Chunk {
    QList<WsSenderKeyTarget> targets;
    qsizetype estimate = 0;
    QString lastKey;
  };
  QList<Chunk> chunks;
  chunks.append(Chunk{{}, emptyBytes, {}});
  for (const auto& [key, group] : groups) {
    qsizetype groupBytes = 0;
    // The extra byte is the comma between targets: two of 40 and 42 bytes count as 84, one more
    // than the array needs.
    for (const auto& t : group) groupBytes += encodeFrame(t.toJson()).size() + 1;
    Chunk& current = chunks.last();
    // The first test keeps an oversized group from leaving an empty chunk before it. Reaching a
    // limit exactly still fits.
    if (!current.targets.isEmpty() && (current.targets.size() + group.size() > kMaxTargetsPerFrame ||
                                       current.estimate + groupBytes > kMaxFrameEstimate)) {
      chunks.append(Chunk{{}, emptyBytes, {}});
    }
    // Fetched again because the append above may have moved the chunks and left the earlier
    // reference dangling.
    Chunk& into = chunks.last();
    into.targets.append(group);
    into.estimate += groupBytes;
    // Groups arrive in ascending key order, so this is the highest key in the chunk.
    into.lastKey = key;
  }

  QList<SenderKeyFrame> frames;
  for (qsizetype i = 0; i < chunks.size(); ++i) {
    SenderKeyFrame f = base;
    f.targets = chunks[i].targets;
    // Slices join without gap or overlap: "after" excludes its key, "through" includes it. Chunks
    // ending at b, d and f give through b; after b through d; after d. A single frame carries no
    // slice.
    if (chunks.size() > 1) {
      WsFrameSlice slice;
      if (i > 0) slice.after = chunks[i - 1].lastKey;
      if (i + 1 < chunks.size()) slice.through = chunks[i].lastKey;
      f.slice = slice;
    }
    frames.append(f);
  }
  return frames;
}

}  // namespace ws
}  // namespace ravok::network
