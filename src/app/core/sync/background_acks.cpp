#include "core/sync/background_acks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/base/completer.h"
#include "core/network/api_headers.h"
#include "core/network/ws_channel.h"
#include "core/network/ws_manager.h"

namespace ravok::sync {
namespace {

constexpr Millis kLinger{100};
// How long a close may take before the socket is simply dropped.
constexpr Millis kCloseLimit{1000};

class SocketNotOpened : public std::runtime_error {
 public:
  SocketNotOpened() : std::runtime_error("the socket did not open") {}
};

// Deleted on the event loop: a channel may be done with from inside one of its own signals.
struct Later {
  void operator()(network::WsChannel* channel) const {
    if (channel) channel->deleteLater();
  }
};
using Channel = std::unique_ptr<network::WsChannel, Later>;

// Completes once the channel is open; fails when it finishes first or takes too long.
QCoro::Task<void> opened(network::WsChannel* channel, Clock& clock) {
  Completer<void> open;
  auto fail = [open]() mutable { open.fail(std::make_exception_ptr(SocketNotOpened())); };
  QObject::connect(channel, &network::WsChannel::ready, channel, [open]() mutable { open.complete(); });
  QObject::connect(channel, &network::WsChannel::handshakeFailed, channel, fail);
  QObject::connect(channel, &network::WsChannel::finished, channel, fail);
  if (channel->isOpen()) open.complete();
  if (channel->isFinished()) fail();
  const TimerHandle limit = clock.singleShot(network::WsManager::kHandshakeTimeout, fail);
  co_await open.wait();
}

// Closes the channel and waits (a little) for the service to answer; nothing here fails.
QCoro::Task<void> closeQuietly(network::WsChannel* channel, Clock& clock) {
  if (channel->isFinished()) co_return;
  Completer<void> closed;
  QObject::connect(channel, &network::WsChannel::finished, channel, [closed]() mutable { closed.complete(); });
  const TimerHandle limit = clock.singleShot(kCloseLimit, [closed]() mutable { closed.complete(); });
  channel->close();
  co_await closed.wait();
}

// Opens a socket to `url`, sends `frame` when there is one, lingers and closes the socket.
QCoro::Task<void> visit(QUrl url, std::optional<QString> frame, Clock* clock) {
  Channel channel(network::connectWsChannel(*clock, url, network::appVersionHeaders()).release());
  bool failed = false;
  std::exception_ptr error;
  try {
    co_await opened(channel.get(), *clock);
    if (frame) channel->sendText(frame->toUtf8());
    co_await clock->delay(kLinger);
  } catch (...) {
    failed = true;
    error = std::current_exception();
  }
  co_await closeQuietly(channel.get(), *clock);
  if (failed) std::rethrow_exception(error);
}

}  // namespace

QCoro::Task<bool> BackgroundAckSender::sendDeliveredAck(QString messageId) {
  if (messageId.isEmpty()) co_return false;
  const QJsonObject ack{
      {QStringLiteral("type"), QStringLiteral("message_ack")},
      {QStringLiteral("payload"), QJsonObject{{QStringLiteral("message_ids"), QJsonArray{messageId}}}}};
  const QString frame = QString::fromUtf8(QJsonDocument(ack).toJson(QJsonDocument::Compact));
  bool delivered = true;
  try {
    co_await transport_(frame);
  } catch (...) {
    delivered = false;
  }
  co_return delivered;
}

QUrl backgroundSocketUrl(const QString& baseUrl, const QString& accessToken, bool forAcks) {
  QUrl url = network::buildWsUri(baseUrl, accessToken);
  if (forAcks) url.setQuery(url.query(QUrl::FullyEncoded) + QStringLiteral("&purpose=ack"), QUrl::StrictMode);
  return url;
}

AckTransport webSocketAckTransport(QString baseUrl, QString accessToken, Clock& clock) {
  const QUrl url = backgroundSocketUrl(baseUrl, accessToken, true);
  return [url, clock = &clock](QString frame) { return visit(url, std::move(frame), clock); };
}

QCoro::Task<void> backgroundWakeConnect(QString baseUrl, QString accessToken, Clock& clock) {
  return visit(backgroundSocketUrl(baseUrl, accessToken, false), std::nullopt, &clock);
}

}  // namespace ravok::sync
