#pragma once
// Mentions while the user writes: the candidates offered for an "@" query, the query under the
// caret, inserting a chosen candidate, keeping placed mentions (picks) on their characters through
// edits, the runs that the composer paints, rebuilding editable text from stored text and writing
// the body to send. Editable text holds labels ("@Ada"); picks remember which token each stands
// for, and only the written body carries tokens.
//
// Picks that overlap: only the first by start counts; a later one that overlaps it stays plain
// text, both when painted and when the body is written (writing both would put a token over part
// of another).
//
// Pure and thread-safe; offsets are UTF-16 code units.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <utility>

#include "shared/mentions/mention_tokens.h"

namespace ravok::mentions {

enum class MentionCandidateKind { member, role, everyone };

// One mention placed in the composer text.
struct MentionPick {
  MentionPick(int start = 0, int length = 0, QString token = {}, MentionRunKind kind = MentionRunKind::user,
              std::optional<qint64> color = {})
      : start(start), length(length), token(std::move(token)), kind(kind), color(color) {}

  int start = 0;
  int length = 0;
  QString token;
  MentionRunKind kind = MentionRunKind::user;  // user or role
  std::optional<qint64> color;
  bool operator==(const MentionPick&) const = default;
};

struct MentionCandidate {
  MentionCandidate(QString label = {}, QString token = {}, MentionCandidateKind kind = MentionCandidateKind::member,
                   std::optional<qint64> color = {}, std::optional<QString> id = {}, std::optional<QString> handle = {},
                   bool isBot = false)
      : label(std::move(label)),
        token(std::move(token)),
        kind(kind),
        color(color),
        id(std::move(id)),
        handle(std::move(handle)),
        isBot(isBot) {}

  QString label;  // inserted after "@"
  QString token;
  MentionCandidateKind kind = MentionCandidateKind::member;
  std::optional<qint64> color;
  std::optional<QString> id;
  std::optional<QString> handle;
  bool isBot = false;
  bool operator==(const MentionCandidate&) const = default;
};

struct MentionQuery {
  int start = 0;  // offset of the "@"
  QString text;   // between the "@" and the caret
  bool operator==(const MentionQuery&) const = default;
};

struct MentionInsertion {
  QString text;
  int caret = 0;
  QList<MentionPick> picks;
  bool operator==(const MentionInsertion&) const = default;
};

// Members (by folded label), then roles (highest position first), then everyone, each matching the
// folded query by prefix. The everyone role is never offered; roles that are not mentionable and
// "everyone" only to users who may mention everyone.
QList<MentionCandidate> mentionCandidates(const QSet<QString>& botIds, const QHash<QString, QString>& handles,
                                          bool canMentionEveryone, const QHash<QString, QString>& names,
                                          const QString& query, const QList<network::Role>& roles);

// The "@" query that the caret stands in, or none (an "@" after a non-space, white space first,
// or a caret outside the text).
std::optional<MentionQuery> activeMentionQuery(const QString& text, int caret);

// Replaces the query by "@" + label and a space; the caret goes after the space.
MentionInsertion insertMention(const MentionCandidate& candidate, const QList<MentionPick>& picks,
                               const MentionQuery& query, const QString& text);

// Picks after an edit from `oldText` to `newText`: before the edit they stay, after it they move,
// and a pick the edit touched is dropped (it turns back into plain text).
QList<MentionPick> shiftPicks(const QList<MentionPick>& picks, const QString& oldText, const QString& newText);

// The runs that the composer paints. "@everyone" is marked only for users who may use it.
QList<MentionRun> draftRuns(const QString& text, bool canMentionEveryone, const QList<MentionPick>& picks);

// Editable text and picks from stored text (the deleted test is not consulted: the names are what
// the user wrote).
std::pair<QString, QList<MentionPick>> mentionDraft(const l10n::AppLocalizations& texts, const QString& stored,
                                                    const MentionDirectory& directory);

// The text to send or store: each counted pick's label replaced by its token.
QString mentionBody(const QString& text, const QList<MentionPick>& picks);

}  // namespace ravok::mentions
