/*
 * Carries calls both ways over one method channel. Outgoing calls, apart from the first
 * "register", go through invoke, which turns a missing or refusing native side into a fallback
 * value; startService adds a time limit. Incoming calls arrive at handlePlatformCall, which checks
 * the arguments by kind and then publishes on a stream, tells the signalling port or hands a token
 * to syncToken. registerSession has to run before anything can come in, since it installs the
 * handler.
 */
#include "core/callbridge/voip_push_bridge.h"

#include <QJsonValue>
#include <QPointer>
#include <exception>
#include <stdexcept>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/base/time_limit.h"
#include "core/callbridge/callbridge_log.h"

namespace ravok::callbridge {
namespace {

// The native side's arguments: a map with text keys, each value of the kind its method names.
class Arguments {
 public:
  explicit Arguments(const QVariant& arguments) {
    // No arguments leave the map empty, so the lookups below give none. A list or a bare value
    // throws before the method name is looked at.
    if (arguments.isNull()) return;
    if (arguments.typeId() != QMetaType::QVariantMap) throw std::invalid_argument("the arguments are not a map");
    map_ = arguments.toMap();
  }
  const QVariantMap& map() const { return map_; }

  // None when absent or null; a value of another kind fails the call.
  std::optional<QString> text(const QString& key) const {
    // An absent key gives an invalid variant, so absent and null take the same way out. An empty
    // text counts as present.
    const QVariant value = map_.value(key);
    if (value.isNull()) return std::nullopt;
    if (value.typeId() != QMetaType::QString)
      throw std::invalid_argument(("\"" + key + "\" is not a text").toStdString());
    return value.toString();
  }
  std::optional<bool> flag(const QString& key) const {
    const QVariant value = map_.value(key);
    if (value.isNull()) return std::nullopt;
    if (value.typeId() != QMetaType::Bool) throw std::invalid_argument(("\"" + key + "\" is not a flag").toStdString());
    return value.toBool();
  }
  std::optional<QStringList> texts(const QString& key) const {
    const QVariant value = map_.value(key);
    if (value.isNull()) return std::nullopt;
    // A QVariantList is walked by hand because its toStringList would turn a number such as 5 into
    // "5"; here one such item fails the whole list.
    if (value.typeId() == QMetaType::QStringList) return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
      throw std::invalid_argument(("\"" + key + "\" is not a list").toStdString());
    QStringList out;
    for (const QVariant& item : value.toList()) {
      if (item.typeId() != QMetaType::QString)
        throw std::invalid_argument(("\"" + key + "\" holds a value that is not a text").toStdString());
      out << item.toString();
    }
    return out;
  }

