#pragma once
// The listener of channel toasts as the rest of the app sees it: started and stopped with the
// session, handed the secret-channel messages that intake stored and their changes, told when a
// channel is viewed, and given the replies and retries typed into its toasts.
//
// Main thread.

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/session/session_services.h"
#include "core/sync/router_ports.h"

namespace ravok::notifications {

class ChannelNotificationListener : public sync::ChannelNotifier, public session::AwaitedService {
 public:
  virtual void markChannelViewed(const QString& channelId) = 0;
  virtual QCoro::Task<void> handleReply(QString channelId, QString text, std::optional<qint64> replyTo) = 0;
  virtual QCoro::Task<void> handleRetry(QString retryId) = 0;
};

class NoopChannelNotificationListener final : public ChannelNotificationListener {
 public:
  QCoro::Task<void> start() override { co_return; }
  QCoro::Task<void> stop() override { co_return; }
  QCoro::Task<void> notifySecret(QString, bool, QString, QString, QString) override { co_return; }
  QCoro::Task<void> secretChanged(QString) override { co_return; }
  void markChannelViewed(const QString&) override {}
  QCoro::Task<void> handleReply(QString, QString, std::optional<qint64>) override { co_return; }
  QCoro::Task<void> handleRetry(QString) override { co_return; }
};

}  // namespace ravok::notifications
