/*
 * Draws a conversation's desktop toast from the database and handles the reply typed into it.
 * toastOf reads and composes; show and afterChange then decide whether to draw, redraw or cancel.
 * A reply goes through sendHeld, which keeps a failed one in held_ under a fresh id and shows a
 * retry toast with that id; handleRetry takes it out by the id and sends it through sendHeld
 * again. A reply sent at the first attempt also marks the chat read.
 */
#include "features/notifications/message_notifier.h"

#include <QHash>
#include <QPointer>
#include <exception>

#include "core/base/log.h"
#include "core/storage/conversation_queries.h"
#include "core/storage/face_directory_store.h"
#include "core/storage/message_queries.h"
#include "features/notifications/notifications_log.h"
#include "features/notifications/toast_payload.h"

namespace ravok::notifications {

DesktopWsMessageNotifier::DesktopWsMessageNotifier(Parts parts, NotificationGateway& gateway)
    : parts_(std::move(parts)), gateway_(&gateway) {}

namespace {

// Everything a toast is made of from the store, read in one job.
struct ToastSources {
  ConversationWindow window;
  QHash<QString, storage::FaceNames> names;  // of every sender in the window
  std::optional<QString> picture;
};

ToastSources readToastSources(storage::Connection& c, const QString& conversationId, int limit, const QString& ownId,
                              bool previews, const QString& storageRoot) {
  ToastSources sources;
  sources.window = readConversationWindow(c, conversationId, limit, ownId);
  const ConversationWindow& window = sources.window;
  // Names and picture are skipped with previews off, as the placeholder toast uses neither. The
  // window is still read, because it decides whether there is a toast at all.
  if (!previews || (window.messages.empty() && window.reactions.empty())) return sources;
  QStringList senders;
  for (const storage::Message& m : window.messages) {
    if (!senders.contains(m.senderId)) senders << m.senderId;
  }
  for (const storage::WaitingReaction& r : window.reactions) {
    if (!senders.contains(r.reactorId)) senders << r.reactorId;
  }
  sources.names = storage::faceDirectoryNames(c, QStringLiteral("user"), senders);
  // Without a chat row the conversation counts as direct and gets the newest sender's picture.
  const bool group = window.chat && window.chat->convType == QLatin1String("group");
  sources.picture = group ? notificationPictureIn(c, storageRoot, network::FaceKind::group, conversationId)
                          : notificationPictureIn(c, storageRoot, network::FaceKind::user, newestSenderOf(window));
  return sources;
}

}  // namespace

// Only a non-empty id is remembered, and then for as long as this object lives. With nobody signed
// in the result is an empty string and the next call asks again.
QCoro::Task<QString> DesktopWsMessageNotifier::ownUserId() {
  // Copies: the task's return moves from what it is handed.
  if (ownId_) {
    const QString known = *ownId_;
    co_return known;
  }
  const std::optional<QString> own = co_await parts_.signedIn->getUserId();
  if (own && !own->isEmpty()) ownId_ = *own;
  co_return own.value_or(QString());
}

// Returns none when there is no line to show, and withheld then says whether something was held
// back. The flag is written after several suspensions, so the pointer must stay valid until the
// task ends; the callers here await it with a local of their own.
QCoro::Task<std::optional<DesktopWsMessageNotifier::Toast>> DesktopWsMessageNotifier::toastOf(QString conversationId,
                                                                                              bool* withheld) {
  const QString ownId = co_await ownUserId();
  const bool previews = co_await parts_.previewsOn();
  auto read = [conversationId, ownId, previews, root = parts_.database->storageRoot()](storage::Connection& c) {
    return readToastSources(c, conversationId, kToastLines, ownId, previews, root);
  };
  const ToastSources sources = co_await parts_.database->run(std::move(read));
  const l10n::AppLocalizations texts = parts_.texts();
  const ConversationLines built = conversationLines(texts, sources.window, kToastLines);
  *withheld = built.withheld;
  // Comes before the previews check, so an empty conversation gets no toast with previews off
  // either.
  if (built.lines.empty()) co_return std::nullopt;
  if (!previews) {
    const NotificationContent placeholder = NotificationPresenter::placeholder(texts);
    co_return Toast{placeholder.title, placeholder.body, std::nullopt, std::nullopt, std::nullopt};
  }
  const auto label = [&](const QString& senderId) {
    const storage::FaceNames face = sources.names.value(senderId.trimmed());
    return notificationName(texts, face.deleted, face.displayName, senderId, face.username);
  };
  const bool group = built.chat && built.chat->convType == QLatin1String("group");
  Toast toast;
  QStringList lines;
  for (const ConversationLine& line : built.lines) {
    // A group's title is its own name, so each line names its sender, as in "Ann: hi". A direct
    // chat's title is the sender, and the lines are text alone.
    lines << (group ? label(line.senderId) + QStringLiteral(": ") + line.text : line.text);
  }
  if (group) {
    const QString name = built.chat->groupName.value_or(QString()).trimmed();
    toast.title = name.isEmpty() ? texts.text("notificationGroupChat") : name;
  } else {
    toast.title = label(built.lines.back().senderId);
  }
  toast.picture = sources.picture;
  // The result is read without a check, which relies on a non-empty list giving a body; the empty
  // case has returned above.
  const std::optional<WindowsToastBody> body = buildWindowsToastBody(texts, lines, built.waiting);
  toast.body = body->body;
  toast.subtitle = body->subtitle;
  // A reply quotes the newest line that stands for a message. Walking back from the end, lines
  // with ids m1, m2 and none give m2; if no line has an id, the reply quotes nothing.
  for (auto it = built.lines.rbegin(); it != built.lines.rend(); ++it) {
    if (it->messageId) {
      toast.replyTo = it->messageId;
      break;
    }
  }
  co_return toast;
}

QCoro::Task<void> DesktopWsMessageNotifier::show(QString conversationId) {
  bool withheld = false;
  const std::optional<Toast> toast = co_await toastOf(conversationId, &withheld);
  if (!toast) {
    // With only held-back news the toast is removed. With nothing found at all, the placeholder
    // below is shown, still carrying the conversation's payload.
    if (withheld) {
      co_await gateway_->cancelConversation(conversationId);
      co_return;
    }
    const NotificationContent placeholder = NotificationPresenter::placeholder(parts_.texts());
    MessageToastContent content{placeholder.body, conversationId, ToastPayloadCodec::message(conversationId),
                                placeholder.title};
    co_await gateway_->showDesktopMessage(std::move(content));
    co_return;
  }
  MessageToastContent content{toast->body,   conversationId,  ToastPayloadCodec::message(conversationId),
                              toast->title,  toast->subtitle, toast->picture,
                              toast->replyTo};
  co_await gateway_->showDesktopMessage(std::move(content));
}

QCoro::Task<void> DesktopWsMessageNotifier::showForStoredMessage(sync::InboundMessageStored stored) {
  // Only the conversation's id is used; the text comes from the database, so the message must be
  // stored before this call.
  co_await show(stored.conversationId);
}

QCoro::Task<void> DesktopWsMessageNotifier::afterChange(QString conversationId, bool notify) {
  if (notify) {
    co_await show(conversationId);
    co_return;
  }
  bool withheld = false;
  // Here withheld is not looked at: no toast means cancel in either case.
  const std::optional<Toast> toast = co_await toastOf(conversationId, &withheld);
  if (!toast) {
    co_await gateway_->cancelConversation(conversationId);
    co_return;
  }
  co_await gateway_->redrawDesktopMessage(toast->body, conversationId, toast->subtitle, toast->title);
}

// Returns whether the reply went out. A reply that did not is kept for a retry, so its text is not
// lost with the toast.
QCoro::Task<bool> DesktopWsMessageNotifier::sendHeld(Held reply) {
  std::optional<storage::Message> quoted;
  if (reply.replyTo) {
    try {
      auto read = [id = *reply.replyTo](storage::Connection& c) { return storage::messageById(c, id); };
      quoted = co_await parts_.database->run(std::move(read));
    } catch (const std::exception&) {
      // The quote is optional: if the original cannot be read or has been deleted, the reply goes
      // out without it.
      quoted.reset();
    }
    if (quoted && quoted->deletedBy) quoted.reset();
  }
  bool sent = false;
  try {
    sent = co_await parts_.send(reply.conversationId, reply.text, quoted);
  } catch (const std::exception& e) {
    // A throw counts as not sent, like a false result. The retry toast is drawn further down
    // because co_await is not allowed inside a catch handler.
    log::failure(logCategory(), QStringLiteral("sending a toast's reply"), QString::fromUtf8(e.what()));
  }
  if (sent) co_return true;
  const QString retryId = parts_.newId();
  // New replies are appended, so the first entry is the oldest and makes room when the list is
  // full. Pressing retry on the toast of a dropped reply then finds nothing and does nothing.
  if (static_cast<int>(held_.size()) >= kHeldReplies) held_.erase(held_.begin());
  // Stored before the retry toast is drawn, so a press on it finds the reply.
  held_.emplace_back(retryId, reply);
  co_await gateway_->showDesktopRetry(reply.text, retryId);
  co_return false;
}

QCoro::Task<void> DesktopWsMessageNotifier::handleReply(QString conversationId, QString text,
                                                        std::optional<QString> replyTo) {
  Held reply{conversationId, replyTo, text};
  const bool sent = co_await sendHeld(std::move(reply));
  if (sent) co_await markRead(conversationId);
}

QCoro::Task<void> DesktopWsMessageNotifier::handleRetry(QString retryId) {
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if (it->first != retryId) continue;
    // Taken out of the list before the await: sendHeld may change held_, which would invalidate
    // the iterator, and a second press on the same toast must not send the reply twice. If sending
    // fails again, the reply comes back under a new id.
    Held reply = std::move(it->second);
    held_.erase(it);
    co_await sendHeld(std::move(reply));
    co_return;
  }
}

