#pragma once
// The states and events of a text channel's state holder (channel_chat_bloc.h). States compare by
// identity: every emitted state is news, and listeners compare the fields they use. A ready state
// also names where its rows differ from those of the ready state before it (`rowsChange`), so that
// a list model applies inserts, removals and changes instead of a reset.
//
// Failure lines are functions of the caller's text table, so that they follow the language.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <variant>

#include "core/base/completer.h"
#include "core/network/channel_message_records.h"
#include "core/network/server_records.h"
#include "core/sync/attachment_ports.h"
#include "core/values/bot_command.h"
#include "features/servers/channel_chat/channel_chat_row.h"
#include "features/servers/channel_chat/channel_rows.h"
#include "shared/chat/message_reveal.h"
#include "shared/composer/command_draft.h"

namespace ravok::l10n {
class AppLocalizations;
}

namespace ravok::servers {

// A line in the caller's language.
using TextLine = std::function<QString(const l10n::AppLocalizations&)>;

// The outcome of a jump to a message: its id as decimal text, and whether it was found.
using chats::MessageReveal;

struct ChannelChatLoading {};

struct ChannelChatFailure {
  TextLine line;
};

struct ChannelChatReady {
  ChannelRows rows;  // oldest first
  bool hasMore = false;
  QHash<QString, QString> names;
  QHash<QString, QString> handles;
  QHash<QString, qint64> nameColors;  // 0xRRGGBB
  QList<network::Role> roles;
  QSet<QString> myRoleIds;
  QSet<QString> bots;
  QSet<QString> deletedBots;
  QHash<QString, QString> senderNames;
  QSet<QString> seatedBots;
  QStringList readAllHere;
  QList<CommandBot> commandBots;
  QList<AskerLine> askerLines;
  QString myUserId;
  bool canManage = false;
  bool loadingOlder = false;
  bool hasNewer = false;
  std::optional<MessageReveal> reveal;
  // Counts the reveals answered so far: a state carries the last reveal on, so a view tells a new
  // one (the same message asked again included) by this count.
  quint64 reveals = 0;
  TextLine error;  // empty: none
  std::optional<sync::AttachmentTransferFailure> uploadFailure;

  // Where the rows differ from the previous ready state's; `rowsFresh` when there was none.
  RowsChange rowsChange;
  bool rowsFresh = true;

  // The member name, else the sender name, else the short user label.
  QString displayNameFor(const QString& userId) const;
  bool isBot(const QString& userId) const { return bots.contains(userId); }
  bool serverHasBots() const { return !seatedBots.isEmpty(); }
  bool hasCommands() const { return !commandBots.isEmpty(); }
  // An own message of the service that is still a plain message with words.
  bool canEdit(const ChannelChatRow& row) const;
  // A message of the service not yet deleted, own or with the right to manage messages.
  bool canDelete(const ChannelChatRow& row) const;

