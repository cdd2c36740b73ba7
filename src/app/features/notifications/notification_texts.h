#pragma once
// The texts every notification surface shares: the two-line stacking of a toast, the placeholder
// shown with previews off, channel titles, senders' names, media texts, the pictures of people,
// groups and servers, and the line builder of a conversation's toast.
//
// Main thread, apart from readConversationWindow (a database job); texts come from the table given.
// Nothing here throws but the database read, whose failure reaches the caller.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/network/attachment_api.h"
#include "core/storage/app_database.h"
#include "core/storage/reaction_queries.h"
#include "core/storage/tables.h"
#include "l10n/app_localizations.h"

namespace ravok::notifications {

// The two-line shape of a stacked toast.
struct WindowsToastBody {
  QString body;
  std::optional<QString> subtitle;
  bool operator==(const WindowsToastBody&) const = default;
};

// `lines` ready to show, oldest first; `count` how many items wait in all. Below 3: the last two
// lines (one line alone has no subtitle); 3 or more: the last line and "+n more messages" for the
// others. No lines: nothing.
std::optional<WindowsToastBody> buildWindowsToastBody(const l10n::AppLocalizations& texts, const QStringList& lines,
                                                      int count);

struct NotificationContent {
  QString title;
  QString body;
  bool operator==(const NotificationContent&) const = default;
};

struct NotificationPresenter {
  // "New message" / "Open app to read your message".
  static NotificationContent placeholder(const l10n::AppLocalizations& texts);
  // With previews off the placeholder; otherwise the channel's title and "<sender>: <text>", the
  // sender the trimmed name or, when blank, the short label of its id.
  static NotificationContent secretChannelContent(const l10n::AppLocalizations& texts, const QString& channelName,
                                                  const QString& text, bool preview, const QString& senderName,
                                                  const QString& senderId, const QString& serverName);
};

// "<server> · #<channel>", with "Server" and "channel" for blank names.
QString secretChannelTitle(const l10n::AppLocalizations& texts, const QString& channelName, const QString& serverName);

// "Deleted account" for a deleted user, otherwise the display name, the username or "user 1a2b3c4d".
QString notificationName(const l10n::AppLocalizations& texts, bool deleted, const std::optional<QString>& displayName,
                         const QString& userId, const std::optional<QString>& username);

// An emoji, a space and the trimmed caption, or the kind's noun without a caption; `kind` is
// "image", "video", anything else counts as a file.
QString mediaNotificationStandIn(const l10n::AppLocalizations& texts, const QString& caption, const QString& kind);
// The content unchanged without attachment bytes; otherwise the stand-in of its kind (bytes that do
// not parse count as a file).
QString standInForStoredContent(const l10n::AppLocalizations& texts, const std::optional<QByteArray>& attachment,
                                const QString& content);
// "Reacted 👍 to "quote"" / ""quote" mesajına 👍 ile tepki verdi"; the quote is cut as a reply's is.
QString reactionLine(const l10n::AppLocalizations& texts, const QString& emoji, const QString& quotedText);

// The cached picture of a user, group or server, when its file exists; any failure gives none.
QCoro::Task<std::optional<QString>> notificationPicturePath(storage::AppDatabase& database, network::FaceKind kind,
                                                            QString id);
// The same, inside a job of the database whose storage root is `storageRoot`.
std::optional<QString> notificationPictureIn(storage::Connection& db, const QString& storageRoot,
                                             network::FaceKind kind, const QString& id);

// A friend event a notification tells of, and its phrase after the sender's name: "sent you a
// friend request" / "accepted your friend request".
enum class FriendPushKind { request, accept };
QString friendPushActionPhrase(const l10n::AppLocalizations& texts, FriendPushKind kind);

// One line of a stacked phone notification.
struct StackedMessage {
  QString senderId;
  QString senderLabel;
  QString text;
  QDateTime at;
  std::optional<QString> picturePath;
  // The same instant with the same UTC flag, and the rest equal.
  bool operator==(const StackedMessage& o) const;
};

// A conversation's phone notification: its lines with the senders' names, or with previews off
// the placeholder and no lines.
struct MessagingNotificationContent {
  bool previews = false;
  QString title;
  QString body;  // the newest line
  std::optional<QString> groupName;
  bool isGroup = false;
  std::vector<StackedMessage> messages;  // oldest first, at most 8
  int count = 0;                         // the lines given to the builder
  std::optional<QString> picture;
  bool operator==(const MessagingNotificationContent&) const = default;
};
size_t qHash(const MessagingNotificationContent& content, size_t seed = 0);

// What a conversation's toast is built from, as one read of the database.
struct ConversationWindow {
  std::optional<storage::Conversation> chat;
  int unreadWindow = 1;
  int blocked = 0;
  std::vector<storage::Message> messages;           // newest `limit` of the window, oldest first
  std::vector<storage::WaitingReaction> reactions;  // by people not blocked
  bool blockedReaction = false;
};
ConversationWindow readConversationWindow(storage::Connection& db, const QString& conversationId, int limit,
                                          const QString& ownUserId);

struct ConversationLine {
  QDateTime at;
  std::optional<QString> messageId;
  QString senderId;
  QString text;
  bool operator==(const ConversationLine&) const = default;
};
struct ConversationLines {
  std::optional<storage::Conversation> chat;
  std::vector<ConversationLine> lines;  // oldest first
  int waiting = 0;
  bool withheld = false;
};
// The newest `limit` lines of unread messages and waiting reactions, and how many wait.
ConversationLines conversationLines(const l10n::AppLocalizations& texts, const ConversationWindow& window, int limit);
// The sender of the newest line conversationLines gives, empty when it gives none.
QString newestSenderOf(const ConversationWindow& window);

}  // namespace ravok::notifications
