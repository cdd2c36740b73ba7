/*
 * Turns stored messages, reactions and names into the strings and pictures notifications show. For
 * a conversation, readConversationWindow collects the rows in one database job, and
 * conversationLines turns them into sorted, trimmed lines without touching the database again.
 * Messages and quoted reaction targets both pass through standInForStoredContent, so media reads
 * the same in either place. newestSenderOf answers from the same window and has to follow the
 * ordering of conversationLines.
 */
#include "features/notifications/notification_texts.h"

#include <QFileInfo>
#include <QHashFunctions>
#include <algorithm>
#include <exception>

#include "chat/v1/envelope.pb.h"
#include "core/identity/user_label.h"
#include "core/media/avatar_cache.h"
#include "core/media/face_kind.h"
#include "core/storage/conversation_queries.h"
#include "core/storage/face_directory_store.h"
#include "core/sync/message_targets.h"

namespace ravok::notifications {

std::optional<WindowsToastBody> buildWindowsToastBody(const l10n::AppLocalizations& texts, const QStringList& lines,
                                                      int count) {
  if (lines.isEmpty()) return std::nullopt;
  // The number waiting picks the shape, not the number of lines, which may be smaller. With lines
  // a, b and a count of 2 the body is a and the subtitle b; with a count of 5 the body is b and
  // the subtitle counts the other 4.
  if (count < 3) {
    if (lines.size() == 1) return WindowsToastBody{lines.first(), std::nullopt};
    return WindowsToastBody{lines.at(lines.size() - 2), lines.last()};
  }
  return WindowsToastBody{lines.last(), texts.count("notificationMoreMessages", count - 1)};
}

NotificationContent NotificationPresenter::placeholder(const l10n::AppLocalizations& texts) {
  return {texts.text("notificationNewMessage"), texts.text("notificationOpenToRead")};
}

NotificationContent NotificationPresenter::secretChannelContent(const l10n::AppLocalizations& texts,
                                                                const QString& channelName, const QString& text,
                                                                bool preview, const QString& senderName,
                                                                const QString& senderId, const QString& serverName) {
  // Decided before any name or text is used, so with previews off nothing of the channel, the
  // server or the sender gets into the result.
  if (!preview) return placeholder(texts);
  const QString name = senderName.trimmed();
  const QString label = name.isEmpty() ? identity::shortUserLabel(senderId) : name;
  return {secretChannelTitle(texts, channelName, serverName), label + QStringLiteral(": ") + text};
}

QString secretChannelTitle(const l10n::AppLocalizations& texts, const QString& channelName, const QString& serverName) {
  const QString server = serverName.trimmed();
  const QString channel = channelName.trimmed();
  return (server.isEmpty() ? texts.text("notificationServer") : server) + QStringLiteral(" · #") +
         (channel.isEmpty() ? texts.text("notificationChannel") : channel);
}

QString notificationName(const l10n::AppLocalizations& texts, bool deleted, const std::optional<QString>& displayName,
                         const QString& userId, const std::optional<QString>& username) {
  // The flag wins over any name still stored for the user.
  if (deleted) return texts.text("userDeletedAccount");
  return identity::resolveUserName(displayName, userId, username);
}

QString mediaNotificationStandIn(const l10n::AppLocalizations& texts, const QString& caption, const QString& kind) {
  QString emoji = QStringLiteral("📎");
  const char* noun = "notificationFile";
  if (kind == QLatin1String("image")) {
    emoji = QStringLiteral("📷");
    noun = "notificationPhoto";
  } else if (kind == QLatin1String("video")) {
    emoji = QStringLiteral("🎥");
    noun = "notificationVideo";
  }
  // A caption replaces the noun but not the emoji: an image captioned " beach " gives "📷 beach".
  const QString trimmed = caption.trimmed();
  return emoji + QLatin1Char(' ') + (trimmed.isEmpty() ? texts.text(noun) : trimmed);
}

QString standInForStoredContent(const l10n::AppLocalizations& texts, const std::optional<QByteArray>& attachment,
                                const QString& content) {
  if (!attachment) return content;
  QString kind = QStringLiteral("file");
  chat::v1::Attachment parsed;
  // The kind starts as a file and changes only for a parsed image or video, so other kinds and
  // unreadable bytes both keep it.
  if (parsed.ParseFromArray(attachment->constData(), static_cast<int>(attachment->size()))) {
    if (parsed.kind() == chat::v1::ATTACHMENT_KIND_IMAGE) kind = QStringLiteral("image");
    if (parsed.kind() == chat::v1::ATTACHMENT_KIND_VIDEO) kind = QStringLiteral("video");
  }
  return mediaNotificationStandIn(texts, content, kind);
}

QString friendPushActionPhrase(const l10n::AppLocalizations& texts, FriendPushKind kind) {
  return texts.text(kind == FriendPushKind::request ? "notificationFriendRequested" : "notificationFriendAccepted");
}

// QDateTime's own comparison looks at the instant alone: 12:00 UTC equals 14:00 local time at an
// offset of +2. The extra test tells those two apart.
bool StackedMessage::operator==(const StackedMessage& o) const {
  return senderId == o.senderId && senderLabel == o.senderLabel && text == o.text && at == o.at &&
         (at.timeSpec() == Qt::UTC) == (o.at.timeSpec() == Qt::UTC) && picturePath == o.picturePath;
}

size_t qHash(const MessagingNotificationContent& c, size_t seed) {
  // Equal contents must hash equally, and the message count alone satisfies that; contents that
  // differ only inside their messages collide and are told apart by operator==. has_value goes in
  // beside each optional so that none and an empty string feed the hash differently.
  return qHashMulti(seed, c.previews, c.title, c.body, c.groupName.value_or(QString()), c.groupName.has_value(),
                    c.isGroup, c.count, c.picture.value_or(QString()), c.picture.has_value(), c.messages.size());
}

QString reactionLine(const l10n::AppLocalizations& texts, const QString& emoji, const QString& quotedText) {
  // Both values go into one arg call, which replaces the markers in a single pass; with chained
  // calls a "%1" or "%2" inside the quoted text could be replaced too.
  return texts.text("notificationReacted").arg(emoji, sync::MessageQuote::cut(quotedText));
}

QCoro::Task<std::optional<QString>> notificationPicturePath(storage::AppDatabase& database, network::FaceKind kind,
                                                            QString id) {
  try {
    // The job captures copies, so it does not depend on this coroutine's variables.
    // notificationPictureIn turns its own failures into none; the catch below covers the running
    // of the job.
    auto lookup = [root = database.storageRoot(), kind, id](storage::Connection& c) {
      return notificationPictureIn(c, root, kind, id);
    };
    co_return co_await database.run(std::move(lookup));
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

std::optional<QString> notificationPictureIn(storage::Connection& db, const QString& storageRoot,
                                             network::FaceKind kind, const QString& id) {
  const QString trimmed = id.trimmed();
  // Checked before the id goes into the query and the file path.
  if (!media::isAvatarCacheId(trimmed)) return std::nullopt;
  try {
    // Both the cache entry and its file must exist: an entry whose file was removed gives none,
    // and so does a file without an entry.
    if (!storage::avatarCacheHash(db, media::faceKindWire(kind), trimmed)) return std::nullopt;
    const QString file = media::avatarCacheFile(media::avatarCacheRoot(storageRoot), kind, trimmed);
    if (!QFileInfo::exists(file)) return std::nullopt;
    return file;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

ConversationWindow readConversationWindow(storage::Connection& db, const QString& conversationId, int limit,
                                          const QString& ownUserId) {
  ConversationWindow window;
  auto rows = db.selectRows<storage::Conversation>("WHERE id = ?", conversationId);
  if (!rows.empty()) window.chat = std::move(rows.front());
  // A conversation with no stored row counts as one unread message. A negative stored count is
  // raised to 0 for the query only; the window keeps it as read.
  window.unreadWindow = window.chat ? static_cast<int>(window.chat->unreadCount) : 1;
  storage::UnreadWindow unread =
      storage::unreadFromOthers(db, conversationId, ownUserId, limit, std::max(window.unreadWindow, 0));
  window.blocked = unread.blocked;
  window.messages = std::move(unread.messages);
  // Without the own user id no reactions are read, and both reaction fields keep their defaults.
  if (!ownUserId.isEmpty()) {
    window.reactions = storage::waitingReactions(db, conversationId, ownUserId, 8);
    // Only whether one exists matters, so a single row is enough.
    window.blockedReaction = !storage::waitingReactions(db, conversationId, ownUserId, 1, true).empty();
  }
  return window;
}

ConversationLines conversationLines(const l10n::AppLocalizations& texts, const ConversationWindow& window, int limit) {
  ConversationLines out;
  out.chat = window.chat;
  for (const storage::Message& m : window.messages) {
    out.lines.push_back({m.createdAt, m.id, m.senderId, standInForStoredContent(texts, m.attachment, m.content)});
  }
  for (const storage::WaitingReaction& r : window.reactions) {
    // The quote is built from the message reacted to, so a reaction to a photo without a caption
    // quotes its emoji and noun. The line carries no message id, and its sender is the person who
    // reacted.
    const QString quoted = standInForStoredContent(texts, r.target.attachment, r.target.content);
    out.lines.push_back({r.at, std::nullopt, r.reactorId, reactionLine(texts, r.emoji, quoted)});
  }
  // Messages were added first, so the stable sort keeps them ahead of reactions with the same
  // time; newestSenderOf relies on that.
  std::stable_sort(out.lines.begin(), out.lines.end(),
                   [](const ConversationLine& a, const ConversationLine& b) { return a.at < b.at; });
  // Trimmed only after sorting, so the oldest go whichever list they came from: 6 messages and 4
  // reactions with a limit of 8 lose the first 2.
  if (static_cast<int>(out.lines.size()) > limit) out.lines.erase(out.lines.begin(), out.lines.end() - limit);
  // Counted from the window, not from the lines, so trimmed ones still count: 12 unread, 2 of them
  // blocked, and 3 reactions make 13 waiting.
  out.waiting = window.unreadWindow - window.blocked + static_cast<int>(window.reactions.size());
  out.withheld = window.blocked > 0 || window.blockedReaction;
  return out;
}

// Compares only the last entry of each list, which requires both to be oldest first, and so finds
// the sender without building texts. A message and a reaction both at 10:00 give the person who
// reacted.
QString newestSenderOf(const ConversationWindow& window) {
  // conversationLines sorts stably by time, messages before reactions: at equal times the newest
  // reaction is the last line.
  const bool reaction = !window.reactions.empty() &&
                        (window.messages.empty() || !(window.reactions.back().at < window.messages.back().createdAt));
  if (reaction) return window.reactions.back().reactorId;
  return window.messages.empty() ? QString() : window.messages.back().senderId;
}

}  // namespace ravok::notifications