 private:
  QVariantMap map_;
};

QVariantMap callIdOnly(const QString& callId) { return {{QStringLiteral("call_id"), callId}}; }

}  // namespace

// The channel is chosen from parts_ because the parameter has been moved from by then. This relies
// on parts_ being declared before channel_ in the class.
VoipPushBridge::VoipPushBridge(Parts parts, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      channel_(parts_.channel ? *parts_.channel : MethodChannel(kVoipPushChannel)) {
  if (!parts_.clock) parts_.clock = &Clock::system();
}

VoipPushBridge::~VoipPushBridge() {
  // The handler captures this object, so it must be off the channel before the members go.
  if (handlerInstalled_) channel_.setMethodCallHandler({});
}

// User u1 on device 7 with token abc gives "u1:7:abc". The same token under another sign-in
// therefore compares as different and is sent again.
QString VoipPushBridge::voipTokenRegisteredFor(const QString& userId, qint64 deviceId, const QString& token) {
  return userId + QLatin1Char(':') + QString::number(deviceId) + QLatin1Char(':') + token;
}

QCoro::Task<QVariant> VoipPushBridge::invoke(QString method, QVariant arguments, QVariant fallback) {
  const QString name = method;
  try {
    QVariant reply = co_await channel_.invokeMethod(std::move(method), std::move(arguments));
    co_return reply;
  } catch (const MissingPluginException&) {
    // No native side on this build: nothing to say about it.
  } catch (const PlatformException& e) {
    log::debug(logCategory(), name + QStringLiteral(" failed: ") + e.message());
  }
  // Reached only after one of the two exceptions above; any other goes on to the caller.
  co_return fallback;
}

QCoro::Task<bool> VoipPushBridge::startService(QString method, QVariant arguments) {
  const QString name = method;
  // The false fallback makes a missing or refusing native side read as not started; a null reply
  // also converts to false.
  QCoro::Task<QVariant> started = invoke(std::move(method), std::move(arguments), false);
  const std::optional<QVariant> reply = co_await within(*parts_.clock, kStartServiceLimit, std::move(started));
  if (!reply) {
    log::debug(logCategory(), name + QStringLiteral(" timed out"));
    co_return false;
  }
  co_return reply->toBool();
}

QCoro::Task<void> VoipPushBridge::tellSignedInDevice(QVariant userId, QVariant deviceId) {
  // Both keys are sent even when their values are null, which is how endSession reports that
  // nobody is signed in.
  QVariantMap device{{QStringLiteral("user_id"), userId}, {QStringLiteral("device_id"), deviceId}};
  co_await invoke(QStringLiteral("setSignedInDevice"), device);
}

QCoro::Task<void> VoipPushBridge::registerSession() {
  QPointer<VoipPushBridge> self(this);
  if (!handlerInstalled_) {
    // Set before the first await, so a second registerSession that starts meanwhile does not
    // install the handler and say "register" again.
    handlerInstalled_ = true;
    // Installed ahead of "register", so a call the native side makes in answer to it already finds
    // a handler.
    channel_.setMethodCallHandler([this](const MethodCall& call) { return handlePlatformCall(call); });
    try {
      co_await channel_.invokeMethod(QStringLiteral("register"));
    } catch (const MissingPluginException&) {
    }
    if (!self) co_return;
  }
  const std::optional<QString> userId = co_await parts_.session->getUserId();
  const std::optional<qint64> deviceId = co_await parts_.session->getDeviceId();
  if (!self) co_return;
  // Named first: a conditional's temporaries in an awaited expression are destroyed twice by g++ 12.
  QVariant user;
  if (userId) user = *userId;
  QVariant device;
  if (deviceId) device = *deviceId;
  co_await tellSignedInDevice(std::move(user), std::move(device));
  // A token reported before anyone was signed in could not be sent then, so it is tried again now.
  // One already registered ends at syncToken's comparison without a request.
  if (self && lastToken_) co_await syncToken(*lastToken_);
}

QCoro::Task<void> VoipPushBridge::endSession() { co_await tellSignedInDevice(QVariant(), QVariant()); }

QCoro::Task<void> VoipPushBridge::clearForLogout(bool tellServer) {
  if (tellServer) {
    try {
      co_await parts_.deleteToken();
    } catch (const std::exception&) {
      // The service may keep its copy; sign-out goes on.
    }
  }
  // With the registration gone, the next syncToken finds nothing equal and sends the token again.
  // lastToken_ stays, so registerSession can do that without a new report from the native side.
  co_await parts_.session->clearVoipPushToken();
}

QCoro::Task<void> VoipPushBridge::syncToken(QString token) {
  // Remembered before anything can stop the sync, so registerSession can repeat it after a missing
  // sign-in or a failed request.
  lastToken_ = token;
  QPointer<VoipPushBridge> self(this);
  try {
    const std::optional<QString> userId = co_await parts_.session->getUserId();
    const std::optional<qint64> deviceId = co_await parts_.session->getDeviceId();
    if (!userId || !deviceId) co_return;  // the next registerSession synchronises it
    const QString registration = voipTokenRegisteredFor(*userId, *deviceId, token);
    const std::optional<QString> stored = co_await parts_.session->getVoipPushToken();
    // An absent registration never equals a text, so a first sync goes on. An equal one means this
    // token was already accepted for this user and device.
    if (stored == registration || !self) co_return;
    co_await parts_.putToken(token);
    // Saved only after putToken has finished without throwing. Saving earlier would make a failed
    // request look done, and later syncs would stop at the comparison above.
    co_await parts_.session->saveVoipPushToken(registration);
  } catch (...) {
    // The exception stops here, so a failed sync fails neither registerSession nor the native
    // side's "onToken" call.
    log::failure(logCategory(), QStringLiteral("voip push token sync"), describeException(std::current_exception()));
  }
}

// The call is taken by value, so the coroutine owns it across awaits and the method reference
// below stays valid. An unknown method matches no branch and gets the same null answer as a
// handled one.
QCoro::Task<QVariant> VoipPushBridge::handlePlatformCall(MethodCall call) {
  QPointer<VoipPushBridge> self(this);
  const Arguments args(call.arguments);
  const QString& method = call.method;
  if (method == QLatin1String("onToken")) {
    const std::optional<QString> token = args.text(QStringLiteral("token"));
    const std::optional<QString> platform = args.text(QStringLiteral("platform"));
    if (token && !token->isEmpty() && platform) co_await syncToken(*token);
  } else if (method == QLatin1String("onCallAnswered")) {
    if (const auto callId = args.text(QStringLiteral("call_id"))) parts_.signaling->notifyNativeAccept(*callId);
  } else if (method == QLatin1String("onCallRejected")) {
    const std::optional<QString> callId = args.text(QStringLiteral("call_id"));
    const std::optional<QString> conversationId = args.text(QStringLiteral("conversation_id"));
    const std::optional<QString> callerId = args.text(QStringLiteral("caller_id"));
    // The decline request needs all three ids; with one absent, the port is not told either.
    if (callId && conversationId && callerId) {
      // The port hears first, so it does not wait for the request and learns of the decline even
      // when the request fails.
      parts_.signaling->notifyNativeDecline(*callId);
      try {
        co_await parts_.decline(*callId, *callerId, *conversationId);
      } catch (...) {
        log::failure(logCategory(), QStringLiteral("decline from the ring"),
                     describeException(std::current_exception()));
      }
    }
  } else if (method == QLatin1String("onRingEnded")) {
    const std::optional<QString> endedBy = args.text(QStringLiteral("ended_by"));
    // The value doubles as the event type passed to the port; one without the "call_" prefix is
    // dropped.
    if (endedBy && endedBy->startsWith(QLatin1String("call_"))) {
      QVariantMap event = args.map();
      if (event.contains(QStringLiteral("from_device"))) {
        bool ok = false;
        // Text and numbers are both read by way of text: "42" becomes the integer 42, while "abc"
        // becomes null. The key stays in the event either way.
        const qint64 device = event.value(QStringLiteral("from_device")).toString().toLongLong(&ok);
        event.insert(QStringLiteral("from_device"), ok ? QVariant(device) : QVariant());
      }
      parts_.signaling->handleInbound(QJsonObject::fromVariantMap(event), *endedBy);
    }
  } else if (method == QLatin1String("onInCallEndRequested")) {
    if (const auto callId = args.text(QStringLiteral("call_id"))) nativeEndCalls_.publish(*callId);
  } else if (method == QLatin1String("onSessionAction")) {
    if (const auto action = args.text(QStringLiteral("action"))) {
      if (const std::optional<calls::SessionAction> known = calls::sessionActionFromWire(*action))
        sessionActions_.publish(*known);
    }
  } else if (method == QLatin1String("onMissedCallTap")) {
    const std::optional<QString> conversationId = args.text(QStringLiteral("conversation_id"));
    if (conversationId && !conversationId->isEmpty()) missedCallTaps_.publish(*conversationId);
  } else if (method == QLatin1String("onScreenLock")) {
    if (const auto locked = args.flag(QStringLiteral("locked"))) screenLocks_.publish(*locked);
  } else if (method == QLatin1String("onAudioFocus")) {
    if (const auto lost = args.flag(QStringLiteral("lost"))) audioFocus_.publish(*lost);
  } else if (method == QLatin1String("onAudioRouteChanged")) {
    // Only checked values are copied over. A key left out lets fromMap apply its default.
    QVariantMap state;
    if (const auto current = args.text(QStringLiteral("current"))) state.insert(QStringLiteral("current"), *current);
    if (const auto available = args.texts(QStringLiteral("available")))
      state.insert(QStringLiteral("available"), *available);
    audioRoutes_.publish(AudioRouteState::fromMap(state));
  }
  co_return QVariant();
}

QCoro::Task<void> VoipPushBridge::answerIncomingCall(QString callId) {
  if (!callId.isEmpty()) co_await invoke(QStringLiteral("answerCall"), callIdOnly(callId));
}

QCoro::Task<void> VoipPushBridge::rejectIncomingCall(QString callId) {
  if (!callId.isEmpty()) co_await invoke(QStringLiteral("rejectCall"), callIdOnly(callId));
}

QCoro::Task<void> VoipPushBridge::endIncomingCall(QString callId, CallEndCause cause) {
  if (callId.isEmpty()) co_return;
  QVariantMap args{{QStringLiteral("call_id"), callId}, {QStringLiteral("reason"), wireNameOf(cause)}};
  co_await invoke(QStringLiteral("endCall"), args);
}

QCoro::Task<void> VoipPushBridge::missedIncomingCall(QString callId, QString conversationId, bool video) {
  if (callId.isEmpty()) co_return;
  QVariantMap args{{QStringLiteral("call_id"), callId},
                   {QStringLiteral("conversation_id"), conversationId},
                   {QStringLiteral("video"), video}};
  co_await invoke(QStringLiteral("missedCall"), args);
}

QCoro::Task<void> VoipPushBridge::startInCallService(QString callId, std::optional<QString> peerName) {
  QVariantMap args{{QStringLiteral("call_id"), callId},
                   {QStringLiteral("peer_name"), peerName ? QVariant(*peerName) : QVariant()}};
  co_await invoke(QStringLiteral("startInCallService"), args);
}

QCoro::Task<void> VoipPushBridge::stopInCallService() { co_await invoke(QStringLiteral("stopInCallService")); }

QCoro::Task<bool> VoipPushBridge::startShareService() {
  co_return co_await startService(QStringLiteral("startShareService"));
}

QCoro::Task<void> VoipPushBridge::stopShareService() { co_await invoke(QStringLiteral("stopShareService")); }

QCoro::Task<bool> VoipPushBridge::startChannelService(QVariantMap notification) {
  co_return co_await startService(QStringLiteral("startChannelService"), notification);
}

QCoro::Task<void> VoipPushBridge::updateSessionNotification(QVariantMap notification) {
  co_await invoke(QStringLiteral("updateSessionNotification"), notification);
}

QCoro::Task<void> VoipPushBridge::stopChannelService() { co_await invoke(QStringLiteral("stopChannelService")); }

QCoro::Task<void> VoipPushBridge::startAudioRouting(bool video) {
  const QVariantMap args{{QStringLiteral("video"), video}};
  co_await invoke(QStringLiteral("startAudioRouting"), args);
}

QCoro::Task<void> VoipPushBridge::stopAudioRouting() { co_await invoke(QStringLiteral("stopAudioRouting")); }

QCoro::Task<CallAudioRoute> VoipPushBridge::setAudioRoute(CallAudioRoute route) {
  const QVariantMap args{{QStringLiteral("route"), wireNameOf(route)}};
  const QVariant reply = co_await invoke(QStringLiteral("setAudioRoute"), args);
  // Null is also what invoke gives when the native side is absent or refuses, so the requested
  // route then stands. An unknown name in a reply reads as the earpiece, not as the requested
  // route.
  if (reply.isNull()) co_return route;
  co_return callAudioRouteFromWire(reply.toString());
}

}  // namespace ravok::callbridge
