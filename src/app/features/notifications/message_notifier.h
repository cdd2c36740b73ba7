#pragma once
// The toast of each direct and group conversation: stacked from its newest unread lines and
// waiting reactions, redrawn in place after edits, deletions and reactions, taken down when only
// blocked people's messages are left. Replies typed into a toast are sent (a direct chat is then
// read: no unread count left, and the read mark sent while receipts are on); a reply that cannot
// be sent is held under a retry id (32 at most, the oldest dropped) and offered again by a retry
// toast. Held replies are forgotten at sign-out.
//
// Main thread. Calls for different conversations interleave at their awaits; failures of drawing
// are the gateway's (one log line), a failed database read draws nothing.

#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/storage/app_database.h"
#include "core/storage/tables.h"
#include "core/storage/token_storage.h"
#include "core/sync/router_ports.h"
#include "features/notifications/notification_gateway.h"
#include "features/notifications/notification_texts.h"

namespace ravok::notifications {

class WsMessageNotifier : public sync::MessageNotifier {
 public:
  virtual QCoro::Task<void> handleReply(QString conversationId, QString text, std::optional<QString> replyTo) = 0;
  virtual QCoro::Task<void> handleRetry(QString retryId) = 0;
};

// Where the app draws no notifications of its own.
class NoopWsMessageNotifier final : public WsMessageNotifier {
 public:
  QCoro::Task<void> showForStoredMessage(sync::InboundMessageStored) override { co_return; }
  QCoro::Task<void> afterChange(QString, bool) override { co_return; }
  QCoro::Task<void> handleReply(QString, QString, std::optional<QString>) override { co_return; }
  QCoro::Task<void> handleRetry(QString) override { co_return; }
};

class DesktopWsMessageNotifier final : public WsMessageNotifier {
 public:
  static constexpr int kHeldReplies = 32;
  static constexpr int kToastLines = 2;

  struct Parts {
    storage::AppDatabase* database = nullptr;
    storage::SignedInDevice* signedIn = nullptr;
    NotificationGateway::Texts texts;
    // The preview setting, loaded.
    std::function<QCoro::Task<bool>()> previewsOn;
    std::function<bool()> receiptsOn;
    // Sends the text into the conversation, quoting `replyTo`; true when it went out.
    std::function<QCoro::Task<bool>(QString, QString, std::optional<storage::Message>)> send;
    // The read mark up to a time in ms; throws when the socket cannot take it.
    std::function<void(QString, qint64)> sendRead;
    std::function<QString()> newId;
  };

  DesktopWsMessageNotifier(Parts parts, NotificationGateway& gateway);

  QCoro::Task<void> showForStoredMessage(sync::InboundMessageStored stored) override;
  QCoro::Task<void> afterChange(QString conversationId, bool notify) override;
  QCoro::Task<void> handleReply(QString conversationId, QString text, std::optional<QString> replyTo) override;
  QCoro::Task<void> handleRetry(QString retryId) override;

  // Sign-out: replies held for the account that typed them go with it, and so does its id.
  void forgetAccount() {
    held_.clear();
    ownId_.reset();
  }
  int heldReplies() const { return static_cast<int>(held_.size()); }

 private:
  struct Toast {
    QString title;
    QString body;
    std::optional<QString> subtitle;
    std::optional<QString> picture;
    std::optional<QString> replyTo;
  };
  struct Held {
    QString conversationId;
    std::optional<QString> replyTo;
    QString text;
  };

  // The toast's content, none when no line is left; `withheld` tells whether blocked people's
  // messages are what is left.
  QCoro::Task<std::optional<Toast>> toastOf(QString conversationId, bool* withheld);
  QCoro::Task<void> show(QString conversationId);
  QCoro::Task<bool> sendHeld(Held reply);
  QCoro::Task<void> markRead(QString conversationId);
  // The signed-in user's id, read once per account.
  QCoro::Task<QString> ownUserId();

  Parts parts_;
  NotificationGateway* gateway_;
  std::vector<std::pair<QString, Held>> held_;  // oldest first
  std::optional<QString> ownId_;
};

}  // namespace ravok::notifications
