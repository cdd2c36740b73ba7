/*
 * Forwards key sends to the signalling service and ties a Qt signal connection to a subscription.
 */
#include "features/voice/bloc/voice_ports.h"

#include <QPointer>

namespace ravok::voice {

QCoro::Task<void> ServiceVoiceSignaling::sendKey(QString channelId, qint64 keyVersion,
                                                 QList<VoiceKeyRecipient> recipients, crypto::SecretBytes seed) {
  // The seed is lent from this coroutine's frame, which lives until the awaited send is done.
  co_await service_.sendKey(std::move(channelId), keyVersion, std::move(recipients), seed);
}

Subscription WsVoiceSocket::listenStates(std::function<void(network::WsConnectionState)> listener) {
  auto connection = std::make_shared<QMetaObject::Connection>(
      QObject::connect(&socket_, &network::WsManager::stateChanged, &socket_, std::move(listener)));
  return Subscription([connection] { QObject::disconnect(*connection); });
}

}  // namespace ravok::voice
