#pragma once
// The state holder of one ordinary text channel while its page is open. It shows a slice of the
// channel's history (the newest messages, extended by older pages as the user scrolls up; after a
// jump to an old message a slice around it, extended both ways until it meets the newest page),
// merges the socket's live messages, edits, deletions and reactions into it, catches up after the
// socket came back, sends messages (shown at once as own rows without id until the service
// acknowledges them), edits, deletions, reactions, files and slash commands as socket frames,
// keeps the read position while the channel is seen in a focused window, and knows the names,
// roles and bots of the server that the rows need. Channel messages are plain JSON: nothing here
// is encrypted but the files' blobs.
//
// Main thread. Events run concurrently: a handler that waits does not hold back the next, and
// every handler reads the current state again after each wait and stops when it is no longer
// ready. Long reads are single-flight with an "again" flag (catch-up, command menu) or guarded by
// a flag (older and newer pages); a page read started before the rows were replaced by another
// slice (the epoch changed) drops its result. Failures of user actions show in the ready state as
// a line of the caller's table (`error`, or `uploadFailure` for files); failures of side work
// (faces, media, names, the menu) are swallowed; a handler's unexpected failure is logged at the
// base's handler boundary. Closing cancels the read timer and the command deadlines before the
// holder closes; a timer that fires later raises nothing.

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/base/clock.h"
#include "core/base/state_holder.h"
#include "core/storage/token_storage.h"
#include "core/sync/community_unread_store.h"
#include "core/sync/sync_ports.h"
#include "core/sync/voice_presence.h"
#include "core/sync/window_state_source.h"
#include "features/servers/bloc/channel_chat_state.h"
#include "features/servers/channel_chat/channel_chat_ports.h"
#include "features/servers/channel_chat/channel_row_rules.h"

namespace ravok::servers {

struct ChannelChatPorts {
  ChannelChatPorts(ChannelHistory& h, ChannelSocket& s, storage::SignedInDevice& t)
      : history(h), socket(s), tokens(t) {}

  ChannelHistory& history;
  ChannelSocket& socket;
  storage::SignedInDevice& tokens;
  // Files are sent only with both.
  sync::AttachmentSender* describer = nullptr;
  ChannelUploads* uploads = nullptr;
  // Each of the rest is optional: without it its feature is off.
  ChannelServerReads* servers = nullptr;
  RoleCache* cache = nullptr;
  sync::FaceDirectory* faces = nullptr;
  ChannelMedia* media = nullptr;
  bool canManage = false;
  sync::ServerPermissionsNudge* nudge = nullptr;
  ChannelCommands* commands = nullptr;
  bool followsConnection = true;  // the socket's connection states re-read the command menu
  ReadPositions* readPositions = nullptr;
  sync::CommunityUnreadStore* unread = nullptr;
  sync::WindowStateSource* lifecycle = nullptr;
  ChannelsOnScreen* onScreen = nullptr;
  Clock* clock = nullptr;          // none: the system clock
  std::function<QString()> newId;  // none: a random UUID version 4
};

class ChannelChatBloc final : public Bloc<ChannelChatState, ChannelChatEvent> {
 public:
  static constexpr int kPageSize = 50;
  static constexpr Millis kReadDelay{400};
  static constexpr Millis kCommandWait{15000};
  static constexpr Millis kThinkingWait{900000};

  // Nothing is read until ChannelChatOpened arrives; the subscriptions open at once.
  ChannelChatBloc(ChannelChatPorts ports, QString channelId, QString serverId, QObject* parent = nullptr);
  ~ChannelChatBloc() override;

  const QString& channelId() const { return channelId_; }
  const QString& serverId() const { return serverId_; }

  // The server's channels that are not secret, in the service's order, for command blanks that
  // ask for a channel; none without the server client; a failed request reaches the caller.
  QCoro::Task<QList<network::ChannelSummary>> blankChannels();

  // The read timer, the window and screen subscriptions, the deadlines, then the socket, nudge
  // and connection subscriptions; then the holder closes.
  void close() override;

  // For tests and diagnostics.
  quint64 epoch() const { return epoch_; }
  qint64 lastReadWritten() const { return lastReadWritten_; }
  int runningDeadlines() const { return int(deadlines_.size()); }

 protected:
  QCoro::Task<void> handle(ChannelChatEvent event) override;
  EventMode modeOf(const ChannelChatEvent&) const override { return EventMode::Concurrent; }

 private:
  // What the server's member list says, as the thread needs it; empty when it could not be read.
  struct Roster {
    QHash<QString, QString> names;
    QHash<QString, QString> handles;
    QHash<QString, qint64> nameColors;
    QList<network::Role> roles;
    QSet<QString> myRoleIds;
    QSet<QString> seatedBots;
    QStringList readAllBots;
  };
  // What the sender profiles of some messages say.
  struct Senders {
    QHash<QString, QString> names;
    QSet<QString> bots;
    QSet<QString> deletedBots;
  };
  using Self = QPointer<ChannelChatBloc>;

  // --- the socket's frames and the subscriptions (channel_chat_bloc.cpp) ---
  void subscribe();
  void intake(const network::WsEvent& event);
  const ChannelChatReady* ready() const { return state().ready(); }
  void emitReady(ChannelChatReady next);
  void emitState(std::variant<ChannelChatLoading, ChannelChatFailure, ChannelChatReady> value);
  static bool gone(const Self& self) { return !self || self->isClosed(); }
  QString makeId() const;
  Clock& clock() const { return ports_.clock ? *ports_.clock : Clock::system(); }
  QCoro::Task<QList<network::ChannelMessage>> page(std::optional<qint64> before, std::optional<qint64> after,
                                                   std::optional<qint64> around);
  // The page; none after a failure, which shows as the error line while the state is ready.
  QCoro::Task<std::optional<QList<network::ChannelMessage>>> pageOrLine(std::optional<qint64> before,
                                                                        std::optional<qint64> after,
                                                                        std::optional<qint64> around);
  // The line of a failed action in the ready state.
  void showFailure(std::exception_ptr error);
  // A user action sent (no failure: the error clears) or failed (its line shows).
  void settleAction(std::exception_ptr failure);

