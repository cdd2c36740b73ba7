#pragma once
// What the background push handler of a mobile build needs while the app is not running: it
// acknowledges a message that arrived by push, over a short-lived socket of its own (the service's
// acknowledgement socket, which carries nothing else), and it can open and close one plain socket
// connection to wake the service's side for the device. The desktop build never calls them; they
// live for one push.
//
// Main thread. Failures: `sendDeliveredAck` reports any failure only as false; the transport and
// `backgroundWakeConnect` fail when the socket does not open (refused, or no handshake within
// WsManager::kHandshakeTimeout); errors while closing are ignored.

#include <QString>
#include <QUrl>
#include <functional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"

namespace ravok::sync {

// Delivers one text frame to the service.
using AckTransport = std::function<QCoro::Task<void>(QString frame)>;

class BackgroundAckSender {
 public:
  explicit BackgroundAckSender(AckTransport transport) : transport_(std::move(transport)) {}

  // Acknowledges one delivered message: true once the transport delivered the frame; false for an
  // empty id (nothing is opened) and on any failure.
  QCoro::Task<bool> sendDeliveredAck(QString messageId);

 private:
  AckTransport transport_;
};

// The service's socket address for `baseUrl` with the access token; the acknowledgement socket's
// also says "purpose" = "ack".
QUrl backgroundSocketUrl(const QString& baseUrl, const QString& accessToken, bool forAcks);

// For each frame: opens the acknowledgement socket, sends the frame, waits 100 ms and closes it.
AckTransport webSocketAckTransport(QString baseUrl, QString accessToken, Clock& clock = Clock::system());

// Opens one plain socket connection, waits 100 ms and closes it.
QCoro::Task<void> backgroundWakeConnect(QString baseUrl, QString accessToken, Clock& clock = Clock::system());

}  // namespace ravok::sync
