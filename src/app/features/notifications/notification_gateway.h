#pragma once
// How the app's toasts look and under which id: every notifier holds a gateway of its own over the
// process's one notification service. A conversation's toast, a channel's, the tray notice and a
// send retry each take the id of a stable key (the same in every run), so an earlier run's toast is
// replaced or closed by key. Message and channel toasts offer the inline reply unless they come
// within 8 s of the previous draw under the same id by this gateway (a rapid redraw), measured on
// the clock given.
//
// Main thread. Draws and take-downs never fail: a failure is one debug line. The tray notice alone
// reaches its caller when it fails. Redraws and queries answer false on any failure.

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "features/notifications/desktop_notifications.h"
#include "features/notifications/notification_texts.h"
#include "l10n/app_localizations.h"

namespace ravok::notifications {

// The fixed key of the friend-request toast: a newer request replaces the older one.
inline const QString kFriendRequestKey = QStringLiteral("friend:incoming");

// A non-negative id of `key`, the same in every run (FNV-1a over its UTF-8 bytes, 31 bits).
quint32 notificationId(const QString& key);

inline constexpr qint64 kRapidRedrawMs = 8000;

struct MessageToastContent {
  QString body;
  QString conversationId;
  QString payload;
  QString title;
  std::optional<QString> subtitle = std::nullopt;
  std::optional<QString> picturePath = std::nullopt;
  std::optional<QString> replyTo = std::nullopt;
};

struct ChannelToastContent {
  bool replyable = false;
  QString body;
  QString channelId;
  QString payload;
  QString title;
  std::optional<QString> subtitle = std::nullopt;
  std::optional<QString> picturePath = std::nullopt;
  std::optional<qint64> replyTo = std::nullopt;
};

class NotificationGateway {
 public:
  using Texts = std::function<l10n::AppLocalizations()>;
  using Responses = std::function<QCoro::Task<void>(ToastActivation)>;

  NotificationGateway(Texts texts, DesktopNotifications& service, Clock& clock = Clock::system());
  ~NotificationGateway();
  NotificationGateway(const NotificationGateway&) = delete;
  NotificationGateway& operator=(const NotificationGateway&) = delete;

  // Every activation of a toast this process drew goes to `onResponse`.
  void initialize(Responses onResponse);
  // Nothing launches this process from a toast on this desktop.
  std::optional<ToastActivation> launchResponse() const { return std::nullopt; }

  QCoro::Task<void> showDesktopMessage(MessageToastContent content);
  QCoro::Task<void> showDesktopChannel(ChannelToastContent content);
  // A ringing call, urgent and silent, under the call id's key.
  QCoro::Task<void> showDesktopCall(QString body, QString callId, QString payload, std::optional<QString> picturePath,
                                    QString title);
  // Under the call id's key, so it replaces the ringing toast; its click opens the conversation
  // when one is known, else raises the window.
  QCoro::Task<void> showDesktopMissedCall(QString body, QString callId, std::optional<QString> conversationId,
                                          QString title);
  QCoro::Task<void> showDesktopFriend(QString body, std::optional<QString> picturePath, QString title);
  // Fails when the service does not take it.
  QCoro::Task<void> showDesktopTrayNotice();
  QCoro::Task<void> showDesktopRetry(QString text, QString retryId);

  // The phone's forms, drawn through the same service; nothing on this desktop calls them. Their
  // payload is the JSON object {"conv_id": id} for conversations. Without `alert`, no sound.
  QCoro::Task<void> showMessaging(MessagingNotificationContent content, QString conversationId, bool alert = true);
  QCoro::Task<void> showChatContent(QString body, QString conversationId, QString title, bool alert = true);
  // `messageId`: the message whose content it shows.
  QCoro::Task<void> showSecretChannel(QString body, QString channelId, std::optional<QString> messageId, QString title,
                                      bool alert = true);
  QCoro::Task<void> showFriend(QString body, QString userId, std::optional<QString> picturePath, QString title);

  QCoro::Task<bool> redrawDesktopMessage(QString body, QString conversationId, std::optional<QString> subtitle,
                                         QString title);
  QCoro::Task<bool> redrawDesktopChannel(QString body, QString channelId, std::optional<QString> subtitle,
                                         QString title);

  QCoro::Task<void> cancelConversation(QString conversationId);
  QCoro::Task<void> cancelChannel(QString channelId);
  // The ringing toast of a call.
  QCoro::Task<void> cancelCall(QString callId);
  bool showsConversation(const QString& conversationId) const;
  // The message a channel's shown notification carries: the service reports no group of a shown
  // notification, so none.
  std::optional<QString> shownChannelMessage(const QString&) const { return std::nullopt; }

 private:
  // Records the draw; true when the previous one under `id` was less than 8 s ago.
  bool rapid(quint32 id);
  QCoro::Task<void> quietToast(DesktopToast toast);
  QCoro::Task<void> takeDown(quint32 id);
  void fillPicture(DesktopToast& toast, const std::optional<QString>& path) const;

  Texts texts_;
  DesktopNotifications* service_;
  Clock* clock_;
  QHash<quint32, qint64> lastDraws_;
  QMetaObject::Connection responses_;
};

}  // namespace ravok::notifications
