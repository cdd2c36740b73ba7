#pragma once
// The phone's notification of one direct or group conversation, or of one secret channel, drawn
// from what the database holds once a pushed message has been taken in: the conversation's last
// lines stacked with the senders' names and pictures (or the placeholder with previews off), the
// channel's newest message. Only the background push intake makes one, so on this desktop nothing
// does; it draws through the gateway's phone forms.
//
// Main thread; every call reads the database afresh, and a failed read reaches the caller.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/storage/app_database.h"
#include "core/sync/inbound_message_processor.h"
#include "features/notifications/notification_gateway.h"
#include "features/notifications/notification_texts.h"

namespace ravok::notifications {

struct MessagingNotificationBuilder {
  static constexpr int kLines = 8;
  // None without lines. `kind` is "direct" or "group"; `newestLabel` the newest line's sender's.
  static std::optional<MessagingNotificationContent> build(const l10n::AppLocalizations& texts,
                                                           const std::vector<StackedMessage>& lines,
                                                           const QString& kind, const QString& newestLabel,
                                                           const std::optional<QString>& groupName,
                                                           const std::optional<QString>& picture, bool previews);
};

struct ConversationContent {
  std::optional<MessagingNotificationContent> content;
  // Something new is held back from display (it comes from a blocked person).
  bool withheld = false;
};

class MessageNotifications {
 public:
  // The message a channel's shown notification carries (the gateway's answer unless given).
  using ShownMessage = std::function<std::optional<QString>(const QString& channelId)>;

  MessageNotifications(NotificationGateway& gateway, NotificationGateway::Texts texts, storage::AppDatabase& database,
                       ShownMessage shownMessage = {});

  // Draws or replaces the conversation's notification, alerting.
  QCoro::Task<void> showConversation(QString conversationId, bool previews, QString ownUserId);
  // Brings a shown notification up to date, silently; nothing when none is shown.
  QCoro::Task<void> redrawConversation(QString conversationId, bool previews, QString ownUserId);
  // The channel's notification for a newly stored secret message.
  QCoro::Task<void> showSecretChannel(sync::SecretStoredMessage stored, bool previews);
  // Updates or removes a shown channel notification.
  QCoro::Task<void> redrawSecretChannel(QString channelId, bool previews);

  QCoro::Task<ConversationContent> conversationContent(QString conversationId, bool previews, QString ownUserId);
  QCoro::Task<NotificationContent> secretNotificationContent(QString channelId, bool previews, QString senderId,
                                                             QString body);

 private:
  NotificationGateway& gateway_;
  NotificationGateway::Texts texts_;
  storage::AppDatabase& database_;
  ShownMessage shownMessage_;
};

}  // namespace ravok::notifications
