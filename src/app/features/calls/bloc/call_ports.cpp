/*
 * Carries the call holder's requests to the signalling service and to the platform's microphone
 * permission and settings. The signalling adapters hand over a view of the call's seed and wait
 * for the send to finish; the permission gateway answers through a method channel on phones and
 * grants directly elsewhere.
 */
#include "features/calls/bloc/call_ports.h"

#include <QUrl>

#include "core/roommedia/device_picks.h"

namespace ravok::callscreens {

QCoro::Task<bool> ServiceCallSignaling::sendInvite(QString callId, QString conversationId, QString peerUserId,
                                                   crypto::SecretBytes seed, bool video) {
  // The seed lives in this frame until the service has sealed it.
  co_return co_await service_.sendInvite(std::move(callId), std::move(conversationId), std::move(peerUserId),
                                         seed.view(), video);
}

QCoro::Task<void> ServiceCallSignaling::sendOwnKey(QString callId, QString conversationId, qint64 peerDevice,
                                                   QString peerUserId, crypto::SecretBytes seed) {
  // Awaited here instead of returning the service's task: seed.view() points into this frame's
  // seed, which would be gone once the function returned.
  co_await service_.sendOwnKey(std::move(callId), std::move(conversationId), peerDevice, std::move(peerUserId),
                               seed.view());
}

DefaultMicPermissionGateway::DefaultMicPermissionGateway(design::UrlLauncher* launcher, bool mobile,
                                                         std::optional<MethodChannel> channel)
    : launcher_(launcher), mobile_(mobile), channel_(channel ? std::move(*channel) : MethodChannel(kChannel)) {}

QCoro::Task<bool> DefaultMicPermissionGateway::requestMicPermission() {
  if (!mobile_) co_return true;
  QVariant answer;
  try {
    answer = co_await channel_.invokeMethod(QStringLiteral("requestMicPermission"));
  } catch (const MissingPluginException&) {
    co_return true;
  } catch (const PlatformException&) {
    co_return true;
  }
  // Only an answer that is present and converts to false refuses; false and 0 both do.
  co_return answer.isNull() ? true : answer.toBool();
}

QCoro::Task<void> DefaultMicPermissionGateway::openMicSettings() {
  try {
    // Decided by whether a settings address is reachable, not by mobile_. On this branch the
    // channel is not tried, even when there is no launcher.
    if (roommedia::micSettingsReachable()) {
      if (launcher_) launcher_->launch(QUrl(roommedia::kMicSettingsUri));
      co_return;
    }
    co_await channel_.invokeMethod(QStringLiteral("openAppSettings"));
  } catch (...) {
    // Nothing is reported: the user is still on the notice's page and may open the settings by hand.
  }
}

}  // namespace ravok::callscreens
