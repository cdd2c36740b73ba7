/*
 * Turns typed text into result groups by scanning the index held in memory. Typed text is trimmed
 * and folded once, and each title is folded the same way before it is compared. An empty needle
 * takes a separate path that merges conversations by time; any other needle filters the four lists
 * one by one. The offer to start a chat is decided last, because it depends on what the people and
 * chats lists gave.
 */
#include "features/home/command_search.h"

#include <QRegularExpression>
#include <algorithm>

#include "shared/text/text_helpers.h"

namespace ravok::home {
namespace {

// anchoredPattern wraps the pattern in \A(?:...)\z: "$" would also match before a final line feed.
const QRegularExpression& usernamePattern() {
  static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_.]{2,32}")));
  return pattern;
}

const QRegularExpression& userIdPattern() {
  static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
      QStringLiteral("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}")));
  return pattern;
}

// The needle must already be folded. Each part keeps the order of the index, and the limit applies
// after joining: 6 prefix matches and 5 others make 11, of which the last three others are
// dropped. For "an", "Anna" comes before an earlier "Dana".
QList<CommandHit> matching(const QList<CommandHit>& hits, const QString& needle) {
  QList<CommandHit> prefixed;
  QList<CommandHit> containing;
  for (const CommandHit& hit : hits) {
    const QString title = text::foldForSearch(hit.title);
    if (title.startsWith(needle)) {
      prefixed << hit;
    } else if (title.contains(needle)) {
      containing << hit;
    }
  }
  prefixed += containing;
  if (prefixed.size() > CommandSearch::kGroupLimit) prefixed.resize(CommandSearch::kGroupLimit);
  return prefixed;
}

}  // namespace

bool CommandSearch::looksLikeUsername(const QString& text) {
  return usernamePattern().match(text).hasMatch() || userIdPattern().match(text).hasMatch();
}

QList<CommandGroup> CommandSearch::query(const QString& typed) const {
  const QString trimmed = typed.trimmed();
  const QString needle = text::foldForSearch(trimmed);
  if (needle.isEmpty()) {
    QList<CommandHit> recent;
    // People without a conversation are left out here, as they have no conversation to return to.
    for (const CommandHit& hit : index_.people)
      if (hit.conversationId) recent << hit;
    recent += index_.chats;
    if (recent.isEmpty()) return {};
    // Newest first; hits without a time after every hit with one.
    std::stable_sort(recent.begin(), recent.end(), [](const CommandHit& a, const CommandHit& b) {
      // Two hits without a time compare as equal, which keeps the ordering valid for the sort;
      // being stable, it leaves them in index order.
      if (!a.lastActivity || !b.lastActivity) return a.lastActivity.has_value() && !b.lastActivity.has_value();
      return *a.lastActivity > *b.lastActivity;
    });
    if (recent.size() > kGroupLimit) recent.resize(kGroupLimit);
    return {CommandGroup{qtTrId("commandGroupRecent"), recent}};
  }

  const QList<CommandHit> people = matching(index_.people, needle);
  const QList<CommandHit> chats = matching(index_.chats, needle);
  const QList<CommandHit> channels = matching(index_.channels, needle);
  const QList<CommandHit> servers = matching(index_.servers, needle);
  QList<CommandGroup> groups;
  if (!people.isEmpty()) groups << CommandGroup{qtTrId("commandGroupPeople"), people};
  if (!channels.isEmpty()) groups << CommandGroup{qtTrId("commandGroupChannels"), channels};
  if (!chats.isEmpty()) groups << CommandGroup{qtTrId("commandGroupChats"), chats};
  if (!servers.isEmpty()) groups << CommandGroup{qtTrId("commandGroupServers"), servers};
  // Matching channels or servers do not prevent the offer. The test and the new hit use the
  // trimmed text rather than the folded needle, so the name keeps the spelling that was typed.
  if (people.isEmpty() && chats.isEmpty() && looksLikeUsername(trimmed)) {
    CommandHit start;
    start.kind = CommandKind::startChat;
    start.id = trimmed;
    start.title = qtTrId("commandStartChatWith").arg(trimmed);
    start.subtitle = qtTrId("commandNewDirectChat");
    groups << CommandGroup{qtTrId("commandGroupStart"), {start}};
  }
  return groups;
}

}  // namespace ravok::home
