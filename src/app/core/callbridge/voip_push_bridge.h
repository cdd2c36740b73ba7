#pragma once
// The app's one door to the phone's native call service, over the method channel
// "ravok/voip_push": the app tells it who is signed in, answers, rejects and ends calls there,
// starts and stops its foreground services and audio routing; the native side reports the
// call-push token, presses on its call screen, the ring's end, session actions, missed-call taps,
// screen lock, audio focus and route changes, each on a stream of its own.
//
// The desktop's host serves no handler for the channel: every call ends quietly with its default
// (nothing, false for the start methods, the requested route for setAudioRoute), without a log
// line, and the native side never calls back. What still acts here is the sign-out clean-up: the
// service's copy of the call-push token (when told) and the stored registration go.
//
// Main thread. A platform error is one log line "<method> failed: <message>" and the default; a
// token sync that fails is one log line, and the next sync tries again. No token reaches a log line.

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/base/clock.h"
#include "core/base/method_channel.h"
#include "core/callbridge/call_audio_route.h"
#include "core/calls/session_action.h"
#include "core/storage/token_storage.h"

namespace ravok::callbridge {

inline const QString kVoipPushChannel = QStringLiteral("ravok/voip_push");
inline constexpr Millis kStartServiceLimit{5000};

// The call signalling service as the bridge reaches it (its native answers and declines, and a
// ring's end as if it had come over the socket).
class CallSignalingPort {
 public:
  virtual ~CallSignalingPort() = default;
  virtual void notifyNativeAccept(const QString& callId) = 0;
  virtual void notifyNativeDecline(const QString& callId) = 0;
  virtual void handleInbound(const QJsonObject& payload, const QString& type) = 0;
};

// Until the call engine takes the native side's presses: nothing happens.
class NoCallSignaling final : public CallSignalingPort {
 public:
  void notifyNativeAccept(const QString&) override {}
  void notifyNativeDecline(const QString&) override {}
  void handleInbound(const QJsonObject&, const QString&) override {}
};

class VoipPushBridge final : public QObject {
  Q_OBJECT
 public:
  struct Parts {
    storage::TokenStorage* session = nullptr;
    CallSignalingPort* signaling = nullptr;
    // PUT "/v1/devices/voip-push-token".
    std::function<QCoro::Task<void>(QString token)> putToken;
    // DELETE "/v1/devices/voip-push-token", given up after 5 s.
    std::function<QCoro::Task<void>()> deleteToken;
    // POST "/v1/calls/decline".
    std::function<QCoro::Task<void>(QString callId, QString callerId, QString conversationId)> decline;
    Clock* clock = nullptr;
    // None: the app's end of "ravok/voip_push" on the process's bus.
    std::optional<MethodChannel> channel;
  };

  explicit VoipPushBridge(Parts parts, QObject* parent = nullptr);
  ~VoipPushBridge() override;

  // Installs the handler once per process and says "register"; then, every time, the signed-in
  // user and device, and a token the native side reported is synchronised.
  QCoro::Task<void> registerSession();
  // The native side forgets who was signed in.
  QCoro::Task<void> endSession();
  // With `tellServer`, the service's copy of the token goes (failures ignored); the stored
  // registration goes in every case.
  QCoro::Task<void> clearForLogout(bool tellServer);

  // Calls on the native side; an empty call id sends nothing.
  QCoro::Task<void> answerIncomingCall(QString callId);
  QCoro::Task<void> rejectIncomingCall(QString callId);
  QCoro::Task<void> endIncomingCall(QString callId, CallEndCause cause);
  QCoro::Task<void> missedIncomingCall(QString callId, QString conversationId, bool video);
  QCoro::Task<void> startInCallService(QString callId, std::optional<QString> peerName);
  QCoro::Task<void> stopInCallService();
  // False when the native side did not start it within 5 s.
  QCoro::Task<bool> startShareService();
  QCoro::Task<void> stopShareService();
  // `notification`: {"title", "line", "actions"}.
  QCoro::Task<bool> startChannelService(QVariantMap notification);
  QCoro::Task<void> updateSessionNotification(QVariantMap notification);
  QCoro::Task<void> stopChannelService();
  QCoro::Task<void> startAudioRouting(bool video);
  QCoro::Task<void> stopAudioRouting();
  // The route now in force; the requested one when the native side answers nothing.
  QCoro::Task<CallAudioRoute> setAudioRoute(CallAudioRoute route);

  Broadcast<QString>& nativeEndCallStream() { return nativeEndCalls_; }
  Broadcast<AudioRouteState>& audioRouteStream() { return audioRoutes_; }
  Broadcast<calls::SessionAction>& sessionActions() { return sessionActions_; }
  Broadcast<QString>& missedCallTaps() { return missedCallTaps_; }
  Broadcast<bool>& screenLockChanges() { return screenLocks_; }
  Broadcast<bool>& audioFocusChanges() { return audioFocus_; }

  // "<user id>:<device id>:<token>", the stored form of a registration the service accepted.
  static QString voipTokenRegisteredFor(const QString& userId, qint64 deviceId, const QString& token);

 private:
  // The native side's calls, answered with no value; bad arguments fail the call.
  QCoro::Task<QVariant> handlePlatformCall(MethodCall call);
  QCoro::Task<void> syncToken(QString token);
  QCoro::Task<void> tellSignedInDevice(QVariant userId, QVariant deviceId);
  // The reply, or `fallback` when no handler answers (quietly) or the native side refuses (one line).
  QCoro::Task<QVariant> invoke(QString method, QVariant arguments = QVariant(), QVariant fallback = QVariant());
  QCoro::Task<bool> startService(QString method, QVariant arguments = QVariant());

  Parts parts_;
  MethodChannel channel_;
  bool handlerInstalled_ = false;
  std::optional<QString> lastToken_;
  Broadcast<QString> nativeEndCalls_;
  Broadcast<AudioRouteState> audioRoutes_;
  Broadcast<calls::SessionAction> sessionActions_;
  Broadcast<QString> missedCallTaps_;
  Broadcast<bool> screenLocks_;
  Broadcast<bool> audioFocus_;
};

}  // namespace ravok::callbridge
