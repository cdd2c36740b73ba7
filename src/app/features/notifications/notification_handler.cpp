/*
 * Decides what follows when a toast is activated or a push arrives. An activation's payload is
 * parsed into a variant; clicks raise the window and go on to the router, while typed replies and
 * retries go to the message and channel notifiers. The push entry points use the same router and
 * channel lookup, and the foreground one draws a placeholder through this handler's own gateway.
 * DesktopShownNotifications works apart from that and clears the service directly.
 */
#include "features/notifications/notification_handler.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <exception>

#include "core/base/log.h"
#include "core/base/task.h"
#include "features/notifications/notifications_log.h"
#include "features/notifications/toast_payload.h"

namespace ravok::notifications {

NotificationHandler::NotificationHandler(Parts parts) : parts_(std::move(parts)) {}

// Built on first use and then kept, because the activation connection made by initialize belongs
// to this gateway and ends with it. parts_.service must be set by then.
NotificationGateway& NotificationHandler::gateway() {
  if (!gateway_) gateway_ = std::make_unique<NotificationGateway>(parts_.texts, *parts_.service);
  return *gateway_;
}

void NotificationHandler::initialize() {
  gateway().initialize(
      [this](ToastActivation activation) { return handleNotificationResponse(std::move(activation)); });
}

std::optional<ToastActivation> NotificationHandler::launchResponse() { return gateway().launchResponse(); }

QCoro::Task<void> NotificationHandler::handleNotificationResponse(ToastActivation activation) {
  if (activation.payload.isEmpty()) co_return;
  std::optional<ToastPayload> parsed = ToastPayloadCodec::parse(activation.payload);
  if (!parsed) {
    // The phone's form: a JSON object naming the conversation.
    const QJsonDocument json = QJsonDocument::fromJson(activation.payload.toUtf8());
    // Text that is neither a codec payload nor a JSON object is dropped before the window is
    // raised.
    if (!json.isObject()) co_return;
    co_await parts_.raiser->raiseToFront();
    // A missing "conv_id" becomes an empty string, which the router refuses, so the window comes
    // up but the page stays.
    parts_.router->openConversation(json.object().value(QStringLiteral("conv_id")).toVariant().toString());
    co_return;
  }
  // A toast with an inline reply may carry a reply payload even when its body was clicked. Without
  // a button there is no typed text, so the payload is turned into the one that opens the
  // conversation or channel.
  if (!activation.button) {
    if (auto* reply = std::get_if<ConversationReply>(&*parsed)) parsed = ConversationToast{reply->conversationId};
    if (auto* reply = std::get_if<ChannelReply>(&*parsed)) parsed = ChannelToast{reply->channelId};
  }
  // The pointers taken below point into this copy, which lives in the coroutine's frame and so
  // outlasts the awaits.
  const ToastPayload payload = *parsed;
  if (std::holds_alternative<TrayToast>(payload) || std::holds_alternative<CallToast>(payload)) {
    co_await parts_.raiser->raiseToFront();
  } else if (std::holds_alternative<FriendToast>(payload)) {
    co_await parts_.raiser->raiseToFront();
    parts_.router->openFriends();
  } else if (const auto* chat = std::get_if<ConversationToast>(&payload)) {
    const QString id = chat->conversationId;
    co_await parts_.raiser->raiseToFront();
    parts_.router->openConversation(id);
  } else if (const auto* channel = std::get_if<ChannelToast>(&payload)) {
    const QString id = channel->channelId;
    // The window is raised before the lookup, so the click has an effect even if the channel is
    // slow to resolve or not found.
    co_await parts_.raiser->raiseToFront();
    const std::optional<ChannelTarget> target = co_await parts_.targets->of(id);
    if (target) parts_.router->openChannel(*target);
  } else if (const auto* reply = std::get_if<ConversationReply>(&payload)) {
    // When replyText finds no text to send, the notifier is not called.
    const std::optional<QString> text = ToastPayloadCodec::replyText(activation.input);
    if (text) co_await parts_.messages->handleReply(reply->conversationId, *text, reply->replyTo);
  } else if (const auto* reply = std::get_if<ChannelReply>(&payload)) {
    const std::optional<QString> text = ToastPayloadCodec::replyText(activation.input);
    if (text) co_await parts_.channels->handleReply(reply->channelId, *text, reply->replyTo);
  } else if (const auto* retry = std::get_if<RetryAction>(&payload)) {
    const QString id = retry->retryId;
    // The payload's retry id does not tell which notifier holds the reply, so both are asked, one
    // after the other.
    co_await parts_.messages->handleRetry(id);
    co_await parts_.channels->handleRetry(id);
  }
}

QCoro::Task<void> NotificationHandler::handleMessageOpen(PushData push) {
  if (isFriendPush(push)) {
    parts_.router->openFriends();
  } else if (isSecretMessagePush(push) || isChannelMessagePush(push)) {
    // With an empty "server_id" the lookup goes through the user's openable servers until one has
    // the channel.
    const std::optional<ChannelTarget> target =
        co_await parts_.targets->of(push.value(QStringLiteral("channel_id")), push.value(QStringLiteral("server_id")));
    if (target) parts_.router->openChannel(*target);
  } else {
    parts_.router->openConversation(push.value(QStringLiteral("conv_id")));
  }
}

QCoro::Task<void> NotificationHandler::handleForeground(PushData push) {
  if (!isChatMessagePush(push)) co_return;
  const bool ours = co_await isPushForThisInstall(push, *parts_.session);
  if (!ours) co_return;
  // An unknown user becomes an empty id, which shouldSuppress does not match against the sender.
  const std::optional<QString> own = co_await parts_.session->getUserId();
  if (shouldSuppress(push, own.value_or(QString()))) co_return;
  // The placeholder is made from the app's texts alone; from the push, only the conversation id is
  // used.
  const NotificationContent placeholder = NotificationPresenter::placeholder(parts_.texts());
  co_await gateway().showChatContent(placeholder.body, push.value(QStringLiteral("conv_id")), placeholder.title);
}

bool NotificationHandler::shouldSuppress(const PushData& push, const QString& ownUserId) const {
  // Own messages are suppressed even when the app is not resumed; the check of the open
  // conversation applies only while it is. If no resumed function was given, the app counts as not
  // resumed.
  if (!ownUserId.isEmpty() && push.value(QStringLiteral("sender_id")) == ownUserId) return true;
  if (!parts_.resumed || !parts_.resumed()) return false;
  return parts_.router->isViewingConversation(push.value(QStringLiteral("conv_id")));
}

QCoro::Task<void> DesktopShownNotifications::clearAll() {
  // The two steps have separate try blocks, so a failed setup does not keep the toasts from being
  // cleared.
  std::exception_ptr failed;
  try {
    if (setUp_) co_await setUp_();
  } catch (...) {
    failed = std::current_exception();
  }
  if (failed)
    log::failure(logCategory(), QStringLiteral("setting notifications up to clear them"), describeException(failed));
  // Without this reset, a setup failure would be logged again as a failure to clear.
  failed = nullptr;
  try {
    co_await service_->cancelAll();
  } catch (...) {
    failed = std::current_exception();
  }
  if (failed)
    log::failure(logCategory(), QStringLiteral("clearing the shown notifications"), describeException(failed));
}

}  // namespace ravok::notifications
