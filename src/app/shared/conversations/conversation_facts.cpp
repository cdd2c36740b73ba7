/*
 * Reduces a stored conversation or a list row to one set of facts. Both factories hand their
 * fields to the same helper, so the naming rules cannot differ between the two sources. A group
 * without a name keeps an empty title until titleIn words it with the member count.
 */
#include "shared/conversations/conversation_facts.h"

namespace ravok::conversations {

namespace {

ConversationFacts make(const QString& type, const std::optional<QString>& groupName, qint64 memberCount,
                       const QString& participantId, const std::optional<QString>& participantName) {
  ConversationFacts facts;
  facts.isGroup = type == QLatin1String("group");
  const QString name = (facts.isGroup ? groupName : participantName).value_or(QString()).trimmed();
  if (!name.isEmpty()) facts.composerName = name;
  if (facts.isGroup) {
    facts.title = name;
    facts.memberCount = memberCount;
  } else {
    // A direct conversation without a usable name shows the whole peer id, not the shortened form
    // of a list row's title; composerName stays unset then.
    facts.title = name.isEmpty() ? participantId : name;
    facts.participantId = participantId;
  }
  return facts;
}

}  // namespace

ConversationFacts ConversationFacts::ofRow(const storage::Conversation& row) {
  return make(row.convType, row.groupName, row.memberCount, row.participantId, row.participantName);
}

ConversationFacts ConversationFacts::ofListRow(const ConversationListRow& row) {
  // A row without a count passes 0, which only a group keeps.
  return make(row.convType, row.groupName, row.memberCount.value_or(0), row.participantId, row.participantName);
}

std::optional<ConversationFacts> ConversationFacts::fromRows(const std::vector<ConversationListRow>& rows,
                                                             const QString& conversationId) {
  for (const ConversationListRow& row : rows) {
    if (row.id == conversationId) return ofListRow(row);
  }
  return std::nullopt;
}

ConversationFacts ConversationFacts::unknown(const QString& conversationId) {
  ConversationFacts facts;
  facts.title = conversationId;
  return facts;
}

QString ConversationFacts::titleIn(const l10n::AppLocalizations& texts) const {
  if (isGroup && title.isEmpty()) return texts.text("chatGroupTitle").arg(memberCount.value_or(0));
  return title;
}

}  // namespace ravok::conversations
