#pragma once
// The voice channels' signalling over the socket: joining and leaving a channel, the own media
// seed sealed to the other members' devices and theirs opened, and the service's moderation and
// closing events as typed values for the voice channel's state holder. Nothing is buffered: a
// value published while nobody listens is lost. The directory of a server's voice channels lives
// here too.
//
// Main thread. Received frames never raise (incomplete or undecryptable ones are dropped
// silently); sends raise the socket's WsStateError to the caller; a recipient whose seal fails is
// only left out.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/calls/call_crypto.h"
#include "core/crypto/secret_bytes.h"
#include "core/network/server_api.h"
#include "core/network/ws_manager.h"
#include "core/storage/token_storage.h"
#include "core/sync/router_ports.h"
#include "core/sync/voice_presence.h"

namespace ravok::roommedia {

struct VoiceKeyEvent {
  QString channelId;
  QString fromUser;
  qint64 fromDevice = 0;
  std::shared_ptr<const crypto::SecretBytes> seed;
  qint64 keyVersion = 0;
  // The sender's room identity: user, ":", device.
  QString identity() const { return fromUser + QLatin1Char(':') + QString::number(fromDevice); }
};

struct VoiceModerator {
  QString byUserId;
  std::optional<QString> byUsername;     // an empty one is none
  std::optional<QString> byDisplayName;  // an empty one is none
  // The trimmed display name, else the trimmed username, else none.
  std::optional<QString> name() const;
  bool operator==(const VoiceModerator&) const = default;
};

struct VoiceMoveOrder {
  VoiceModerator moderator;
  QString fromChannelId;
  QString toChannelId;
  bool operator==(const VoiceMoveOrder&) const = default;
};
struct VoiceDisconnectOrder {
  VoiceModerator moderator;
  QString channelId;
  bool operator==(const VoiceDisconnectOrder&) const = default;
};
using VoiceModerationOrder = std::variant<VoiceMoveOrder, VoiceDisconnectOrder>;

struct VoiceChannelEntry {
  QString id;
  QString name;
  bool operator==(const VoiceChannelEntry&) const = default;
};

class VoiceChannelDirectory {
 public:
  virtual ~VoiceChannelDirectory() = default;
  virtual QCoro::Task<QList<VoiceChannelEntry>> voiceChannelsOf(QString serverId) = 0;
};

// A server's voice channels in the listed order, through the server API.
class ServerVoiceChannelDirectory final : public VoiceChannelDirectory {
 public:
  using ChannelLister = std::function<QCoro::Task<QList<network::ChannelSummary>>(QString serverId)>;
  explicit ServerVoiceChannelDirectory(ChannelLister list) : list_(std::move(list)) {}
  QCoro::Task<QList<VoiceChannelEntry>> voiceChannelsOf(QString serverId) override;

 private:
  ChannelLister list_;
};

class VoiceChannelSignalingService final : public sync::VoiceSignals {
 public:
  VoiceChannelSignalingService(network::WsManager& socket, calls::CallCrypto& crypto, storage::SignedInDevice& signedIn,
                               const sync::VoicePresenceStore& presence);
  ~VoiceChannelSignalingService() override;

  void sendJoin(const QString& channelId);
  void sendLeave(const QString& channelId);
  struct Recipient {
    qint64 deviceId = 0;
    QString userId;
  };
  // One "voice_key" frame with every recipient whose seal worked; nothing when none did.
  QCoro::Task<void> sendKey(QString channelId, qint64 keyVersion, QList<Recipient> recipients, crypto::ByteView seed);

  // sync::VoiceSignals
  void handleInboundKey(const QJsonObject& payload) override;
  void handleInboundMoved(const QJsonObject& payload) override;
  void handleInboundDisconnected(const QJsonObject& payload) override;
  void handleInboundChannelClosed(const QJsonObject& payload) override;
  // handleInboundKey's body, completing once the key was published or dropped.
  QCoro::Task<void> receiveKey(QJsonObject payload);

  [[nodiscard]] Subscription listenKeys(std::function<void(const VoiceKeyEvent&)> listener) {
    return keys_.listen(std::move(listener));
  }
  [[nodiscard]] Subscription listenChannelClosed(std::function<void(const QString&)> listener) {
    return channelClosed_.listen(std::move(listener));
  }
  [[nodiscard]] Subscription listenModerationOrders(std::function<void(const VoiceModerationOrder&)> listener) {
    return orders_.listen(std::move(listener));
  }
  // No value is published after this.
  void close() { closed_ = true; }

 private:
  QCoro::Task<void> sendKeyWith(QString channelId, qint64 keyVersion, QList<Recipient> recipients, QByteArray seed);

  network::WsManager& socket_;
  calls::CallCrypto& crypto_;
  storage::SignedInDevice& signedIn_;
  const sync::VoicePresenceStore& presence_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  bool closed_ = false;
  Broadcast<VoiceKeyEvent> keys_;
  Broadcast<QString> channelClosed_;
  Broadcast<VoiceModerationOrder> orders_;
};

}  // namespace ravok::roommedia