  // Sets `error` and drops any upload failure.
  void complain(TextLine line) {
    error = std::move(line);
    uploadFailure.reset();
  }
  // Sets `uploadFailure` and drops any error line.
  void complain(sync::AttachmentTransferFailure failure) {
    uploadFailure = std::move(failure);
    error = nullptr;
  }
  void clearError() {
    error = nullptr;
    uploadFailure.reset();
  }
};

struct ChannelChatState {
  quint64 serial = 0;  // every emission has its own
  std::variant<ChannelChatLoading, ChannelChatFailure, ChannelChatReady> value;
  const ChannelChatReady* ready() const { return std::get_if<ChannelChatReady>(&value); }
  const ChannelChatFailure* failure() const { return std::get_if<ChannelChatFailure>(&value); }
  bool isLoading() const { return std::holds_alternative<ChannelChatLoading>(value); }
  bool operator==(const ChannelChatState& other) const { return serial == other.serial; }
};

// "You can't send messages here": the composer's line without the send-messages permission.
QString noSendMessagesLine(const l10n::AppLocalizations& texts);
// The line of a refused send or command: slowing down for "rate_limited".
QString rateLimitedLine(const l10n::AppLocalizations& texts);

// --- events ---
// Names of the events the holder raises itself (the intake of socket frames, its timers and
// subscriptions) follow the others.

struct ChannelChatOpened {};
struct ChannelChatOlderRequested {};
struct ChannelChatNewerRequested {};
struct ChannelChatRevealRequested {
  qint64 messageId = 0;
};
struct ChannelChatSendRequested {
  QString text;
  RowRef replyTo;  // none: not a reply
  std::optional<Completer<bool>> done;
};
struct ChannelChatEditRequested {
  RowRef row;
  QString text;
  std::optional<Completer<bool>> done;
};
struct ChannelChatDeleteRequested {
  qint64 messageId = 0;
};
struct ChannelChatReactRequested {
  RowRef row;
  QString emoji;
  bool on = true;
};
struct ChannelChatCommandRequested {
  composer::CommandDraft draft;
};
struct ChannelChatPrivateAnswerDismissed {
  RowRef row;
};
struct ChannelChatAskerLineDismissed {
  QString clientCmdId;
};
struct ChannelChatAttachmentRequested {
  QByteArray bytes;
  QString fileName;
  QString caption;
  RowRef replyTo;
};
struct ChannelChatAttachmentRetried {
  QString clientMsgId;
};
struct ChannelChatAttachmentCancelled {
  QString clientMsgId;
};
struct ChannelChatNamesRefreshed {};

// Raised by the socket's frames.
struct ChannelChatMessageReceived {
  network::ChannelMessage message;
};
struct ChannelChatMessageEdited {
  qint64 messageId = 0;
  QString text;
  QDateTime editedAt;
};
struct ChannelChatMessageDeleted {
  qint64 messageId = 0;
  bool byModerator = false;
};
struct ChannelChatReactionReceived {
  qint64 messageId = 0;
  QString emoji;
  QString userId;
  bool on = false;
};
struct ChannelChatAckReceived {
  QString clientMsgId;
  qint64 messageId = 0;
  QDateTime serverTime;
};
struct ChannelChatSendRefused {
  QString clientMsgId;
  QString code;
};
struct ChannelChatCommandAcked {
  QString clientCmdId;
  QString commandId;
};
struct ChannelChatCommandStateReceived {
  QString clientCmdId;
  AskerLineState state = AskerLineState::thinking;
};
struct ChannelChatCommandRefused {
  QString clientCmdId;
  QString code;
};
struct ChannelChatPrivateAnswerReceived {
  QString commandId;
  QString botId;
  QString usedCommand;
  QString text;
  QDateTime time;
};

// Raised by the holder's subscriptions and timers.
struct ChannelChatReconnected {};
struct ChannelChatCommandsRefreshed {};
struct ChannelChatCommandDeadlinePassed {
  QString clientCmdId;
};
struct ChannelChatReadReconciled {};

using ChannelChatEvent = std::variant<
    ChannelChatOpened, ChannelChatOlderRequested, ChannelChatNewerRequested, ChannelChatRevealRequested,
    ChannelChatSendRequested, ChannelChatEditRequested, ChannelChatDeleteRequested, ChannelChatReactRequested,
    ChannelChatCommandRequested, ChannelChatPrivateAnswerDismissed, ChannelChatAskerLineDismissed,
    ChannelChatAttachmentRequested, ChannelChatAttachmentRetried, ChannelChatAttachmentCancelled,
    ChannelChatNamesRefreshed, ChannelChatMessageReceived, ChannelChatMessageEdited, ChannelChatMessageDeleted,
    ChannelChatReactionReceived, ChannelChatAckReceived, ChannelChatSendRefused, ChannelChatCommandAcked,
    ChannelChatCommandStateReceived, ChannelChatCommandRefused, ChannelChatPrivateAnswerReceived,
    ChannelChatReconnected, ChannelChatCommandsRefreshed, ChannelChatCommandDeadlinePassed, ChannelChatReadReconciled>;

}  // namespace ravok::servers
