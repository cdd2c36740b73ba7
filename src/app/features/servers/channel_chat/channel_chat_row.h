#pragma once
// One row of a text channel's thread as the channel's state holder keeps it: a message of the
// service, an own message on its way (no id until the service acknowledges it), or a bot's
// private answer. Rows are immutable and shared: a state that changes one row makes a new row
// and keeps every other by reference. Also the quote of a reply in both its forms and the asker
// line of a sent slash command. Pure values; main thread.

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "core/network/channel_message_records.h"
#include "core/storage/tables.h"
#include "core/sync/message_targets.h"
#include "core/values/bot_command.h"

namespace ravok::servers {

// This user's requests never take a row past 20 distinct emoji.
inline constexpr int kReactionRoom = 20;

struct ChannelChatRow {
  std::optional<qint64> id;
  std::optional<QString> clientMsgId;
  QString senderId;
  QString text;
  std::optional<QDateTime> createdAt;
  bool failed = false;
  bool unreadable = false;
  bool forwarded = false;
  std::optional<network::ChannelAttachmentDescriptor> attachment;
  bool uploading = false;
  std::optional<QString> uploadId;
  // Only a builder that knows better sets it; otherwise see isPending().
  std::optional<bool> pending;
  network::ChannelMessageKind kind = network::ChannelMessageKind::message;
  std::optional<QString> botId;
  bool readAll = false;
  std::optional<QString> usedBy;
  std::optional<QString> usedCommand;
  bool isPrivate = false;
  std::optional<network::ChannelQuote> replyTo;
  std::optional<QDateTime> editedAt;
  std::optional<storage::MessageDeletedBy> deletedBy;
  QList<network::ChannelReaction> reactions;  // in the service's order, new emoji last

  bool isDeleted() const { return deletedBy.has_value(); }
  // The explicit mark, else: no id, not failed and not a private answer.
  bool isPending() const { return pending.value_or(!id && !failed && !isPrivate); }
  // A copy to change: every field kept but the explicit pending mark.
  ChannelChatRow copy() const {
    ChannelChatRow c = *this;
    c.pending.reset();
    return c;
  }
  // Keeps id, client id, sender, time and kind; no text, reactions, flags or other fields.
  ChannelChatRow asDeleted(storage::MessageDeletedBy by) const;
  // The text trimmed is not empty, or the row carries a file (whose caption may go).
  bool takesWords(const QString& text) const;
  // Fewer than 20 distinct emoji, or this one is among them.
  bool hasRoomFor(const QString& emoji) const;
};

using RowRef = std::shared_ptr<const ChannelChatRow>;

inline RowRef shareRow(ChannelChatRow row) { return std::make_shared<const ChannelChatRow>(std::move(row)); }

// The quote a reply to `row` carries: its id (0 without one), sender, cut text, kind and the
// file name of a file; not deleted.
network::ChannelQuote channelQuoteOf(const ChannelChatRow& row);
// The shared quote that the quote views draw.
sync::MessageQuote messageQuoteOf(const network::ChannelQuote& quote);

// The asker line of a sent slash command is a value of core/values (the bots' views draw it).
using ravok::AskerLine;
using ravok::AskerLineState;
using ravok::isFinal;

}  // namespace ravok::servers
