#pragma once
// The real-time socket of the loopback service: one socket per signed-in device on "/v1/ws",
// relaying direct, group and secret-channel messages to the devices of their members and keeping
// each delivery until that device acknowledges it. A message id is stored and delivered once; a
// send that does not address every current device of its members gets "device_set_mismatch". A
// direct send or call frame between users of whom one blocked the other gets "PEER_BLOCKED", a
// send to a deleted account "ACCOUNT_DELETED". Plain channel messages ("channel_send", "channel_forward") are stored
// and answered with "channel_ack"; their edits, deletions and reactions, and every channel event,
// reach only the members who see the channel. Slash commands ("command_use") go to the server's
// test bots, which answer in the channel or privately. A test may have a device's next sends
// refused with any code, and may have the echo of its channel messages come before their
// acknowledgement.
// Receipts for a device that is away are held for it (each "delivered", the latest "read" per
// conversation) and handed over when it connects. A device's "presence" reaches the user's friends
// as "friend_presence" ("offline" once the user's last socket closes, and all along while the user
// appears offline; new friends hear each other's at once), and "voice_join" and "voice_leave"
// reach a voice channel's server as "voice_presence"; every delivery socket that connects hears the
// roster of each voice channel its user sees, so that one that was away holds no roster it missed.

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWebSocketServer>
#include <functional>
#include <optional>
#include <utility>

class QTcpSocket;
class QWebSocket;

namespace ravok::devservice {

class ServerModel;
class ServiceCore;

class Relay : public QObject {
  Q_OBJECT
 public:
  explicit Relay(ServiceCore& core, QObject* parent = nullptr);
  ~Relay() override;

  // Takes over a TCP connection whose upgrade request has been admitted (and not yet read).
  void adopt(QTcpSocket* socket);
  // The same for a bot program's connection to "/v1/bots/ws" (relay_bots.cpp).
  void adoptBot(QTcpSocket* socket);
  bool botProgramConnected(const QString& botId) const;
  // Closes the bot's program, if one is connected: its key changed, or the bot is gone or off.
  void letBotGo(const QString& botId);
  // Sends to every delivery socket of a device (not to its acknowledgement sockets).
  void sendToDevice(qint64 deviceId, const QJsonObject& frame);
  // Tells the user's own devices and everyone who shares a conversation with the user which
  // devices the user now has ("device_changed", kept until acknowledged like a message).
  void announceDevices(const QString& userId);
  // An event for every device of the users: a kept one gets a "message_id" and stays until each
  // device acknowledges it; another goes only to the sockets open now.
  void tellUsers(const QStringList& userIds, const QString& type, QJsonObject payload, bool kept);
  // "server_permissions_changed" to the sockets of a server's members open now.
  void tellPermissionsChanged(const QString& serverId);
  // The user chose to appear offline, or stopped: friends hear what they now see.
  void retellPresence(const QString& userId);
  // Two users became friends (each hears the other's presence) or stopped being friends (`ended`:
  // each hears the other as offline).
  void friendshipChanged(const QString& a, const QString& b, bool ended);
  // A text posted into a plain channel by a user from none of their devices; the message's id.
  qint64 postAs(const QString& userId, const QString& channelId, const QString& text);
  // From now on the device's channel messages reach their viewers before it gets "channel_ack".
  void setEchoBeforeAck(qint64 deviceId, bool echoFirst);
  // Voice rooms as the moderation routes reach them (ServiceCore::VoicePort).
  std::optional<QString> voiceChannelOf(const QString& serverId, const QString& userId) const;
  void moveVoice(const QString& userId, const QString& toChannelId, const QString& byUserId);
  void disconnectVoice(const QString& userId, const QString& byUserId);
  void tellVoiceRoster(const QString& channelId);
  // Test seats: users put into a voice channel's presence as if they had joined (no socket, no
  // media), each with the flags their occupant entry carries; told to the channel's viewers.
  struct VoiceSeat {
    QString userId;
    bool sharing = false;
    bool camera = false;
    bool serverMuted = false;
    bool bot = false;
  };
  // False for a channel that is not a voice channel, or a user who is not in its server.
  bool seatInVoice(const QString& channelId, const QList<VoiceSeat>& seats);
  // The same, only when what it would tell differs from what it told last (the SFU's publications
  // change often; the sharing and camera flags seldom).
  void retellVoiceRosterIfChanged(const QString& channelId);
  // The voice channels the user sits in.
  QStringList voiceChannelsOf(const QString& userId) const;
  // Whether a member shares their screen and has the camera on in the channel's SFU room.
  std::function<std::pair<bool, bool>(const QString& channelId, const QString& userId)> voicePublishing;
  // From now on, the deliveries a device finds waiting when it connects come in an order shuffled
  // with `seed` (none: the order they were queued).
  void shuffleDeliveries(qint64 deviceId, std::optional<quint32> seed);
  // The device's next "call_invite" is refused with "try_again" and its call id (relay_calls.cpp).
  void refuseNextInvite(qint64 deviceId);
  // A voice channel went away: its viewers and occupants hear "voice_channel_closed".
  void voiceChannelClosed(const QString& channelId, const QString& serverId, const QStringList& viewers);
  void closeDevice(qint64 deviceId, const QString& reason);
  void closeUser(const QString& userId, const QString& reason);
  void closeAll();

