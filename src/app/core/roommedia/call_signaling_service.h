#pragma once
// The one-to-one call's signalling over the socket. Received "call_invite" and "call_key" frames
// carry a media-key seed sealed for this device: they are opened and become CallSignalEvents; the
// plain controls become CallControlEvents that name their sender, so the call's state machine can
// refuse anyone but the peer. Invites that arrive before the call holder listens wait (the last
// 16); repeats within 45 s are dropped before and after opening; an invite older than 45 s on the
// service's time line is over and dropped; an invite that cannot be opened shows a missed call of
// an unknown caller. Outbound, the caller's seed is sealed once per peer device in the list's
// order, the callee's own seed to the one device that invited it.
//
// Main thread. Received frames never raise (malformed, foreign, stale, repeated or undecryptable
// ones are dropped, with a log line); sends raise the socket's WsStateError, a sealing failure or a
// device-list failure to the caller.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/base/clock.h"
#include "core/calls/call_crypto.h"
#include "core/crypto/secret_bytes.h"
#include "core/network/ws_manager.h"
#include "core/storage/token_storage.h"
#include "core/sync/router_ports.h"
#include "core/sync/server_clock_align.h"

namespace ravok::roommedia {

enum class CallSignalEventType { invite, key };
QString nameOf(CallSignalEventType type);  // "invite", "key"

enum class CallControlType { accept, decline, busy, cancel, hangup };
QString wireNameOf(CallControlType type);  // "call_accept" …
std::optional<CallControlType> callControlTypeOf(const QString& wireName);

// A decrypted invite or key.
struct CallSignalEvent {
  CallSignalEventType type = CallSignalEventType::invite;
  QString fromUser;
  qint64 fromDevice = 0;
  QString conversationId;
  QString callId;
  std::shared_ptr<const crypto::SecretBytes> seed;
  qint64 keyVersion = 0;
  bool video = false;
};

struct CallControlEvent {
  CallControlType type = CallControlType::accept;
  QString conversationId;
  QString callId;
  QString fromUser;  // who sent it: the call's state machine accepts the peer only
  bool operator==(const CallControlEvent&) const = default;
};

// The missed-call toast of an invite that could not be opened. A no-op until notifications land.
class MissedCallNotice {
 public:
  virtual ~MissedCallNotice() = default;
  virtual void unknownCaller(const QString& callId, const QString& conversationId) = 0;
};
class NoMissedCallNotice final : public MissedCallNotice {
 public:
  void unknownCaller(const QString&, const QString&) override {}
};

class CallSignalingService final : public sync::CallSignals {
 public:
  static constexpr qint64 kRingAgeMs = 45'000;
  static constexpr qint64 kRepeatWindowMs = 45'000;
  static constexpr int kPendingLimit = 16;
  static constexpr int kRepeatLimit = 64;

  // The device ids of a user, in the service's order (DeviceApi.listDevices).
  using PeerDevices = std::function<QCoro::Task<QList<qint64>>(QString userId)>;

  struct Dependencies {
    network::WsManager* socket = nullptr;
    calls::CallCrypto* crypto = nullptr;
    storage::SignedInDevice* signedIn = nullptr;
    MissedCallNotice* missedCalls = nullptr;
    PeerDevices devices;
    // The service's time as this device estimates it: a ring's age is read on that line.
    const sync::ServerClockAlign* serviceClock = nullptr;
    Clock* clock = nullptr;  // the repeat window's local time
  };

  explicit CallSignalingService(Dependencies deps);
  ~CallSignalingService() override;

  // sync::CallSignals
  void handleInbound(const QJsonObject& payload, const QString& type) override;
  void handleRelayError(const QJsonObject& payload) override;
  // The same, completing once the frame was published or dropped (tests, and handleInbound's body).
  QCoro::Task<void> receive(QJsonObject payload, QString type);

  // False when the peer has no device; nothing is sent then.
  QCoro::Task<bool> sendInvite(QString callId, QString conversationId, QString peerUserId, crypto::ByteView seed,
                               bool video);
  QCoro::Task<void> sendOwnKey(QString callId, QString conversationId, qint64 deviceId, QString userId,
                               crypto::ByteView seed);
  void sendCallControl(const QString& callId, const QString& conversationId, const QString& toUser,
                       CallControlType type);

  void notifyNativeAccept(const QString& callId);
  void notifyNativeDecline(const QString& callId);

  // A first listener after none drains the invites that waited, in arrival order.
  [[nodiscard]] Subscription listenEvents(std::function<void(const CallSignalEvent&)> listener);
  [[nodiscard]] Subscription listenControls(std::function<void(const CallControlEvent&)> listener) {
    return controls_.listen(std::move(listener));
  }
  [[nodiscard]] Subscription listenNativeAccepts(std::function<void(const QString&)> listener) {
    return nativeAccepts_.listen(std::move(listener));
  }
  [[nodiscard]] Subscription listenNativeDeclines(std::function<void(const QString&)> listener) {
    return nativeDeclines_.listen(std::move(listener));
  }
  [[nodiscard]] Subscription listenRingRefusals(std::function<void(const QString&)> listener) {
    return ringRefusals_.listen(std::move(listener));
  }
  // The call ids the relay refused with "PEER_BLOCKED": one of the two blocked the other, and no
  // frame of that call reaches the peer.
  [[nodiscard]] Subscription listenRingBlocks(std::function<void(const QString&)> listener) {
    return ringBlocks_.listen(std::move(listener));
  }

  int pendingCount() const { return int(pending_.size()); }

 private:
  QCoro::Task<bool> inviteWith(QString callId, QString conversationId, QString peerUserId, QByteArray seed, bool video);
  QCoro::Task<void> ownKeyWith(QString callId, QString conversationId, qint64 deviceId, QString userId,
                               QByteArray seed);
  QCoro::Task<QJsonArray> sealFor(QList<qint64> deviceIds, QString userId, QByteArray seed);
  void forgetExpired();
  bool seen(const QString& key) const;
  void deliver(const CallSignalEvent& event);

  Dependencies deps_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  Broadcast<CallSignalEvent> events_;
  Broadcast<CallControlEvent> controls_;
  Broadcast<QString> nativeAccepts_;
  Broadcast<QString> nativeDeclines_;
  Broadcast<QString> ringRefusals_;
  Broadcast<QString> ringBlocks_;
  std::vector<CallSignalEvent> pending_;
  // Key (call id, ":", kind) and the local time it was recorded, oldest first.
  std::vector<std::pair<QString, qint64>> recent_;
};

}  // namespace ravok::roommedia
