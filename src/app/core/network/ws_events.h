#pragma once
// The real-time vocabulary, inbound side: one record per frame type the service sends, read from a
// WsEvent. A frame whose required members are missing or of the wrong form reads as nullopt and is
// ignored by its reader; optional members that are missing or malformed take their defaults.
// Numbers are read as any JSON number cut to an integer; flags are true only for JSON true.
//
// "channel_message" carries one channel message, read by the channel message records.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/network/ws_manager.h"

namespace ravok::network {

struct WsNewMessage {
  QString conversationId;
  QString fromUser;
  QString ciphertext;
  int msgType = 0;
  QString messageId;
  qint64 serverTs = 0;
  std::optional<QString> fromUsername;
  std::optional<QString> fromDisplayName;
  qint64 fromDevice = 1;
  std::optional<QString> keyHandOut;  // none when absent or empty

  static std::optional<WsNewMessage> read(const WsEvent& event);
};

struct WsSecretMessage {
  QString channelId;
  QString clientMsgId;
  QString fromUser;
  QString ciphertext;
  int msgType = 0;
  qint64 serverTs = 0;
  std::optional<QString> keyHandOut;
  std::optional<QString> messageId;
  qint64 fromDevice = 1;
  std::optional<QString> serverId;

  static std::optional<WsSecretMessage> read(const WsEvent& event);
};

struct WsSecretReaders {
  QString channelId;  // not empty
  QString serverId;
  qint64 revision = 0;
  bool gone = false;
  QStringList readers;  // when not gone
  std::optional<QString> byUserId;
  std::optional<QString> messageId;

  static std::optional<WsSecretReaders> read(const WsEvent& event);
};

struct WsPrekeysLow {
  static std::optional<WsPrekeysLow> read(const WsEvent& event);
};

struct WsReceipt {
  enum class Status { Delivered, Read };
  Status status = Status::Delivered;
  std::optional<QString> conversationId;
  std::optional<QString> messageId;
  std::optional<qint64> timestamp;

  // With a conversation and a time it covers the whole conversation up to that time.
  bool isWatermark() const { return conversationId && timestamp; }
  static std::optional<WsReceipt> read(const WsEvent& event);
};

struct WsMemberChanged {
  enum class Action { Added, Removed, Left };
  QString conversationId;
  Action action = Action::Added;
  QString userId;
  std::optional<QString> username;
  std::optional<QString> byUserId;
  std::optional<QString> messageId;

  static std::optional<WsMemberChanged> read(const WsEvent& event);
};

struct WsGroupCreated {
  QString conversationId;
  QString createdBy;
  std::optional<QString> createdByUsername;
  std::optional<QString> groupNameEnc;   // base64 of the UTF-8 name
  std::optional<QStringList> memberIds;  // none without a list; entries that are not strings skipped
  std::optional<QDateTime> createdAt;
  std::optional<QString> messageId;

  static std::optional<WsGroupCreated> read(const WsEvent& event);
};

struct WsDirectCreated {
  QString conversationId;  // the three ids not empty
  QString createdBy;
  QString participantId;
  std::optional<QString> createdByUsername;
  std::optional<QString> createdByDisplayName;
  std::optional<QString> participantUsername;
  std::optional<QString> participantDisplayName;
  std::optional<QDateTime> createdAt;
  std::optional<QString> messageId;

  static std::optional<WsDirectCreated> read(const WsEvent& event);
};

struct WsGroupUpdated {
  QString conversationId;  // not empty
  std::optional<QString> groupNameEnc;
  // Outer: the member was present (even as null); inner: the stamp, none for no icon.
  std::optional<std::optional<QString>> icon;
  std::optional<QString> messageId;

  static std::optional<WsGroupUpdated> read(const WsEvent& event);
};

struct WsDeviceChanged {
  QString userId;
  QList<qint64> activeDevices;
  std::optional<QString> messageId;

  static std::optional<WsDeviceChanged> read(const WsEvent& event);
};

struct WsFriendshipChanged {
  enum class State { PendingIncoming, PendingOutgoing, Accepted, None };
  QString userId;
  State state = State::None;
  std::optional<QString> username;
  std::optional<QString> displayName;
  std::optional<QString> avatar;

  static std::optional<WsFriendshipChanged> read(const WsEvent& event);
};

struct WsOwnProfileChanged {
  std::optional<QString> messageId;
  static std::optional<WsOwnProfileChanged> read(const WsEvent& event);
};

struct WsUserDeleted {
  QString userId;
  std::optional<QString> messageId;
  static std::optional<WsUserDeleted> read(const WsEvent& event);
};

struct WsBlockChanged {
  QString userId;  // not empty
  bool blocked = false;
  std::optional<QString> username;
  std::optional<QString> messageId;
  static std::optional<WsBlockChanged> read(const WsEvent& event);
};

struct WsDeviceSetMismatch {
  struct User {
    QString userId;
    QList<qint64> activeDeviceIds;
  };
  std::optional<QString> clientMsgId;
  std::optional<QString> channelId;  // a secret-channel send
  QList<User> users;

