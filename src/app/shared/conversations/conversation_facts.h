#pragma once
// What a conversation's header and composer need to know of it before and after the local store
// answers: its title, whether it is a group, the peer, the member count and the name the composer's
// hint uses. Built from a stored conversation or from a conversation list row.
//
// Pure values; any thread.

#include <QString>
#include <optional>
#include <vector>

#include "core/storage/tables.h"
#include "l10n/app_localizations.h"
#include "shared/conversations/conversation_row.h"

namespace ravok::conversations {

struct ConversationFacts {
  // Group: the trimmed group name (may be empty). Direct: the peer's name, else the peer's id.
  QString title;
  bool isGroup = false;
  std::optional<QString> participantId;  // none for groups
  std::optional<qint64> memberCount;     // groups only
  // The trimmed group or peer name; none when empty.
  std::optional<QString> composerName;

  static ConversationFacts ofRow(const storage::Conversation& row);
  static ConversationFacts ofListRow(const ConversationListRow& row);
  // The first row with that id; none when the list holds no such row.
  static std::optional<ConversationFacts> fromRows(const std::vector<ConversationListRow>& rows,
                                                   const QString& conversationId);
  // Facts of a conversation the store does not hold: its id as the title, not a group.
  static ConversationFacts unknown(const QString& conversationId);

  // The title; "Group (<count>)" for a group without a name.
  QString titleIn(const l10n::AppLocalizations& texts) const;
  bool operator==(const ConversationFacts&) const = default;
};

}  // namespace ravok::conversations