 private:
  void tellVoiceRoster(const QString& channelId, bool onlyChanges);
  // The occupants of a voice channel as "voice_presence" carries them.
  QJsonArray voiceOccupants(const ServerModel& server, const QString& channelId);
  struct Peer {
    QString userId;
    qint64 deviceId = 0;
    bool ackOnly = false;  // the short-lived socket that only acknowledges
  };

  void onConnection();
  void onText(QWebSocket* socket, const QString& text);
  // "send_message": pairwise ciphertexts per device, or one sender-key message (or one slice of it).
  void relayMessage(QWebSocket* socket, const Peer& peer, const QJsonObject& payload);
  // "secret_send" to the readers of a secret channel, acknowledged per frame.
  void relaySecret(QWebSocket* socket, const Peer& peer, const QJsonObject& payload);
  void acknowledge(const Peer& peer, const QJsonObject& payload);
  void relayRead(QWebSocket* socket, const Peer& peer, const QJsonObject& payload);
  // "channel_send" and "channel_forward" into a plain channel of a server the sender is in
  // (relay_channels.cpp).
  void relayChannelSend(QWebSocket* socket, const Peer& peer, const QJsonObject& payload);
  void relayChannelForward(QWebSocket* socket, const Peer& peer, const QJsonObject& payload);
  // A new message reaches every member who sees the channel as "channel_message"; the sending
  // socket (none for a post of the service's own) gets "channel_ack" before or after that. The
  // message's id.
  // A bot's answer names the command use it answers.
  struct CommandAnswer {
    QString commandId;
    QString usedBy;
    QString usedCommand;
  };
  qint64 storeChannelMessage(QWebSocket* socket, const Peer& peer, const QString& channelId, const QString& clientMsgId,
                             const QString& text, const std::optional<QJsonObject>& attachment, bool forwarded,
                             std::optional<qint64> replyTo = std::nullopt,
                             const std::optional<CommandAnswer>& answering = std::nullopt);
  // "channel_delete" by the author or a holder of manage_messages: "channel_message_deleted".
  void relayChannelDelete(const Peer& peer, const QJsonObject& payload);
  // "channel_edit" by the author: "channel_message_edited".
  void relayChannelEdit(const Peer& peer, const QJsonObject& payload);
  // "channel_react": adding takes add_reactions, taking one's own back nothing; "channel_reaction".
  void relayChannelReact(const Peer& peer, const QJsonObject& payload);
  // "command_use" for a seated test bot: "command_ack", then "command_state" and its answer.
  void relayCommandUse(QWebSocket* socket, const Peer& peer, const QJsonObject& payload);
  // Bot programs (relay_bots.cpp): the proof of the key, the command list, thinking and answers.
  void onBotConnection();
  void onBotText(QWebSocket* socket, const QString& text);
  // A command use for a bot whose program is connected goes to that program; false when none is.
  bool handToBotProgram(QWebSocket* asker, const QString& askerUserId, const QString& clientCmdId,
                        const QString& serverId, const QString& channelId, const QString& botId, const QString& command,
                        const QString& commandId, const QJsonObject& blanks);
  struct PendingUse {
    QString askerUserId;
    QPointer<QWebSocket> askerSocket;
    QString clientCmdId;
    QString channelId;
    QString botId;
    QString command;
  };
  // An event about a channel to the members who see it.
  void tellViewers(const QString& channelId, const QString& type, const QJsonObject& payload);
  void deliverPending(QWebSocket* socket, qint64 deviceId);
  // relay_calls.cpp: sealed seeds to the devices they name, controls to the other member.
  void relayCallSignal(QWebSocket* socket, const Peer& peer, const QString& type, const QJsonObject& payload);
  void relayCallControl(QWebSocket* socket, const Peer& peer, const QString& type, const QJsonObject& payload);
  void relayVoiceKey(const Peer& peer, const QJsonObject& payload);
  // relay_presence.cpp
  // A receipt to each device of `userId`: sent to the open ones, held for the others under `key`
  // (a later "read" replaces an earlier one, never the other way round).
  void sendReceipt(const QString& userId, const QString& key, const QJsonObject& frame, qint64 atMs);
  void handOverReceipts(QWebSocket* socket, qint64 deviceId);
  void relayPresence(const Peer& peer, const QJsonObject& payload);
  void relayVoice(const Peer& peer, const QString& type, const QJsonObject& payload);
  void tellFriendsOf(const QString& userId, const QString& state);
  // The user's last delivery socket closed: friends hear "offline" and voice channels lose them.
  void userWentAway(const QString& userId);
  void sendKnownPresence(QWebSocket* socket, const QString& userId);
  // Every voice channel the user sees, empty ones too: a socket that was away missed the changes.
  void sendVoiceRosters(QWebSocket* socket, const QString& userId);
  // What friends see of the user now: "online", "away", or empty (offline).
  QString shownPresence(const QString& userId);
  bool hasDeliverySocket(const QString& userId) const;
  void sendToUser(const QString& userId, const QJsonObject& frame);
  // The service time of a new message: never the same twice, so that the notes of one message are
  // ordered by it wherever they arrive in another order.
  qint64 stamp();
  void pushDelivery(qint64 deviceId, const QString& text);
  static void send(QWebSocket* socket, const QJsonObject& frame);

  ServiceCore& core_;
  QWebSocketServer server_;
  QHash<QWebSocket*, Peer> peers_;
  // The state each user last reported ("online" or "away"), while a socket of theirs is open.
  QHash<QString, QString> presence_;
  // Who is in each voice channel now, in the order they joined.
  QHash<QString, QStringList> voiceRooms_;
  // The flags of test seats, by "<channel id>:<user id>", until the user leaves the channel.
  QHash<QString, VoiceSeat> seated_;
  QHash<QString, QJsonArray> toldOccupants_;
  QHash<qint64, quint32> shuffles_;
  QSet<qint64> echoFirst_;
  QSet<qint64> refusedInvites_;
  qint64 lastStamp_ = 0;
  QWebSocketServer botServer_;
  QHash<QWebSocket*, QString> botPeers_;  // a program's bot, empty until its key is proven
  QHash<QString, QWebSocket*> botPrograms_;
  QHash<QString, PendingUse> pendingUses_;  // by command id, until answered
};

}  // namespace ravok::devservice
