#pragma once
// What the call tests put in place of the call and voice state holders until those land.
// CallStandIn is the call holder's one door: every event goes through CallSession::apply, the
// control the transition asks for goes out under the call's id, and the new session is handed on;
// received invites ring it, the callee's key and the peer's controls reach it. VoiceKeysStandIn is
// the voice holder's key steps: the own seed from a VoiceKeyLedger at the join, sealed to every
// device of each occupant the ledger names, and each received seed taken into the room once the
// ledger accepts it (those that come before the room is held wait for it).
//
// Main thread.

#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/base/task.h"
#include "core/calls/call_session.h"
#include "core/calls/voice_key_ledger.h"
#include "core/network/auth_api.h"
#include "core/roommedia/call_signaling_service.h"
#include "core/roommedia/room_lease.h"
#include "core/roommedia/voice_channel_signaling_service.h"
#include "support/task_helpers.h"

namespace ravok::callmedia::test {

class CallStandIn {
 public:
  using Published = std::function<void(const calls::CallSession&)>;
  // Sees each received invite or key first; true keeps it from the call (a benchmark counts them).
  using Intercept = std::function<bool(const roommedia::CallSignalEvent&)>;

  CallStandIn(roommedia::CallSignalingService& calls, Published published, Intercept intercept = {})
      : calls_(calls), published_(std::move(published)), intercept_(std::move(intercept)) {
    heard_ = calls_.listenEvents([this](const roommedia::CallSignalEvent& e) { onSignal(e); });
    controls_ = calls_.listenControls([this](const roommedia::CallControlEvent& e) { onControl(e); });
  }

  void feed(const calls::CallEvent& event) {
    using roommedia::CallControlType;
    const QString callId = session_.callId.value_or(QString());
    const calls::CallTransition next = session_.apply(event);
    session_ = next.session;
    std::visit(
        [&](const auto& effect) {
          using T = std::decay_t<decltype(effect)>;
          std::optional<CallControlType> type;
          if constexpr (std::is_same_v<T, calls::SendCallAccept>) type = CallControlType::accept;
          if constexpr (std::is_same_v<T, calls::SendCallDecline>) type = CallControlType::decline;
          if constexpr (std::is_same_v<T, calls::SendCallBusy>) type = CallControlType::busy;
          if constexpr (std::is_same_v<T, calls::SendCallCancel>) type = CallControlType::cancel;
          if constexpr (std::is_same_v<T, calls::SendCallHangup>) type = CallControlType::hangup;
          if constexpr (!std::is_same_v<T, calls::NoSideEffect>) {
            calls_.sendCallControl(session_.callId.value_or(callId), effect.conversationId, effect.userId, *type);
          }
        },
        next.effect);
    published_(session_);
  }

  const calls::CallSession& session() const { return session_; }
  // The peer's seed (with its invite, or the callee's key) and the device it came from.
  std::shared_ptr<const crypto::SecretBytes> peerSeed;
  qint64 peerDevice = 0;

 private:
  void onSignal(const roommedia::CallSignalEvent& e) {
    if (intercept_ && intercept_(e)) return;
    if (e.type == roommedia::CallSignalEventType::invite) {
      peerSeed = e.seed;
      peerDevice = e.fromDevice;
      feed(calls::CallEventIncomingInvite{e.conversationId, e.fromUser, e.fromDevice, e.callId, e.video});
    } else if (e.callId == session_.callId) {
      peerSeed = e.seed;
      peerDevice = e.fromDevice;
    }
  }
  void onControl(const roommedia::CallControlEvent& e) {
    if (e.callId != session_.callId) return;
    switch (e.type) {
      case roommedia::CallControlType::accept:
        feed(calls::CallEventRemoteAccept{e.fromUser});
        break;
      case roommedia::CallControlType::decline:
        feed(calls::CallEventRemoteDecline{e.fromUser});
        break;
      case roommedia::CallControlType::busy:
        feed(calls::CallEventRemoteBusy{e.fromUser});
        break;
      case roommedia::CallControlType::cancel:
        feed(calls::CallEventRemoteCancel{e.fromUser});
        break;
      case roommedia::CallControlType::hangup:
        feed(calls::CallEventRemoteHangup{e.fromUser});
        break;
    }
  }

  roommedia::CallSignalingService& calls_;
  Published published_;
  Intercept intercept_;
  calls::CallSession session_;
  Subscription heard_, controls_;
};

class VoiceKeysStandIn {
 public:
  // The channel's lease for a key version and the own seed.
  using Join = std::function<std::shared_ptr<roommedia::RoomLease>(qint64 keyVersion, crypto::SecretBytes seed)>;

  VoiceKeysStandIn(roommedia::VoiceChannelSignalingService& voice, network::DeviceApi& devices)
      : voice_(voice), devices_(devices) {
    keys_ = voice_.listenKeys([this](const roommedia::VoiceKeyEvent& e) { onKey(e); });
  }

  // Joins with `seed` among `others` (user ids): the lease `join` makes, keys that waited taken
  // into it, and the own seed sent to every device of each user the ledger names.
  std::shared_ptr<roommedia::RoomLease> join(const QString& channelId, const QStringList& others,
                                             const crypto::SecretBytes& seed, const Join& joinRoom) {
    ledger_.useOwnSeed(seed.clone());
    const calls::VoiceKeyPlan plan = ledger_.joined(others, {});
    std::shared_ptr<roommedia::RoomLease> lease = joinRoom(plan.keyVersion, seed.clone());
    lease_ = lease;
    for (const auto& pending : std::exchange(held_, {})) onKey(pending);
    QList<roommedia::VoiceChannelSignalingService::Recipient> recipients;
    for (const QString& user : plan.recipients) {
      for (const auto& d : ravok::test::await(devices_.listDevices(user))) recipients.append({d.deviceId, user});
    }
    ravok::test::await(voice_.sendKey(channelId, plan.keyVersion, recipients, ledger_.ownSeed()->exposeCopy()));
    return lease;
  }
  int keysTaken() const { return taken_; }

 private:
  void onKey(const roommedia::VoiceKeyEvent& e) {
    const std::shared_ptr<roommedia::RoomLease> lease = lease_.lock();
    if (!lease) {
      held_.append(e);
      return;
    }
    auto key = ledger_.remoteKey(e.identity(), e.keyVersion, e.seed->exposeCopy());
    if (!key) return;
    ++taken_;
    runDetached(QStringLiteral("taking a voice key"),
                lease->setRemoteKey(*calls::RoomIdentity::parse(key->identity), std::move(key->seed), key->keyVersion));
    ledger_.keyLanded(e.identity());
  }

  roommedia::VoiceChannelSignalingService& voice_;
  network::DeviceApi& devices_;
  calls::VoiceKeyLedger ledger_{calls::CallCrypto::ratchetSeed};
  std::weak_ptr<roommedia::RoomLease> lease_;
  QList<roommedia::VoiceKeyEvent> held_;
  int taken_ = 0;
  Subscription keys_;
};

}  // namespace ravok::callmedia::test
