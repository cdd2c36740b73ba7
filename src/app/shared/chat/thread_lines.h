#pragma once
// The plain-text lines that stand in a thread for something other than a message's own words: the
// line of a stored notice row, the words that replace a deleted message, and the one-line summary
// of a quoted message. Conversation list rows and channel rows use them too.
//
// Pure over a text table; main thread (the table). Every result is plain text: callers draw it as
// such, never as markup.

#include <QString>

#include "core/storage/tables.h"
#include "core/sync/message_targets.h"
#include "l10n/app_localizations.h"

namespace ravok::chats {

// The line of a notice row's content; content that is not a stored notice comes back unchanged.
// A slot of a deleted account reads "Deleted account".
QString noticeText(const QString& content, const l10n::AppLocalizations& texts);

// "This message was deleted" for its author; a moderator's removal names an admin when
// `adminWording` (direct and group threads, where the remover is the group's admin), else a
// moderator (channels).
QString deletedLineWords(const l10n::AppLocalizations& texts, storage::MessageDeletedBy by, bool adminWording);

// "Original message was deleted"; else the kind's label ("Photo", "Video", the file's name or
// "File"), " · " and the excerpt with its white space folded to single spaces, either alone when
// the other is empty.
QString quoteLine(const l10n::AppLocalizations& texts, const sync::MessageQuote& quote, const QString& excerpt);

}  // namespace ravok::chats