QCoro::Task<void> DesktopWsMessageNotifier::markRead(QString conversationId) {
  // The user answered what the toast showed: the chat has no unread messages left on this device
  // (its badge goes), and the other person hears of it while read receipts are on.
  const bool receipts = parts_.receiptsOn && parts_.receiptsOn();
  try {
    QString own;
    // The own id is needed only to pick out incoming messages for the receipt.
    if (receipts) own = co_await ownUserId();
    auto read = [conversationId, own, receipts](storage::Connection& c) -> std::optional<qint64> {
      auto rows = c.selectRows<storage::Conversation>("WHERE id = ?", conversationId);
      // Groups and unknown conversations stop here, with neither the unread count reset nor a
      // receipt sent.
      if (rows.empty() || rows.front().convType != QLatin1String("direct")) return std::nullopt;
      // Done before the receipts check, so the count is cleared with receipts off too.
      storage::resetUnreadCount(c, conversationId);
      if (!receipts) return std::nullopt;
      // The receipt's time, in milliseconds, is that of the first message in the returned order
      // that is not deleted. If there is none, no receipt goes out.
      for (const storage::Message& m : storage::recentIncomingMessages(c, conversationId, own)) {
        if (!m.deletedBy) return m.createdAt.toMSecsSinceEpoch();
      }
      return std::nullopt;
    };
    const std::optional<qint64> upTo = co_await parts_.database->run(std::move(read));
    if (upTo) parts_.sendRead(conversationId, *upTo);
  } catch (const std::exception& e) {
    // The reply has already been sent by now, so a failure here is logged and does not reach the
    // caller.
    log::failure(logCategory(), QStringLiteral("marking a replied chat read"), QString::fromUtf8(e.what()));
  }
}

}  // namespace ravok::notifications
