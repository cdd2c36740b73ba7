/*
 * Converts drafts to and from the store's form, where picks and command travel as QVariants, and
 * joins two drafts into one. Reading back skips variants that do not convert, so a foreign entry
 * costs that pick or command, not the text.
 */
#include "shared/composer/composer_draft.h"

namespace ravok::composer {

storage::Draft toStoredDraft(const ComposerDraft& draft) {
  storage::Draft stored;
  stored.text = draft.text;
  for (const MentionPick& pick : draft.picks) stored.mentions.append(QVariant::fromValue(pick));
  if (draft.command) stored.commandDraft = QVariant::fromValue(*draft.command);
  return stored;
}

ComposerDraft fromStoredDraft(const storage::Draft& stored) {
  ComposerDraft draft;
  draft.text = stored.text;
  for (const QVariant& pick : stored.mentions) {
    if (pick.canConvert<MentionPick>()) draft.picks.append(pick.value<MentionPick>());
  }
  if (stored.commandDraft.canConvert<CommandDraft>()) draft.command = stored.commandDraft.value<CommandDraft>();
  return draft;
}

ComposerDraft ahead(const ComposerDraft& returned, const ComposerDraft& current) {
  ComposerDraft joined;
  joined.command = current.command;
  joined.picks = returned.picks;
  if (current.text.isEmpty()) {
    joined.text = returned.text;
  } else {
    joined.text = returned.text + QLatin1Char('\n') + current.text;
  }
  // The extra one is the line feed. Returned "ab" before current "cd" gives a shift of 3, so a
  // pick at 0 moves to 3; returned picks stay put because their text comes first.
  const int shift = static_cast<int>(returned.text.size()) + 1;
  for (MentionPick pick : current.picks) {
    pick.start += shift;
    joined.picks.append(pick);
  }
  return joined;
}

}  // namespace ravok::composer
