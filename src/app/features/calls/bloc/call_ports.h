#pragma once
// What the call holder reaches outside itself, each as a small port: the call signalling on the
// socket, the microphone's permission and its settings page, and the phone's native call service
// (silent on the desktop); with the adapters of the app's own services to them
// (ServiceCallSignaling, BridgeCallNativeSide) and the default permission gateway.
//
// Main thread. Sends that need the socket throw its WsStateError when it is not connected; the
// native side's calls end quietly where there is none.

#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/base/method_channel.h"
#include "core/callbridge/call_audio_route.h"
#include "core/callbridge/voip_push_bridge.h"
#include "core/crypto/secret_bytes.h"
#include "core/roommedia/call_signaling_service.h"
#include "shared/design/links/url_launcher.h"

namespace ravok::callscreens {

class CallSignaling {
 public:
  virtual ~CallSignaling() = default;
  [[nodiscard]] virtual Subscription listenControls(std::function<void(const roommedia::CallControlEvent&)> l) = 0;
  // Invites and call keys, opened.
  [[nodiscard]] virtual Subscription listenSignals(std::function<void(const roommedia::CallSignalEvent&)> l) = 0;
  // The call ids the relay answered with "try_again".
  [[nodiscard]] virtual Subscription listenRingRefusals(std::function<void(const QString& callId)> l) = 0;
  // The call ids the relay refused with "PEER_BLOCKED".
  [[nodiscard]] virtual Subscription listenRingBlocks(std::function<void(const QString& callId)> l) = 0;
  [[nodiscard]] virtual Subscription listenNativeAccepts(std::function<void(const QString& callId)> l) = 0;
  [[nodiscard]] virtual Subscription listenNativeDeclines(std::function<void(const QString& callId)> l) = 0;
  // "call_invite" to every device of the peer; false when the peer has none.
  virtual QCoro::Task<bool> sendInvite(QString callId, QString conversationId, QString peerUserId,
                                       crypto::SecretBytes seed, bool video) = 0;
  // "call_key" to the one device that invited.
  virtual QCoro::Task<void> sendOwnKey(QString callId, QString conversationId, qint64 peerDevice, QString peerUserId,
                                       crypto::SecretBytes seed) = 0;
  // Throws while the socket is not connected.
  virtual void sendCallControl(const QString& callId, const QString& conversationId, const QString& toUser,
                               roommedia::CallControlType type) = 0;
};

// Whether the call may use the microphone, and the way to the system's microphone settings.
class MicPermissionGateway {
 public:
  virtual ~MicPermissionGateway() = default;
  // True: the call may use the microphone.
  virtual QCoro::Task<bool> requestMicPermission() = 0;
  // Completes once the settings page was asked for; failures are ignored.
  virtual QCoro::Task<void> openMicSettings() = 0;
};

// The desktop grants at once and opens the microphone's privacy page through the URL launcher;
// phones ask "ravok/mic_permission" ("requestMicPermission": a null answer, a missing handler or
// a platform error count as granted; "openAppSettings" when there is no settings address).
class DefaultMicPermissionGateway final : public MicPermissionGateway {
 public:
  static inline const QString kChannel = QStringLiteral("ravok/mic_permission");

  // `mobile`: the phone's branches; the desktop build passes false.
  DefaultMicPermissionGateway(design::UrlLauncher* launcher, bool mobile = false,
                              std::optional<MethodChannel> channel = std::nullopt);

  QCoro::Task<bool> requestMicPermission() override;
  QCoro::Task<void> openMicSettings() override;

