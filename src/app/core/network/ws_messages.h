#pragma once
// The real-time vocabulary, outbound side: the records the send operations take, the JSON of every
// frame the app writes, and the splitting of a large sender-key message into frames the service
// accepts (at most 100 targets and about 64 KiB each).
//
// Every frame is {"type": ..., "payload": {...}}. Builders return the whole frame.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ravok::network {

// One device that receives its own ciphertext.
struct WsRecipientPayload {
  QString userId;
  qint64 deviceId = 0;
  QString ciphertext;  // base64
  int msgType = 0;

  QJsonObject toJson() const;
  bool operator==(const WsRecipientPayload&) const = default;
};

// One device that receives a sender-key message, with the key hand-out it still lacks.
struct WsSenderKeyTarget {
  QString userId;
  qint64 deviceId = 0;
  std::optional<QString> keyHandOut;  // base64

  QJsonObject toJson() const;
  bool operator==(const WsSenderKeyTarget&) const = default;
};

// Where one frame of a split sender-key message sits, by lower-cased user id.
struct WsFrameSlice {
  std::optional<QString> after;
  std::optional<QString> through;

  QJsonObject toJson() const;
  bool operator==(const WsFrameSlice&) const = default;
};

// One frame of a message encrypted once with a sender key.
struct SenderKeyFrame {
  bool secret = false;  // "secret_send" to a secret channel, else "send_message" to a group
  QString scopeId;      // conversation id, or channel id of a secret channel
  QString messageId;    // message id, or the client message id of a secret-channel message
  QString ciphertext;   // base64
  int msgType = 12;
  QList<WsSenderKeyTarget> targets;
  std::optional<WsFrameSlice> slice;

  QJsonObject toJson() const;
  // UTF-8 length of the frame's JSON text.
  qsizetype bytes() const;
  bool operator==(const SenderKeyFrame&) const = default;
};

// The attachment object of "channel_send".
struct ChannelAttachmentPayload {
  struct Part {
    int partNumber = 0;
    QString etag;
    bool operator==(const Part&) const = default;
  };
  QString attachmentId;
  QString kind;  // "image", "video" or "file"
  QString storageKey;
  std::optional<QString> thumbStorageKey;
  QString key;                      // base64 of the blob key
  std::optional<QString> thumbKey;  // written only beside thumbStorageKey
  QString filename;
  qint64 size = 0;
  std::optional<int> width;
  std::optional<int> height;
  QString blurhash;                  // written only when not empty
  std::optional<QList<Part>> parts;  // an upload in parts the service has not committed yet

  QJsonObject toJson() const;
  bool operator==(const ChannelAttachmentPayload&) const = default;
};

namespace ws {

constexpr int kMaxAckIds = 100;
constexpr int kMaxTargetsPerFrame = 100;
constexpr qsizetype kMaxFrameEstimate = 65535;

QJsonObject frame(const QString& type, const QJsonObject& payload);
// Compact JSON text of a frame, as written to the socket.
QByteArray encodeFrame(const QJsonObject& frame);

QJsonObject sendMessageFrame(const QString& conversationId, const QString& messageId,
                             const QList<WsRecipientPayload>& recipients);
QJsonObject messageAckFrame(const QStringList& messageIds);
QJsonObject presenceFrame(bool active);
QJsonObject readFrame(const QString& conversationId, qint64 readUpToTs);
QJsonObject channelSendFrame(const QString& channelId, const QString& clientMsgId, const QString& text,
                             const std::optional<QJsonObject>& attachment, bool forwarded,
                             std::optional<qint64> replyTo);
QJsonObject channelReactFrame(const QString& channelId, const QString& emoji, qint64 messageId, bool on);
QJsonObject channelEditFrame(const QString& channelId, qint64 messageId, const QString& text);
QJsonObject channelDeleteFrame(const QString& channelId, qint64 messageId);
QJsonObject channelForwardFrame(const QString& caption, const QString& clientMsgId, const QString& destChannelId,
                                const QString& sourceChannelId, const QString& sourceStorageKey);
QJsonObject commandUseFrame(const QJsonObject& blanks, const QString& botId, const QString& channelId,
                            const QString& clientCmdId, const QString& command);
QJsonObject voicePresenceFrame(const QString& channelId, const QString& type);
QJsonObject voiceKeyFrame(const QString& channelId, int keyVersion, const QJsonArray& recipients);
QJsonObject callSignalFrame(const QString& callId, const QString& conversationId, const QJsonArray& recipients,
                            const QString& type, bool video);
QJsonObject callControlFrame(const QString& callId, const QString& conversationId, const QString& peerUserId,
                             const QString& type);

// Splits one sender-key message into the frames the service receives: targets grouped by lower-cased
// user id in ascending order, a user's devices never split across frames, a new frame started before
// it would pass 100 targets or the size estimate of 65535 bytes. A message that fits whole gets no
// slice.
QList<SenderKeyFrame> splitSenderKeyMessage(bool secret, const QString& scopeId, const QString& messageId,
                                            const QString& ciphertext, const QList<WsSenderKeyTarget>& targets);

}  // namespace ws
}  // namespace ravok::network