  // Names no send: every queued send is to fail.
  bool namesNoSend() const { return !clientMsgId && !channelId; }
  static std::optional<WsDeviceSetMismatch> read(const WsEvent& event);
};

struct WsSecretAck {
  QString clientMsgId;
  static std::optional<WsSecretAck> read(const WsEvent& event);
};

struct WsError {
  std::optional<QString> code;
  std::optional<QString> message;
  std::optional<qint64> retryAfterSeconds;
  std::optional<QString> clientMsgId;
  std::optional<QString> clientCmdId;
  std::optional<QString> callId;
  static std::optional<WsError> read(const WsEvent& event);
};

struct WsVoiceOccupant {
  QString userId;
  QString username;
  QString displayName;
  bool isSharing = false;
  bool isCameraOn = false;
  bool isServerMuted = false;
  bool isBot = false;
};

struct WsVoicePresence {
  QString channelId;                 // not empty
  QList<WsVoiceOccupant> occupants;  // empty: the channel is empty
  static std::optional<WsVoicePresence> read(const WsEvent& event);
};

struct WsFriendPresence {
  enum class State { Online, Away, Offline };
  QString userId;
  State state = State::Offline;
  static std::optional<WsFriendPresence> read(const WsEvent& event);
};

struct WsVoiceKey {
  QString channelId;
  QString fromUser;
  QString ciphertext;
  qint64 fromDevice = 1;
  qint64 keyVersion = 0;
  int msgType = 3;
  static std::optional<WsVoiceKey> read(const WsEvent& event);
};

// The moderator named by voice moderation frames.
struct WsModerator {
  QString userId;
  std::optional<QString> username;
  std::optional<QString> displayName;
};

struct WsVoiceDisconnected {
  QString channelId;  // not empty
  WsModerator by;
  static std::optional<WsVoiceDisconnected> read(const WsEvent& event);
};

struct WsVoiceMoved {
  QString fromChannelId;  // both not empty
  QString toChannelId;
  WsModerator by;
  static std::optional<WsVoiceMoved> read(const WsEvent& event);
};

struct WsVoiceChannelClosed {
  QString channelId;
  static std::optional<WsVoiceChannelClosed> read(const WsEvent& event);
};

// "server_permissions_changed", "bot_commands_changed" and "server_members_changed".
struct WsServerChanged {
  QString type;
  QString serverId;
  static std::optional<WsServerChanged> read(const WsEvent& event);
};

// "call_invite" and "call_key".
struct WsCallSignal {
  QString type;
  QString fromUser;
  QString conversationId;
  qint64 fromDevice = 0;
  QString ciphertext;
  int msgType = 0;
  QString callId;  // empty when missing
  std::optional<QString> messageId;
  qint64 keyVersion = 0;
  bool video = false;
  std::optional<qint64> sentAt;
  static std::optional<WsCallSignal> read(const WsEvent& event);
};

// "call_accept", "call_decline", "call_busy", "call_cancel" and "call_hangup".
struct WsCallControl {
  QString type;
  QString fromUser;
  QString conversationId;
  std::optional<QString> callId;
  std::optional<QString> toUser;
  static std::optional<WsCallControl> read(const WsEvent& event);
};

struct WsChannelMessageEdited {
  QString channelId;
  qint64 messageId = 0;
  QString text;
  qint64 editedAt = 0;
  static std::optional<WsChannelMessageEdited> read(const WsEvent& event);
};

struct WsChannelMessageDeleted {
  QString channelId;
  qint64 messageId = 0;
  bool byModerator = false;
  static std::optional<WsChannelMessageDeleted> read(const WsEvent& event);
};

struct WsChannelReaction {
  QString channelId;
  qint64 messageId = 0;
  QString emoji;
  QString userId;
  bool on = false;
  static std::optional<WsChannelReaction> read(const WsEvent& event);
};

struct WsChannelAck {
  QString clientMsgId;
  qint64 messageId = 0;
  std::optional<qint64> serverTs;  // the receiver's clock stands in when missing
  static std::optional<WsChannelAck> read(const WsEvent& event);
};

struct WsCommandAck {
  QString clientCmdId;
  QString commandId;
  static std::optional<WsCommandAck> read(const WsEvent& event);
};

struct WsCommandState {
  enum class State { Thinking, NoAnswer, Offline, SwitchedOff };
  QString clientCmdId;
  State state = State::Thinking;
  static std::optional<WsCommandState> read(const WsEvent& event);
};

struct WsCommandPrivateAnswer {
  QString channelId;
  QString commandId;
  QString botId;
  QString usedCommand;
  QString text;
  std::optional<qint64> serverTs;
  static std::optional<WsCommandPrivateAnswer> read(const WsEvent& event);
};

namespace ws {

// Frame types whose "message_id" the router acknowledges after handling them.
bool isAcknowledgedType(const QString& type);
// The "message_id" of the frame types acknowledged whenever it is a string, handled or not
// ("secret_readers", "own_profile_changed", "user_deleted", "block_changed").
std::optional<QString> alwaysAcknowledgedId(const WsEvent& event);

}  // namespace ws
}  // namespace ravok::network