 private:
  design::UrlLauncher* launcher_;
  bool mobile_;
  MethodChannel channel_;
};

// The phone's native call service as the call holder speaks to it.
class CallNativeSide {
 public:
  virtual ~CallNativeSide() = default;
  virtual QCoro::Task<void> answerIncomingCall(QString callId) = 0;
  virtual QCoro::Task<void> rejectIncomingCall(QString callId) = 0;
  virtual QCoro::Task<void> endIncomingCall(QString callId, callbridge::CallEndCause cause) = 0;
  virtual QCoro::Task<void> missedIncomingCall(QString callId, QString conversationId, bool video) = 0;
  virtual QCoro::Task<void> startInCallService(QString callId, std::optional<QString> peerName) = 0;
  virtual QCoro::Task<void> stopInCallService() = 0;
  // The call ids the native side asks to end.
  [[nodiscard]] virtual Subscription listenEndCalls(std::function<void(const QString& callId)> l) = 0;
  [[nodiscard]] virtual Subscription listenScreenLock(std::function<void(bool locked)> l) = 0;
  [[nodiscard]] virtual Subscription listenAudioFocus(std::function<void(bool lost)> l) = 0;
};

// Where there is no native side: every call ends at once and nothing is ever heard.
class NoCallNativeSide final : public CallNativeSide {
 public:
  QCoro::Task<void> answerIncomingCall(QString) override { co_return; }
  QCoro::Task<void> rejectIncomingCall(QString) override { co_return; }
  QCoro::Task<void> endIncomingCall(QString, callbridge::CallEndCause) override { co_return; }
  QCoro::Task<void> missedIncomingCall(QString, QString, bool) override { co_return; }
  QCoro::Task<void> startInCallService(QString, std::optional<QString>) override { co_return; }
  QCoro::Task<void> stopInCallService() override { co_return; }
  Subscription listenEndCalls(std::function<void(const QString&)>) override { return Subscription(); }
  Subscription listenScreenLock(std::function<void(bool)>) override { return Subscription(); }
  Subscription listenAudioFocus(std::function<void(bool)>) override { return Subscription(); }
};

// --- the app's services behind the ports ---

class ServiceCallSignaling final : public CallSignaling {
 public:
  explicit ServiceCallSignaling(roommedia::CallSignalingService& service) : service_(service) {}

  Subscription listenControls(std::function<void(const roommedia::CallControlEvent&)> l) override {
    return service_.listenControls(std::move(l));
  }
  Subscription listenSignals(std::function<void(const roommedia::CallSignalEvent&)> l) override {
    return service_.listenEvents(std::move(l));
  }
  Subscription listenRingRefusals(std::function<void(const QString&)> l) override {
    return service_.listenRingRefusals(std::move(l));
  }
  Subscription listenRingBlocks(std::function<void(const QString&)> l) override {
    return service_.listenRingBlocks(std::move(l));
  }
  Subscription listenNativeAccepts(std::function<void(const QString&)> l) override {
    return service_.listenNativeAccepts(std::move(l));
  }
  Subscription listenNativeDeclines(std::function<void(const QString&)> l) override {
    return service_.listenNativeDeclines(std::move(l));
  }
  QCoro::Task<bool> sendInvite(QString callId, QString conversationId, QString peerUserId, crypto::SecretBytes seed,
                               bool video) override;
  QCoro::Task<void> sendOwnKey(QString callId, QString conversationId, qint64 peerDevice, QString peerUserId,
                               crypto::SecretBytes seed) override;
  void sendCallControl(const QString& callId, const QString& conversationId, const QString& toUser,
                       roommedia::CallControlType type) override {
    service_.sendCallControl(callId, conversationId, toUser, type);
  }

 private:
  roommedia::CallSignalingService& service_;
};

class BridgeCallNativeSide final : public CallNativeSide {
 public:
  explicit BridgeCallNativeSide(callbridge::VoipPushBridge& bridge) : bridge_(bridge) {}

  QCoro::Task<void> answerIncomingCall(QString callId) override { return bridge_.answerIncomingCall(callId); }
  QCoro::Task<void> rejectIncomingCall(QString callId) override { return bridge_.rejectIncomingCall(callId); }
  QCoro::Task<void> endIncomingCall(QString callId, callbridge::CallEndCause cause) override {
    return bridge_.endIncomingCall(callId, cause);
  }
  QCoro::Task<void> missedIncomingCall(QString callId, QString conversationId, bool video) override {
    return bridge_.missedIncomingCall(callId, conversationId, video);
  }
  QCoro::Task<void> startInCallService(QString callId, std::optional<QString> peerName) override {
    return bridge_.startInCallService(callId, peerName);
  }
  QCoro::Task<void> stopInCallService() override { return bridge_.stopInCallService(); }
  Subscription listenEndCalls(std::function<void(const QString&)> l) override {
    return bridge_.nativeEndCallStream().listen(std::move(l));
  }
  Subscription listenScreenLock(std::function<void(bool)> l) override {
    return bridge_.screenLockChanges().listen(std::move(l));
  }
  Subscription listenAudioFocus(std::function<void(bool)> l) override {
    return bridge_.audioFocusChanges().listen(std::move(l));
  }

 private:
  callbridge::VoipPushBridge& bridge_;
};

}  // namespace ravok::callscreens
