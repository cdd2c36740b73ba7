#pragma once
// The real-time socket of the loopback service: one socket per signed-in device on "/v1/ws",
// relaying direct, group and secret-channel messages to the devices of their members and keeping
// each delivery until that device acknowledges it. A message id is stored and delivered once; a
// send that does not address every current device of its members gets "device_set_mismatch". A
// direct send between users of whom one blocked the other gets "PEER_BLOCKED", one to a deleted
// account "ACCOUNT_DELETED". Plain channel messages ("channel_send", "channel_forward") are stored
// and answered with "channel_ack". A test may have a device's next sends refused with any code.

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QWebSocketServer>

class QTcpSocket;
class QWebSocket;

namespace ravok::devservice {

class ServiceCore;

class Relay : public QObject {
  Q_OBJECT
 public:
  explicit Relay(ServiceCore& core, QObject* parent = nullptr);
  ~Relay() override;

  // Takes over a TCP connection whose upgrade request has been admitted (and not yet read).
  void adopt(QTcpSocket* socket);
  // Sends to every delivery socket of a device (not to its acknowledgement sockets).
  void sendToDevice(qint64 deviceId, const QJsonObject& frame);
  // Tells the user's own devices and everyone who shares a conversation with the user which
  // devices the user now has ("device_changed", kept until acknowledged like a message).
  void announceDevices(const QString& userId);
  // An event for every device of the users: a kept one gets a "message_id" and stays until each
  // device acknowledges it; another goes only to the sockets open now.
  void tellUsers(const QStringList& userIds, const QString& type, QJsonObject payload, bool kept);
  void closeDevice(qint64 deviceId, const QString& reason);
  void closeUser(const QString& userId, const QString& reason);
  void closeAll();

 private:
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
  // A new message reaches every member of the server as "channel_message".
  void storeChannelMessage(QWebSocket* socket, const Peer& peer, const QString& channelId, const QString& clientMsgId,
                           const QString& text, const std::optional<QJsonObject>& attachment, bool forwarded,
                           std::optional<qint64> replyTo = std::nullopt);
  // "channel_delete" by the author or the server's owner: "channel_message_deleted" to the members.
  void relayChannelDelete(const Peer& peer, const QJsonObject& payload);
  void deliverPending(QWebSocket* socket, qint64 deviceId);
  void sendToUser(const QString& userId, const QJsonObject& frame);
  void pushDelivery(qint64 deviceId, const QString& text);
  static void send(QWebSocket* socket, const QJsonObject& frame);

  ServiceCore& core_;
  QWebSocketServer server_;
  QHash<QWebSocket*, Peer> peers_;
};

}  // namespace ravok::devservice
