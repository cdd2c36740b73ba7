/*
 * Answers a ready state's questions about names and rights from its own fields, and looks up two
 * fixed lines in the caller's text table.
 */
#include "features/servers/bloc/channel_chat_state.h"

#include "core/identity/user_label.h"
#include "l10n/app_localizations.h"

namespace ravok::servers {

QString ChannelChatReady::displayNameFor(const QString& userId) const {
  if (const auto name = names.constFind(userId); name != names.constEnd()) return *name;
  if (const auto name = senderNames.constFind(userId); name != senderNames.constEnd()) return *name;
  return identity::shortUserLabel(userId);
}

// The right to manage messages does not help here: only the sender edits. An own row still waiting
// for its id is refused as well.
bool ChannelChatReady::canEdit(const ChannelChatRow& row) const {
  return row.id && row.senderId == myUserId && !row.isDeleted() && row.kind == network::ChannelMessageKind::message &&
         !row.isPrivate && !row.unreadable && !row.forwarded && !row.text.isEmpty();
}

// The id is required of managers too, since a deletion is sent by message id.
bool ChannelChatReady::canDelete(const ChannelChatRow& row) const {
  return row.id && !row.isDeleted() && (canManage || row.senderId == myUserId);
}

QString noSendMessagesLine(const l10n::AppLocalizations& texts) { return texts.text("channelNoSendMessages"); }

QString rateLimitedLine(const l10n::AppLocalizations& texts) { return texts.text("channelSlowDown"); }

}  // namespace ravok::servers
