#pragma once
// The state holder of one secret channel. Its messages are end-to-end encrypted and live only in
// the local store, so it pages nothing from the service: the thread is a window on the stored
// messages of the channel (a ThreadWindow, whose conversation id is the channel id), and sends,
// edits, deletions, reactions and files go to the send pipeline, whose results come back through
// the store. Beside the thread it keeps the channel's unread mark cleared while the user looks at
// the channel, the server's member names for mentions, the owner, and whether the user moderates
// the channel. Opening again re-reads everything, the readers included.
//
// Main thread. Every event's handler starts when its event arrives and handlers overlap while they
// wait; each checks after a wait that the holder still exists and is open. States have identity
// equality: every emission is new, and a reveal is carried by exactly the state that reports it.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>
#include <vector>

#include "core/base/broadcast.h"
#include "core/base/state_holder.h"
#include "core/storage/app_database.h"
#include "core/storage/reaction_queries.h"
#include "core/storage/token_storage.h"
#include "core/sync/message_send_result.h"
#include "core/sync/window_state_source.h"
#include "features/servers/channel_chat/channel_chat_ports.h"
#include "shared/chat/chat_sends.h"
#include "shared/chat/thread_window.h"
#include "shared/composer/composer_ports.h"

namespace ravok::servers {

struct SecretChannelState {
  quint64 serial = 0;  // every emission has its own
  bool ready = false;
  bool threadLoaded = false;
  std::vector<storage::Message> messages;  // oldest first
  storage::ReactionsByMessage reactions;
  QStringList readers;  // as cached when the channel was opened
  QHash<QString, QString> names;
  QHash<QString, QString> handles;
  QString selfUserId;  // empty when unknown
  std::optional<QString> ownerId;
  bool moderates = false;
  bool predatesDevice = false;
  std::optional<sync::MessageSendFailure> error;
  std::optional<chats::MessageReveal> reveal;

  bool operator==(const SecretChannelState& other) const { return serial == other.serial; }

  // The member's name, else the short user label.
  QString nameOf(const QString& userId) const;
  // The readers less one (the user); 0 without readers.
  int readerCount() const;
  // Every reader but the user, to their name (or short label).
  QHash<QString, QString> readerNames() const;
  // Every reader but the user that has a username, to it.
  QHash<QString, QString> readerHandles() const;
};

struct SecretChannelOpened {};
struct SecretChannelSendRequested {
  QString text;
  std::optional<storage::Message> replyTo;
  std::optional<composer::SendCompletion> done;
};
struct SecretChannelEditRequested {
  storage::Message message;
  QString text;
  std::optional<composer::SendCompletion> done;
};
struct SecretChannelDeleteRequested {
  storage::Message message;
};
struct SecretChannelReactRequested {
  storage::Message message;
  QString emoji;
  bool on = true;
};
struct SecretChannelRevealRequested {
  QString messageId;
};
struct SecretChannelAttachmentRequested {
  QByteArray bytes;
  QString fileName;
  QString caption;
};
struct SecretChannelRetryRequested {
  QString messageId;
};
struct SecretChannelAttachmentCancelled {
  QString messageId;
};
// The holder's own.
struct SecretChannelMessagesSeen {
  std::vector<storage::Message> messages;
};
struct SecretChannelReactionsSeen {
  storage::ReactionsByMessage reactions;
};
struct SecretChannelMarksChanged {};
struct SecretChannelReadReconciled {};

using SecretChannelEvent =
    std::variant<SecretChannelOpened, SecretChannelSendRequested, SecretChannelEditRequested,
                 SecretChannelDeleteRequested, SecretChannelReactRequested, SecretChannelRevealRequested,
                 SecretChannelAttachmentRequested, SecretChannelRetryRequested, SecretChannelAttachmentCancelled,
                 SecretChannelMessagesSeen, SecretChannelReactionsSeen, SecretChannelMarksChanged,
                 SecretChannelReadReconciled>;

struct SecretChannelPorts {
  storage::AppDatabase& database;
  chats::ChatSends& sends;
  storage::SignedInDevice& tokens;
  ChannelServerReads& members;
  sync::WindowStateSource& lifecycle;
  ChannelsOnScreen& onScreen;
};

class SecretChannelBloc final : public Bloc<SecretChannelState, SecretChannelEvent> {
 public:
  SecretChannelBloc(SecretChannelPorts ports, QString channelId, QString serverId, QObject* parent = nullptr);
  ~SecretChannelBloc() override;

  const QString& channelId() const { return channelId_; }
  const QString& serverId() const { return serverId_; }
  // The window's messages and reactions, the table watch, then window state and screen.
  void close() override;

 protected:
  QCoro::Task<void> handle(SecretChannelEvent event) override;
  EventMode modeOf(const SecretChannelEvent&) const override { return EventMode::Concurrent; }

 private:
  QCoro::Task<void> onOpened();
  QCoro::Task<void> loadRoster();
  QCoro::Task<sync::MessageSendResult> send(QString text, std::optional<storage::Message> replyTo,
                                            std::optional<composer::SendCompletion> done);
  QCoro::Task<void> onEdit(SecretChannelEditRequested event);
  QCoro::Task<void> onReveal(SecretChannelRevealRequested event);
  QCoro::Task<void> onAttachment(SecretChannelAttachmentRequested event);
  QCoro::Task<void> onRetry(SecretChannelRetryRequested event);
  QCoro::Task<void> onMarksChanged();
  QCoro::Task<void> onReadReconciled();
  QCoro::Task<void> clearUnread();
  void onMessages(SecretChannelMessagesSeen event);
  void onReactions(SecretChannelReactionsSeen event);
  // Emits the error of a failure, or clears it.
  void report(const sync::MessageSendResult& result);
  void watch();
  void unwatch();
  chats::ThreadWindow& window();
  bool open() const { return !isClosed(); }
  // A copy of the current state changed by `change`; the reveal is never carried over.
  template <typename F>
  void emitWith(F change);

  SecretChannelPorts ports_;
  QString channelId_;
  QString serverId_;
  std::optional<chats::ThreadWindow> window_;
  chats::FailedTextResends resends_;
  storage::WatchHandle messagesWatch_;
  storage::WatchHandle reactionsWatch_;
  QMetaObject::Connection tableWatch_;
  Subscription windowStateWatch_;
  Subscription screenWatch_;
  AppWindowState windowState_ = AppWindowState::hidden;
  bool onScreen_ = false;
};

}  // namespace ravok::servers
