#pragma once
// Message sync adapted to the composer's ports: the change rules of local messages are the change
// notes' own, and the outbox's hand-backs reach a composer of their conversation. Main thread.

#include "core/sync/outbox_manager.h"
#include "shared/composer/composer_ports.h"

namespace ravok::app {

class ChangeNotesRules final : public composer::MessageChangeRules {
 public:
  bool editable(const storage::Message& message, const std::optional<QString>& ownUserId) const override;
  bool deletable(const storage::Message& message, bool moderates,
                 const std::optional<QString>& ownUserId) const override;
  bool takesWords(const storage::Message& message, const QString& newText) const override;
};

// The outbox must outlive the returns it hands out (the registry keeps both).
class OutboxManagerReturns final : public composer::OutboxReturns {
 public:
  explicit OutboxManagerReturns(sync::OutboxManager& outbox) : outbox_(outbox) {}
  Subscription returnedSends(const QString& conversationId,
                             std::function<void(const composer::ReturnedSend&)> listener) override;

 private:
  sync::OutboxManager& outbox_;
};

composer::SendHoldReason composerHoldReason(sync::SendHoldReason reason);

}  // namespace ravok::app