  // --- history and live events (channel_chat_paging.cpp) ---
  QCoro::Task<void> open();
  QCoro::Task<void> older();
  QCoro::Task<void> newer();
  QCoro::Task<void> reveal(qint64 messageId);
  QCoro::Task<void> backToNewest();
  void received(network::ChannelMessage message);
  void edited(const ChannelChatMessageEdited& event);
  QCoro::Task<void> deleted(ChannelChatMessageDeleted event);
  QCoro::Task<void> reconnected();
  QCoro::Task<void> catchUp();
  QCoro::Task<void> rereadHeld(std::optional<qint64> below);
  // Adds to `changed` the page's copies in [lo, hi] that would change the row they were read for.
  void compareWithHeld(const QList<network::ChannelMessage>& page, qint64 lo, qint64 hi,
                       std::vector<std::pair<qint64, RowRef>>& changed);
  ChannelRows withWaiting(ChannelRows rows);
  void reconcileMedia(const ChannelRows& rows, bool complete);
  QCoro::Task<void> pruneMediaOf(std::vector<RowRef> rows);

  // --- sending (channel_chat_sending.cpp) ---
  QCoro::Task<bool> send(ChannelChatSendRequested event);
  QCoro::Task<bool> edit(ChannelChatEditRequested event);
  void remove(qint64 messageId);
  void react(const ChannelChatReactRequested& event);
  QCoro::Task<void> acknowledged(ChannelChatAckReceived event);
  // Tells the media store that the message of the client id is stored under the message id.
  QCoro::Task<void> tellStored(ChannelChatAckReceived event);
  void refused(const ChannelChatSendRefused& event);
  void reactionReceived(const ChannelChatReactionReceived& event);
  std::optional<network::ChannelQuote> quoteFor(const RowRef& row) const;
  // The line of a thrown error: the request failure line.
  static TextLine failureLine(std::exception_ptr error);

  // --- slash commands (channel_chat_commands.cpp) ---
  QCoro::Task<void> refreshCommands();
  void sendCommand(const composer::CommandDraft& draft);
  void startDeadline(const QString& clientCmdId, Millis wait);
  void stopDeadline(const QString& clientCmdId);
  // Every line of that id through `change` (none removes it); emits when any matched.
  void moveLine(const QString& clientCmdId, const std::function<std::optional<AskerLine>(const AskerLine&)>& change);
  void commandStateReceived(const ChannelChatCommandStateReceived& event);
  void commandRefused(const ChannelChatCommandRefused& event);
  // The lines without those the answer of `commandId` ends.
  QList<AskerLine> answered(const QList<AskerLine>& lines, const std::optional<QString>& commandId);
  void privateAnswer(const ChannelChatPrivateAnswerReceived& event);
  void dismissPrivateAnswer(const RowRef& row);

  // --- read positions (channel_chat_reads.cpp) ---
  QCoro::Task<void> reconcileRead();
  QCoro::Task<void> markRead();
  void scheduleRead();

  // --- files (channel_chat_attachments.cpp) ---
  QCoro::Task<void> sendFile(ChannelChatAttachmentRequested event);
  QCoro::Task<void> carry(QString uploadId, QString clientMsgId, QString caption, std::optional<qint64> replyTo);
  void failUpload(const QString& clientMsgId, std::exception_ptr error);
  QCoro::Task<void> retryFile(QString clientMsgId);
  QCoro::Task<void> cancelFile(QString clientMsgId);
  static void complain(ChannelChatReady& ready, std::exception_ptr error);

  // --- names, roles and bots (channel_chat_names.cpp) ---
  QCoro::Task<Roster> roster();
  QCoro::Task<QList<network::Role>> roles();
  QCoro::Task<QStringList> readAllHere(Roster roster);
  QCoro::Task<Senders> senders(QList<network::ChannelMessage> messages);
  static void teach(ChannelChatReady& ready, const Senders& senders);
  // The roster's names, handles, colours, roles, own roles and bots, and the bots reading here.
  static void takeRoster(ChannelChatReady& ready, const Roster& roster, const QStringList& readAll);
  QCoro::Task<void> refreshNames();
  // Whether to refresh the names for a user they do not know: once per user.
  bool needsNamesOf(const QString& userId, const ChannelChatReady& ready);

  ChannelChatPorts ports_;
  const QString channelId_;
  const QString serverId_;
  quint64 serial_ = 0;

  QString myUserId_;
  ChannelLedgers ledgers_;
  std::vector<network::ChannelMessage> parked_;
  quint64 epoch_ = 0;
  bool loadingNewer_ = false;
  bool catchingUp_ = false;
  bool catchUpAgain_ = false;
  bool reconnectPending_ = false;
  qint64 lastReadWritten_ = 0;
  TimerHandle readTimer_;
  QList<CommandBot> menuCache_;
  bool menuReading_ = false;
  bool menuAgain_ = false;
  std::map<QString, TimerHandle> deadlines_;
  QSet<QString> namesAsked_;
  QSet<QString> sentUploads_;
  bool viewing_ = false;

  Subscription events_;
  Subscription permissions_;
  Subscription connection_;
  Subscription reconnects_;
  Subscription focus_;
  Subscription screens_;
};

}  // namespace ravok::servers
