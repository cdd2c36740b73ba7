#pragma once
// The toasts of server channels and secret channels: one per channel, stacking its two newest
// lines and counting what arrived since the channel was last viewed, at the channel's level and
// its mentions, bot senders labelled, mentions made readable, redrawn after edits and deletions.
// A channel on screen in the focused window has been seen, whether it was opened or came back
// into view. Server-channel toasts take a typed reply, sent over the socket; one the socket refuses is held
// under a retry id (32 at most, the oldest dropped) and offered again by a retry toast. Everything
// is per session: start and stop clear it, held replies included.
//
// Main thread. Events are handled without waiting for each other; state changes only between
// awaits, and work begun in an earlier session leaves the current one alone. Every lookup fails
// soft (unknown channel: nothing; level: every message; roster: no bots, names unresolved).

#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/network/server_invite_api.h"
#include "core/network/server_records.h"
#include "core/network/ws_manager.h"
#include "core/storage/app_database.h"
#include "core/storage/token_storage.h"
#include "features/notifications/channel_listener.h"
#include "features/notifications/notification_gateway.h"

namespace ravok::notifications {

class DesktopChannelNotificationListener final : public ChannelNotificationListener {
 public:
  static constexpr int kHeldReplies = 32;
  static constexpr int kToastLines = 2;

  struct ChannelEntry {
    QString channelName;
    QString serverId;
    QString serverName;
  };
  using EventSink = std::function<void(const network::WsEvent&)>;

  struct Parts {
    storage::AppDatabase* database = nullptr;
    storage::SignedInDevice* signedIn = nullptr;
    NotificationGateway::Texts texts;
    std::function<QCoro::Task<bool>()> previewsOn;
    // Delivers the socket's events to the sink for as long as `context` lives.
    std::function<void(QObject* context, EventSink sink)> subscribe;
    // Every channel of every openable server by channel id; throws when a list fails.
    std::function<QCoro::Task<QHash<QString, ChannelEntry>>()> channels;
    // The channel's effective level; throws on failure.
    std::function<QCoro::Task<network::NotificationLevel>(QString)> level;
    // The server's members; throws on failure.
    std::function<QCoro::Task<QList<network::ServerMember>>(QString)> members;
    // Names and avatars of members for the face directory, in one batch.
    std::function<QCoro::Task<void>(QList<network::ServerMember>)> rememberFaces;
    std::function<QCoro::Task<QList<network::Role>>(QString)> cachedRoles;
    std::function<bool(const QString&)> viewing;
    std::function<QCoro::Task<bool>()> focused;
    // Calls the listener whenever what is on screen or the window's focus changes, while the
    // subscription lives.
    std::function<Subscription(std::function<void()>)> screenChanges;
    // Sends a "channel_send" frame; throws when the socket refuses it.
    std::function<void(QString channelId, QString clientMessageId, QString text, std::optional<qint64> replyTo)> send;
    std::function<QString()> newId;
  };

  DesktopChannelNotificationListener(Parts parts, NotificationGateway& gateway);
  ~DesktopChannelNotificationListener() override;

  QCoro::Task<void> start() override;
  QCoro::Task<void> stop() override;
  QCoro::Task<void> notifySecret(QString channelId, bool mentionsMe, QString rowId, QString senderId,
                                 QString text) override;
  QCoro::Task<void> secretChanged(QString channelId) override;
  void markChannelViewed(const QString& channelId) override;
  QCoro::Task<void> handleReply(QString channelId, QString text, std::optional<qint64> replyTo) override;
  QCoro::Task<void> handleRetry(QString retryId) override;

  // The socket's event, as the subscription hands it over.
  void onWsEvent(const network::WsEvent& event);
  // A channel with lines stacked that is now on screen in the focused window has been seen.
  void onScreenChanged();

  int heldReplies() const { return static_cast<int>(held_.size()); }
  int countOf(const QString& channelId) const { return counts_.value(channelId, 0); }

 private:
  struct Line {
    std::optional<QString> attachmentKind;
    std::optional<qint64> messageId;
    std::optional<QString> rowId;
    QString senderId;
    QString text;
  };
  struct Shown {
    std::vector<Line> lines;
    int count = 0;
  };
  struct Held {
    QString channelId;
    std::optional<qint64> replyTo;
    QString text;
  };
  struct Incoming {
    QString channelId;
    QString senderId;
    QString text;
    std::optional<QString> attachmentKind;
    std::optional<qint64> messageId;
    std::optional<QString> quotedAuthorId;
    std::optional<QString> rowId;
    std::optional<bool> secretMentionsMe;
  };
  struct ToastText {
    QString title;
    QString body;
    std::optional<QString> subtitle;
    bool placeholder = false;
  };

  void clearSession();
  QCoro::Task<void> notify(Incoming in);
  QCoro::Task<void> lineChanged(QString channelId, qint64 messageId, std::optional<QString> text);
  QCoro::Task<std::optional<ChannelEntry>> entryFor(QString channelId);
  QCoro::Task<std::optional<QList<network::ServerMember>>> roster(QString serverId);
  QCoro::Task<QString> readable(QString serverId, QString text);
  QCoro::Task<QSet<QString>> botsAmong(QString serverId, QStringList senders);
  QCoro::Task<ToastText> toastText(ChannelEntry entry, std::shared_ptr<Shown> shown);
  QCoro::Task<void> draw(QString channelId, ChannelEntry entry, bool replyable);
  QCoro::Task<void> redraw(QString channelId, ChannelEntry entry);
  QCoro::Task<void> forgetEarlierToast(QString channelId);
  // Applies a new text (none: removed) to the line `matches` picks; true when the shown toast changed.
  bool change(const QString& channelId, const std::function<bool(const Line&)>& matches,
              const std::optional<QString>& text);
  QCoro::Task<QString> ownUserId();
  QCoro::Task<void> sendReply(Held reply);

  Parts parts_;
  NotificationGateway* gateway_;
  std::unique_ptr<QObject> subscription_;
  Subscription screens_;
  quint64 session_ = 0;

  std::optional<QHash<QString, ChannelEntry>> index_;
  std::optional<QFuture<void>> indexBuild_;  // the build every lookup waits for
  QHash<QString, network::NotificationLevel> levels_;
  QHash<QString, std::vector<Line>> recorded_;
  QHash<QString, int> counts_;
  QHash<QString, std::shared_ptr<Shown>> shown_;
  QSet<qint64> deleted_;
  QHash<QString, QList<network::ServerMember>> rosters_;
  QSet<QString> refetchMarks_;
  std::vector<std::pair<QString, Held>> held_;  // oldest first
  std::optional<QString> ownId_;
};

}  // namespace ravok::notifications
