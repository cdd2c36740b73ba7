#pragma once
// A composer's window on the outbox for one conversation: the sends handed back to this
// conversation (never another's), the reply target of a returned send read from the local
// database, and the number of queued sends of all conversations together, which the session
// compares with the outbox's limit.
//
// Main thread; the database reads run on its worker. Without an outbox (none registered) nothing
// is ever handed back.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/storage/app_database.h"
#include "shared/composer/composer_ports.h"

namespace ravok::l10n {
class AppLocalizations;
}

namespace ravok::composer {

// The hold line under the composer after the outbox handed a send back; empty without a reason.
QString handedBackLine(const l10n::AppLocalizations& texts, const std::optional<SendHoldReason>& reason);

class MessageOutbox {
 public:
  virtual ~MessageOutbox() = default;
  virtual const QString& conversationId() const = 0;
  [[nodiscard]] virtual Subscription returned(std::function<void(const ReturnedSend&)> listener) = 0;
  virtual QCoro::Task<std::optional<storage::Message>> replyTarget(QString messageId) = 0;
  // Called with the count now and after every change (equal counts not repeated).
  [[nodiscard]] virtual Subscription pendingCount(std::function<void(int)> listener) = 0;
};

// Over the app's database and, when one is registered, the outbox's hand-backs.
class StoredMessageOutbox final : public MessageOutbox {
 public:
  StoredMessageOutbox(QString conversationId, std::shared_ptr<storage::AppDatabase> database, OutboxReturns* returns);
  const QString& conversationId() const override { return conversationId_; }
  Subscription returned(std::function<void(const ReturnedSend&)> listener) override;
  QCoro::Task<std::optional<storage::Message>> replyTarget(QString messageId) override;
  Subscription pendingCount(std::function<void(int)> listener) override;

 private:
  QString conversationId_;
  std::shared_ptr<storage::AppDatabase> database_;
  OutboxReturns* returns_;
};

}  // namespace ravok::composer
