/*
 * Turns stored messages into the notification of a conversation or a secret channel and hands it
 * to the gateway. Both kinds take the same path: one database job copies out rows, names and
 * picture paths, and the content is put together after it from those copies. Showing alerts, while
 * a redraw first asks whether anything is shown and then passes false to draw without alerting. A
 * redraw that finds nothing left to show cancels the notification.
 */
#include "features/notifications/message_notifications.h"

#include <QHash>
#include <QStringList>

#include "core/identity/user_label.h"
#include "core/media/face_kind.h"
#include "core/storage/community_cache.h"
#include "core/storage/face_directory_store.h"
#include "core/storage/message_queries.h"
#include "shared/mentions/mention_tokens.h"

namespace ravok::notifications {
namespace {

// Everything a conversation's notification is made of, read in one job.
struct Sources {
  ConversationWindow window;
  QHash<QString, storage::FaceNames> names;
  QHash<QString, std::optional<QString>> pictures;  // by sender
  std::optional<QString> groupPicture;
};

// People who only reacted are collected along with the message senders, so their names and
// pictures are at hand too. The result holds plain values and nothing tied to the connection, so
// it can leave the job.
Sources readSources(storage::Connection& c, const QString& conversationId, const QString& ownUserId,
                    const QString& storageRoot) {
  Sources sources;
  sources.window = readConversationWindow(c, conversationId, MessagingNotificationBuilder::kLines, ownUserId);
  QStringList senders;
  for (const storage::Message& m : sources.window.messages) {
    // Keeps each id once, in order of first appearance: messages from A, B, A give A, B, and so
    // one picture lookup for each.
    if (!senders.contains(m.senderId)) senders << m.senderId;
  }
  for (const storage::WaitingReaction& r : sources.window.reactions) {
    if (!senders.contains(r.reactorId)) senders << r.reactorId;
  }
  sources.names = storage::faceDirectoryNames(c, QStringLiteral("user"), senders);
  for (const QString& sender : senders)
    sources.pictures.insert(sender, notificationPictureIn(c, storageRoot, network::FaceKind::user, sender));
  // Looked up whatever the conversation's type; conversationContent uses it only for a group.
  sources.groupPicture = notificationPictureIn(c, storageRoot, network::FaceKind::group, conversationId);
  return sources;
}

// Text of nothing but spaces counts as missing: "  " gives the fallback, " Team " gives "Team".
QString trimmedOr(const std::optional<QString>& text, const QString& fallback) {
  const QString trimmed = text.value_or(QString()).trimmed();
  return trimmed.isEmpty() ? fallback : trimmed;
}

}  // namespace

std::optional<MessagingNotificationContent> MessagingNotificationBuilder::build(
    const l10n::AppLocalizations& texts, const std::vector<StackedMessage>& lines, const QString& kind,
    const QString& newestLabel, const std::optional<QString>& groupName, const std::optional<QString>& picture,
    bool previews) {
  // Everything below relies on at least one line, back() above all.
  if (lines.empty()) return std::nullopt;
  const bool group = kind == QLatin1String("group");
  MessagingNotificationContent content;
  content.isGroup = group;
  content.count = static_cast<int>(lines.size());
  // With previews off the group flag and the count still go out, but no line, name or picture
  // does.
  if (!previews) {
    const NotificationContent placeholder = NotificationPresenter::placeholder(texts);
    content.title = placeholder.title;
    content.body = placeholder.body;
    return content;
  }
  content.previews = true;
  // Keeps the newest lines, so they must arrive oldest first: 11 lines with kLines at 8 give from
  // = 3 and keep indexes 3 to 10, while count stays 11. Sizes are compared before subtracting
  // because they are unsigned, and 5 - 8 would wrap to a huge number.
  const std::size_t from = lines.size() > std::size_t(kLines) ? lines.size() - kLines : 0;
  content.messages.assign(lines.begin() + std::ptrdiff_t(from), lines.end());
  const StackedMessage& newest = content.messages.back();
  if (group) {
    content.title = trimmedOr(groupName, texts.text("notificationGroupChat"));
    content.groupName = content.title;
    // The title is the group's name here, so the body has to say who wrote, as in "Ann: hello". In
    // a direct chat the title already names the sender.
    content.body = newest.senderLabel + QStringLiteral(": ") + newest.text;
  } else {
    content.title = trimmedOr(newestLabel, texts.text("notificationNewMessage"));
    content.body = newest.text;
  }
  content.picture = picture;
  return content;
}

MessageNotifications::MessageNotifications(NotificationGateway& gateway, NotificationGateway::Texts texts,
                                           storage::AppDatabase& database, ShownMessage shownMessage)
    : gateway_(gateway), texts_(std::move(texts)), database_(database), shownMessage_(std::move(shownMessage)) {
  // The default captures this, so it is good only while this object lives and stays in place.
  if (!shownMessage_) shownMessage_ = [this](const QString& id) { return gateway_.shownChannelMessage(id); };
}

// The parameters are taken by value because the coroutine suspends during the read, and references
// to a caller's temporaries could be gone when it resumes.
QCoro::Task<ConversationContent> MessageNotifications::conversationContent(QString conversationId, bool previews,
                                                                           QString ownUserId) {
  auto read = [conversationId, ownUserId, root = database_.storageRoot()](storage::Connection& c) {
    return readSources(c, conversationId, ownUserId, root);
  };
  const Sources sources = co_await database_.run(std::move(read));
  const l10n::AppLocalizations texts = texts_();
  const ConversationLines built = conversationLines(texts, sources.window, MessagingNotificationBuilder::kLines);
  ConversationContent out;
  // Set before the early return, so a caller that gets no content can still tell held back from
  // nothing found.
  out.withheld = built.withheld;
  if (built.lines.empty()) co_return out;
  const auto label = [&](const QString& senderId) {
    const auto face = sources.names.constFind(senderId);
    // A sender without an entry, or whose entry has no display name, no username and no deleted
    // mark, is called by the placeholder's title.
    if (face == sources.names.cend() || (!face->displayName && !face->username && !face->deleted))
      return NotificationPresenter::placeholder(texts).title;
    return notificationName(texts, face->deleted, face->displayName, senderId, face->username);
  };
  std::vector<StackedMessage> stacked;
  for (const ConversationLine& line : built.lines) {
    stacked.push_back({line.senderId, label(line.senderId), line.text, line.at, sources.pictures.value(line.senderId)});
  }
  // A conversation without a stored row is treated as direct, so its title and picture come from
  // the newest line's sender.
  const QString kind = built.chat ? built.chat->convType : QStringLiteral("direct");
  const std::optional<QString> picture =
      kind == QLatin1String("group") ? sources.groupPicture : stacked.back().picturePath;
  const std::optional<QString> groupName = built.chat ? built.chat->groupName : std::nullopt;
  out.content = MessagingNotificationBuilder::build(texts, stacked, kind, stacked.back().senderLabel, groupName,
                                                    picture, previews);
  co_return out;
}

QCoro::Task<void> MessageNotifications::showConversation(QString conversationId, bool previews, QString ownUserId) {
  const ConversationContent content = co_await conversationContent(conversationId, previews, ownUserId);
  // Held-back news removes the notification. Finding neither lines nor anything held back still
  // draws the bare placeholder.
  if (content.content) {
    co_await gateway_.showMessaging(*content.content, conversationId);
  } else if (content.withheld) {
    co_await gateway_.cancelConversation(conversationId);
  } else {
    const NotificationContent placeholder = NotificationPresenter::placeholder(texts_());
    co_await gateway_.showChatContent(placeholder.body, conversationId, placeholder.title);
  }
}

QCoro::Task<void> MessageNotifications::redrawConversation(QString conversationId, bool previews, QString ownUserId) {
  if (!gateway_.showsConversation(conversationId)) co_return;
  const ConversationContent content = co_await conversationContent(conversationId, previews, ownUserId);
  // No placeholder here, unlike showConversation: without content the notification goes, whatever
  // the reason.
  if (!content.content) {
    co_await gateway_.cancelConversation(conversationId);
    co_return;
  }
  co_await gateway_.showMessaging(*content.content, conversationId, false);
}

QCoro::Task<NotificationContent> MessageNotifications::secretNotificationContent(QString channelId, bool previews,
                                                                                 QString senderId, QString body) {
  // The sender and everyone mentioned go into one list, so a single directory read serves both the
  // title and the mentions in the text. A sender who mentions themselves is listed once.
  QStringList ids{senderId};
  for (const QString& id : mentions::mentionTokenUserIds(body)) {
    if (!ids.contains(id)) ids << id;
  }
  struct Read {
    std::optional<storage::ChannelPlace> place;
    QHash<QString, storage::FaceNames> names;
  };
  auto read = [channelId, ids](storage::Connection& c) {
    return Read{storage::channelPlace(c, channelId), storage::faceDirectoryNames(c, QStringLiteral("user"), ids)};
  };
  const Read found = co_await database_.run(std::move(read));
  const l10n::AppLocalizations texts = texts_();
  const auto nameOf = [&](const QString& id) {
    // An id without an entry gives an empty FaceNames, which leaves notificationName only the id
    // to work from.
    const storage::FaceNames face = found.names.value(id);
    return notificationName(texts, face.deleted, face.displayName, id, face.username);
  };
  mentions::MentionDirectory directory;
  for (const QString& id : ids) directory.names.insert(id, nameOf(id));
  const QString text = mentions::mentionPlainText(texts, body, directory);
  // An unknown channel is passed on with empty channel and server names.
  const storage::ChannelPlace place = found.place.value_or(storage::ChannelPlace{});
  co_return NotificationPresenter::secretChannelContent(texts, place.channelName.value_or(QString()), text, previews,
                                                        nameOf(senderId), senderId,
                                                        place.serverName.value_or(QString()));
}

QCoro::Task<void> MessageNotifications::showSecretChannel(sync::SecretStoredMessage stored, bool previews) {
  const NotificationContent content =
      co_await secretNotificationContent(stored.channelId, previews, stored.senderUserId, stored.body);
  // The row id goes along as the message this notification carries; redrawSecretChannel later
  // loads the message by the id it gets back.
  co_await gateway_.showSecretChannel(content.body, stored.channelId, stored.rowId, content.title);
}

QCoro::Task<void> MessageNotifications::redrawSecretChannel(QString channelId, bool previews) {
  const std::optional<QString> shown = shownMessage_(channelId);
  if (!shown) co_return;
  auto read = [id = *shown](storage::Connection& c) { return storage::messageById(c, id); };
  const std::optional<storage::Message> message = co_await database_.run(std::move(read));
  // A message that is missing, deleted or under another conversation takes the notification with
  // it; no older message steps in.
  if (!message || message->conversationId != channelId || message->deletedBy) {
    co_await gateway_.cancelChannel(channelId);
    co_return;
  }
  const NotificationContent content =
      co_await secretNotificationContent(channelId, previews, message->senderId, message->content);
  co_await gateway_.showSecretChannel(content.body, channelId, *shown, content.title, false);
}

}  // namespace ravok::notifications
