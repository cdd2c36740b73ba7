#pragma once
// What a composer holds for one thread: the field's text, the mention picks placed in it and the
// slash-command draft aside. The draft store keeps it between visits (as a storage::Draft, which
// carries picks and command opaquely). `ahead` is the one rule by which returned text goes back
// into a field: before whatever was typed since, on a line of its own, picks moved along.
// Pure values; any thread.

#include <QList>
#include <QString>
#include <optional>

#include "core/storage/draft_store.h"
#include "shared/composer/command_draft.h"
#include "shared/mentions/mention_drafts.h"

namespace ravok::composer {

using mentions::MentionPick;

struct ComposerDraft {
  QString text;
  QList<MentionPick> picks;
  std::optional<CommandDraft> command;

  bool isEmpty() const { return text.isEmpty() && !command; }
  bool operator==(const ComposerDraft&) const = default;
};

storage::Draft toStoredDraft(const ComposerDraft& draft);
ComposerDraft fromStoredDraft(const storage::Draft& draft);

// The returned text alone over an empty current text, else the returned text, one line feed and
// the current text; the returned picks, then the current ones moved by the returned text's length
// plus one; the current draft's command.
ComposerDraft ahead(const ComposerDraft& returned, const ComposerDraft& current);

}  // namespace ravok::composer

Q_DECLARE_METATYPE(ravok::mentions::MentionPick)
