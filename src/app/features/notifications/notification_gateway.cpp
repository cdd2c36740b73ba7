/*
 * Turns the content of each kind of notification into a DesktopToast and hands it to the shared
 * service. A toast's id is the hash of a string key, so drawing, redrawing, closing and querying
 * meet on the same toast as long as they build the same key. Draws go through quietToast and
 * closings through takeDown, which log a failure at debug level; the tray notice goes to the
 * service directly. The times in lastDraws_ are shared by message and channel draws and decide
 * whether the inline reply is offered. Activations flow back once initialize has connected a
 * handler.
 */
#include "features/notifications/notification_gateway.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <exception>

#include "core/base/log.h"
#include "core/base/task.h"
#include "features/notifications/notifications_log.h"
#include "features/notifications/toast_payload.h"

namespace ravok::notifications {
namespace {

// The prefix keeps channels and conversations apart in the one id space: channel 7 hashes
// "chan:7", conversation 7 hashes plain "7".
QString channelKey(const QString& channelId) { return QStringLiteral("chan:") + channelId; }

// The phone's payload of a conversation's notification.
QString conversationObject(const QString& conversationId) {
  // This is not the codec's form. NotificationHandler tries the codec first and reads "conv_id"
  // from the JSON object when that finds nothing.
  return QString::fromUtf8(
      QJsonDocument(QJsonObject{{QStringLiteral("conv_id"), conversationId}}).toJson(QJsonDocument::Compact));
}

}  // namespace

// An empty key skips the loop and gives the masked start value: 2166136261 - 2147483648 =
// 18652613. Changing the hash would cut toasts left by an earlier run off from their keys.
quint32 notificationId(const QString& key) {
  quint32 hash = 2166136261u;
  for (const char byte : key.toUtf8()) {
    // Without the cast, a byte from 0x80 up would be sign-extended where char is signed, flipping
    // the upper 24 bits and giving another id on other platforms.
    hash ^= static_cast<unsigned char>(byte);
    // The product is meant to wrap modulo 2^32, which unsigned arithmetic guarantees.
    hash *= 16777619u;
  }
  // Clearing the top bit keeps the id within a signed 32-bit integer.
  return hash & 0x7fffffffu;
}

NotificationGateway::NotificationGateway(Texts texts, DesktopNotifications& service, Clock& clock)
    : texts_(std::move(texts)), service_(&service), clock_(&clock) {}

// The connection's context object is the service, not this gateway, so it would otherwise go on
// calling the handler after the gateway is gone.
NotificationGateway::~NotificationGateway() { QObject::disconnect(responses_); }

void NotificationGateway::initialize(Responses onResponse) {
  // A second call replaces the earlier handler; with both connected, one activation would be
  // handled twice.
  QObject::disconnect(responses_);
  responses_ = QObject::connect(service_, &DesktopNotifications::activated, service_,
                                [onResponse = std::move(onResponse)](const ToastActivation& activation) {
                                  // A slot cannot await, so the handler's task is started here and
                                  // runs on by itself.
                                  runDetached(QStringLiteral("handling a toast's activation"), onResponse(activation));
                                });
}

// The time is stored even when the answer is true, so a steady stream stays rapid: draws at 0,
// 5000 and 10000 ms answer false, true, true, though the third comes 10 s after the first. A gap
// of exactly 8000 ms is not rapid.
bool NotificationGateway::rapid(quint32 id) {
  const qint64 now = clock_->nowMs();
  const auto before = lastDraws_.constFind(id);
  // The comparison has to come before the insert, which overwrites the time that the iterator
  // points to.
  const bool rapid = before != lastDraws_.cend() && now - *before < kRapidRedrawMs;
  lastDraws_.insert(id, now);
  return rapid;
}

// A missing or empty path leaves both fields as they were, so the alternative text is not set
// without a picture.
void NotificationGateway::fillPicture(DesktopToast& toast, const std::optional<QString>& path) const {
  if (!path || path->isEmpty()) return;
  toast.picturePath = *path;
  toast.pictureAlt = texts_().notificationPicture();
}

QCoro::Task<void> NotificationGateway::quietToast(DesktopToast toast) {
  // The id is kept for the log line, because the toast itself is moved into the service call.
  const quint32 id = toast.id;
  std::exception_ptr failed;
  try {
    co_await service_->show(std::move(toast));
  } catch (...) {
    failed = std::current_exception();
  }
  if (failed)
    log::debug(logCategory(), QStringLiteral("drawing toast %1 failed: %2").arg(id).arg(describeException(failed)));
}

// Leaves lastDraws_ alone, so a message toast drawn again within 8 s of its last draw counts as
// rapid even if it was closed in between.
QCoro::Task<void> NotificationGateway::takeDown(quint32 id) {
  std::exception_ptr failed;
  try {
    co_await service_->cancel(id);
  } catch (...) {
    failed = std::current_exception();
  }
  if (failed)
    log::debug(logCategory(), QStringLiteral("taking toast %1 down failed: %2").arg(id).arg(describeException(failed)));
}

QCoro::Task<void> NotificationGateway::showDesktopMessage(MessageToastContent content) {
  // The texts are asked for on every draw rather than kept, so a toast uses whatever the texts
  // function returns at that moment.
  const l10n::AppLocalizations texts = texts_();
  DesktopToast toast;
  toast.id = notificationId(content.conversationId);
  toast.title = content.title;
  toast.body = content.body;
  toast.subtitle = content.subtitle;
  toast.launchPayload = content.payload;
  fillPicture(toast, content.picturePath);
  // rapid() records as well as answers, so call it once per draw: a second call would see the time
  // just stored and answer true.
  if (!rapid(toast.id)) {
    toast.reply =
        ToastReply{texts.notificationReply(), ToastPayloadCodec::reply(content.conversationId, content.replyTo)};
  }
  co_await quietToast(std::move(toast));
}

QCoro::Task<void> NotificationGateway::showDesktopChannel(ChannelToastContent content) {
  const l10n::AppLocalizations texts = texts_();
  DesktopToast toast;
  toast.id = notificationId(channelKey(content.channelId));
  toast.title = content.title;
  toast.body = content.body;
  toast.subtitle = content.subtitle;
  toast.launchPayload = content.payload;
  fillPicture(toast, content.picturePath);
  // Asked outside the condition below on purpose: behind content.replyable it would be skipped for
  // channels without a reply, and their draws would go unrecorded.
  const bool rapidDraw = rapid(toast.id);
  if (content.replyable && !rapidDraw) {
    toast.reply =
        ToastReply{texts.notificationReply(), ToastPayloadCodec::channelReply(content.channelId, content.replyTo)};
  }
  co_await quietToast(std::move(toast));
}

QCoro::Task<void> NotificationGateway::showDesktopCall(QString body, QString callId, QString payload,
                                                       std::optional<QString> picturePath, QString title) {
  DesktopToast toast;
  // The bare call id is the key here, in showDesktopMissedCall and in cancelCall; the three must
  // change together, or a ringing toast could be neither replaced nor closed.
  toast.id = notificationId(callId);
  toast.title = title;
  toast.body = body;
  toast.launchPayload = payload;
  toast.category = QStringLiteral("call.incoming");
  toast.quiet = true;
  toast.urgent = true;
  fillPicture(toast, picturePath);
  co_await quietToast(std::move(toast));
}

QCoro::Task<void> NotificationGateway::showDesktopMissedCall(QString body, QString callId,
                                                             std::optional<QString> conversationId, QString title) {
  DesktopToast toast;
  toast.id = notificationId(callId);
  toast.title = title;
  toast.body = body;
  // An empty conversation id counts as a missing one, so the click falls back to the call payload.
  toast.launchPayload = conversationId && !conversationId->isEmpty() ? ToastPayloadCodec::message(*conversationId)
                                                                     : ToastPayloadCodec::call(callId);
  toast.category = QStringLiteral("call.unanswered");
  co_await quietToast(std::move(toast));
}

QCoro::Task<void> NotificationGateway::showDesktopFriend(QString body, std::optional<QString> picturePath,
                                                         QString title) {
  DesktopToast toast;
  toast.id = notificationId(kFriendRequestKey);
  toast.title = title;
  toast.body = body;
  toast.launchPayload = kFriendPayload;
  fillPicture(toast, picturePath);
  co_await quietToast(std::move(toast));
}

QCoro::Task<void> NotificationGateway::showMessaging(MessagingNotificationContent content, QString conversationId,
                                                     bool alert) {
  // With no stacked lines the plain body is shown instead, under the same id but without the
  // picture.
  if (content.messages.empty()) {
    co_await showChatContent(content.body, conversationId, content.title, alert);
    co_return;
  }
  QStringList lines;
  for (const StackedMessage& message : content.messages)
    lines << message.senderLabel + QStringLiteral(": ") + message.text;
  DesktopToast toast;
  toast.id = notificationId(conversationId);
  toast.title = content.title;
  // One "sender: text" line per message in the order given, so two messages give "A: hi" above "B:
  // hello".
  toast.body = lines.join(QLatin1Char('\n'));
  toast.launchPayload = conversationObject(conversationId);
  toast.quiet = !alert;
  fillPicture(toast, content.picture);
  co_await quietToast(std::move(toast));
}

QCoro::Task<void> NotificationGateway::showChatContent(QString body, QString conversationId, QString title,
                                                       bool alert) {
  DesktopToast toast;
  // The same key as showDesktopMessage and showMessaging, so this replaces the conversation's
  // toast and cancelConversation closes it.
  toast.id = notificationId(conversationId);
  toast.title = title;
  toast.body = body;
  toast.launchPayload = conversationObject(conversationId);
  toast.quiet = !alert;
  co_await quietToast(std::move(toast));
}

QCoro::Task<void> NotificationGateway::showSecretChannel(QString body, QString channelId,
                                                         std::optional<QString> messageId, QString title, bool alert) {
  Q_UNUSED(messageId);  // the group it would name is not reported back by this service
  DesktopToast toast;
  // Shares its key with showDesktopChannel, so cancelChannel closes this form too.
  toast.id = notificationId(channelKey(channelId));
  toast.title = title;
  toast.body = body;
  toast.launchPayload = ToastPayloadCodec::channel(channelId);
  toast.quiet = !alert;
  co_await quietToast(std::move(toast));
}

QCoro::Task<void> NotificationGateway::showFriend(QString body, QString userId, std::optional<QString> picturePath,
                                                  QString title) {
  DesktopToast toast;
  // Keyed by user, unlike the fixed key of showDesktopFriend, so requests from two people do not
  // replace each other.
  toast.id = notificationId(QStringLiteral("friend:") + userId);
  toast.title = title;
  toast.body = body;
  toast.launchPayload = kFriendPayload;
  fillPicture(toast, picturePath);
  co_await quietToast(std::move(toast));
}

QCoro::Task<void> NotificationGateway::showDesktopTrayNotice() {
  const l10n::AppLocalizations texts = texts_();
  DesktopToast toast;
  toast.id = notificationId(QStringLiteral("tray:notice"));
  toast.title = texts.trayStillRunningTitle();
  toast.body = texts.trayStillRunningBody();
  toast.launchPayload = kTrayPayload;
  // Not sent through quietToast, which would swallow the failure that the caller is to learn of.
  co_await service_->show(std::move(toast));
}

QCoro::Task<void> NotificationGateway::showDesktopRetry(QString text, QString retryId) {
  const l10n::AppLocalizations texts = texts_();
  DesktopToast toast;
  // The retry id is part of the key, so several unsent replies have a toast apiece.
  toast.id = notificationId(QStringLiteral("retry:") + retryId);
  toast.title = texts.notificationCouldNotSend();
  toast.body = text;
  toast.launchPayload = ToastPayloadCodec::retry(retryId);
  // The button carries the same payload as the toast body, so a plain click retries as well.
  toast.buttons << ToastButton{texts.notificationRetry(), ToastPayloadCodec::retry(retryId)};
  co_await quietToast(std::move(toast));
}

QCoro::Task<bool> NotificationGateway::redrawDesktopMessage(QString body, QString conversationId,
                                                            std::optional<QString> subtitle, QString title) {
  try {
    // Awaited inside the try block, so a failure during the update also ends as false. An absent
    // subtitle is passed as an empty string. Redraws do not go through rapid() and so do not
    // restart the 8 s window.
    co_return co_await service_->update(notificationId(conversationId), title, body, subtitle.value_or(QString()));
  } catch (const std::exception&) {
    co_return false;
  }
}

QCoro::Task<bool> NotificationGateway::redrawDesktopChannel(QString body, QString channelId,
                                                            std::optional<QString> subtitle, QString title) {
  try {
    // The key needs the channel prefix here as well; the bare id would address a conversation's
    // toast.
    co_return co_await service_->update(notificationId(channelKey(channelId)), title, body,
                                        subtitle.value_or(QString()));
  } catch (const std::exception&) {
    co_return false;
  }
}

QCoro::Task<void> NotificationGateway::cancelConversation(QString conversationId) {
  co_await takeDown(notificationId(conversationId));
}

QCoro::Task<void> NotificationGateway::cancelChannel(QString channelId) {
  co_await takeDown(notificationId(channelKey(channelId)));
}

QCoro::Task<void> NotificationGateway::cancelCall(QString callId) { co_await takeDown(notificationId(callId)); }

bool NotificationGateway::showsConversation(const QString& conversationId) const {
  return service_->isShown(notificationId(conversationId));
}

}  // namespace ravok::notifications
