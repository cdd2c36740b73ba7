/*
 * Keeps composer text and its picks in step while mentions are typed, and converts between that
 * form and the stored one. activeMentionQuery finds the query at the caret, mentionCandidates
 * answers it, and insertMention splices the choice in, using shiftPicks to move the picks already
 * placed. mentionDraft turns stored tokens into labels with picks, and mentionBody writes the
 * tokens back. Nothing is kept between calls, so the caller must hold the picks together with the
 * exact text they belong to.
 */
#include "shared/mentions/mention_drafts.h"

#include <algorithm>

#include "l10n/app_localizations.h"
#include "shared/text/text_helpers.h"

namespace ravok::mentions {

namespace {

// Expects a query that is already folded. Any word may match, so "love" finds "Ada Lovelace".
bool anyWordStartsWith(const QString& label, const QString& foldedQuery) {
  const QStringList parts = text::words(label);
  return std::any_of(parts.begin(), parts.end(),
                     [&](const QString& word) { return text::foldForSearch(word).startsWith(foldedQuery); });
}

// The picks inside the text, by start, without those that overlap an earlier one: what both the
// painted runs and the written body count.
QList<MentionPick> countedPicks(const QList<MentionPick>& picks, qsizetype textLength) {
  QList<MentionPick> inside;
  for (const MentionPick& pick : picks) {
    if (pick.start >= 0 && pick.length >= 0 && pick.start + pick.length <= textLength) inside.append(pick);
  }
  // Stable, so of two non-empty picks with the same start the one earlier in the list counts.
  std::stable_sort(inside.begin(), inside.end(),
                   [](const MentionPick& a, const MentionPick& b) { return a.start < b.start; });
  QList<MentionPick> counted;
  int end = 0;
  for (const MentionPick& pick : inside) {
    // With picks over 0 to 4 and 2 to 6 the second is skipped, because 2 is before the end 4; one
    // that starts at 4 is kept.
    if (pick.start < end) continue;
    counted.append(pick);
    end = pick.start + pick.length;
  }
  return counted;
}

void appendPlain(QList<MentionRun>& runs, const QString& stretch, bool canMentionEveryone) {
  if (stretch.isEmpty()) return;
  if (!canMentionEveryone) {
    runs.append(MentionRun{stretch});
    return;
  }
  // "hi @everyone!" matches from 3 to 12 and gives the runs "hi ", "@everyone" and "!".
  qsizetype at = 0;
  auto it = everyoneKeywordRe().globalMatch(stretch);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    if (match.capturedStart(0) > at) runs.append(MentionRun{stretch.mid(at, match.capturedStart(0) - at)});
    runs.append(MentionRun{match.captured(0), MentionRunKind::everyone});
    at = match.capturedEnd(0);
  }
  if (at < stretch.size()) runs.append(MentionRun{stretch.mid(at)});
}

}  // namespace

QList<MentionCandidate> mentionCandidates(const QSet<QString>& botIds, const QHash<QString, QString>& handles,
                                          bool canMentionEveryone, const QHash<QString, QString>& names,
                                          const QString& query, const QList<network::Role>& roles) {
  // An empty query folds to an empty prefix, which every handle, role name and word starts with.
  const QString folded = text::foldForSearch(query);

  // Each label is folded once and kept beside its candidate, so the sort need not fold again at
  // every comparison.
  QList<std::pair<QString, MentionCandidate>> members;  // folded label, candidate
  for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
    const auto handle = handles.constFind(it.key());
    // A handle is matched from its start only, while a label is matched at the start of each word.
    const bool byHandle = handle != handles.constEnd() && text::foldForSearch(*handle).startsWith(folded);
    if (!byHandle && !anyWordStartsWith(it.value(), folded)) continue;
    MentionCandidate candidate{it.value(), QStringLiteral("<@%1>").arg(it.key()), MentionCandidateKind::member};
    candidate.id = it.key();
    if (handle != handles.constEnd()) candidate.handle = *handle;
    candidate.isBot = botIds.contains(it.key());
    members.append({text::foldForSearch(it.value()), std::move(candidate)});
  }
  // The hash gives names in no particular order; this sort is what puts the members in label
  // order.
  std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  // Points into the caller's list, which outlives this call, so sorting moves no roles.
  QList<const network::Role*> matching;
  for (const network::Role& role : roles) {
    if (role.isEveryone || (!role.mentionable && !canMentionEveryone)) continue;
    if (text::foldForSearch(role.name).startsWith(folded)) matching.append(&role);
  }
  std::stable_sort(matching.begin(), matching.end(),
                   [](const network::Role* a, const network::Role* b) { return a->position > b->position; });

  QList<MentionCandidate> out;
  for (auto& member : members) out.append(std::move(member.second));
  for (const network::Role* role : matching) {
    MentionCandidate candidate{role->name, QStringLiteral("<@&%1>").arg(role->id), MentionCandidateKind::role,
                               role->color};
    candidate.id = role->id;
    out.append(std::move(candidate));
  }
  if (canMentionEveryone && QStringLiteral("everyone").startsWith(folded)) {
    out.append({QStringLiteral("everyone"), QStringLiteral("@everyone"), MentionCandidateKind::everyone});
  }
  return out;
}

std::optional<MentionQuery> activeMentionQuery(const QString& text, int caret) {
  if (caret < 0 || caret > text.size()) return std::nullopt;
  // The nearest "@" or white space to the left decides. In "hi @ad" with the caret at 6 the "@" is
  // at 3 after a space, so the query starts at 3 with the text "ad"; in "@@ad" the nearer "@"
  // follows another one, so there is no query.
  for (int i = caret - 1; i >= 0; --i) {
    const QChar c = text[i];
    if (text::isWhiteSpace(c)) return std::nullopt;
    if (c == QLatin1Char('@')) {
      if (i > 0 && !text::isWhiteSpace(text[i - 1])) return std::nullopt;  // inside an e-mail address
      return MentionQuery{i, text.mid(i + 1, caret - i - 1)};
    }
  }
  return std::nullopt;
}

MentionInsertion insertMention(const MentionCandidate& candidate, const QList<MentionPick>& picks,
                               const MentionQuery& query, const QString& text) {
  const QString label = QLatin1Char('@') + candidate.label;
  // The extra 1 skips the "@" itself, which is not part of query.text. Choosing "Ada" for "hi @ad"
  // gives "hi @Ada " with the caret at 3 + 4 + 1 = 8.
  const QString next =
      text.left(query.start) + label + QLatin1Char(' ') + text.mid(query.start + 1 + query.text.size());
  // Old picks are shifted before the new one is added, because the new one already has its offsets
  // in the new text. It goes last whatever its position; countedPicks sorts later.
  QList<MentionPick> shifted = shiftPicks(picks, text, next);
  // "@everyone" is its own token and needs no pick.
  if (candidate.kind != MentionCandidateKind::everyone) {
    const auto kind = candidate.kind == MentionCandidateKind::role ? MentionRunKind::role : MentionRunKind::user;
    shifted.append({query.start, static_cast<int>(label.size()), candidate.token, kind, candidate.color});
  }
  return {next, query.start + static_cast<int>(label.size()) + 1, shifted};
}

// Sees the edit as one replaced stretch between the longest common prefix and suffix, so two
// separate changes made at once also drop the picks between them.
QList<MentionPick> shiftPicks(const QList<MentionPick>& picks, const QString& oldText, const QString& newText) {
  if (oldText == newText) return picks;
  const qsizetype shorter = std::min(oldText.size(), newText.size());
  qsizetype prefix = 0;
  while (prefix < shorter && oldText[prefix] == newText[prefix]) ++prefix;
  qsizetype suffix = 0;
  // The bound keeps the suffix from counting prefix characters again: for "aa" to "aaa" the prefix
  // takes 2 and the suffix stays 0.
  while (suffix < shorter - prefix && oldText[oldText.size() - 1 - suffix] == newText[newText.size() - 1 - suffix]) {
    ++suffix;
  }
  const int delta = static_cast<int>(newText.size() - oldText.size());
  QList<MentionPick> out;
  for (MentionPick pick : picks) {
    // A pick that ends exactly where the edit begins stays, so typing right behind a label does
    // not drop it.
    if (pick.start + pick.length <= prefix) {
      out.append(pick);
    } else if (pick.start >= oldText.size() - suffix) {
      // From "hi @Ada" to "oh hi @Ada" the suffix is 7 and delta is 3, so the pick at 3 moves to
      // 6.
      pick.start += delta;
      out.append(pick);
    }
  }
  return out;
}

QList<MentionRun> draftRuns(const QString& text, bool canMentionEveryone, const QList<MentionPick>& picks) {
  QList<MentionRun> runs;
  int at = 0;
  // Counted picks are sorted and do not overlap, so the length pick.start - at below is never
  // negative; QString::mid would read a negative one as "to the end".
  for (const MentionPick& pick : countedPicks(picks, text.size())) {
    appendPlain(runs, text.mid(at, pick.start - at), canMentionEveryone);
    runs.append(MentionRun{text.mid(pick.start, pick.length), pick.kind, pick.color});
    at = pick.start + pick.length;
  }
  appendPlain(runs, text.mid(at), canMentionEveryone);
  return runs;
}

std::pair<QString, QList<MentionPick>> mentionDraft(const l10n::AppLocalizations& texts, const QString& stored,
                                                    const MentionDirectory& directory) {
  QHash<QString, const network::Role*> roles;
  for (const auto& role : directory.roles) roles.insert(role.id, &role);

  QString out;
  QList<MentionPick> picks;
  qsizetype at = 0;
  // Only id tokens are matched here; a bare "@everyone" passes through as text, and draftRuns
  // finds it again by its keyword.
  auto it = mentionTokenRe().globalMatch(stored);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    out += stored.mid(at, match.capturedStart(0) - at);
    at = match.capturedEnd(0);
    const QString id = match.captured(2);
    const bool isRole = match.capturedLength(1) > 0;
    QString label = unknownMentionLabel(texts);
    std::optional<qint64> color;
    if (isRole) {
      if (const network::Role* role = roles.value(id)) {
        label = QLatin1Char('@') + role->name;
        color = role->color;
      }
    } else if (auto name = directory.names.constFind(id); name != directory.names.constEnd()) {
      label = QLatin1Char('@') + *name;
    }
    // Unknown tokens keep a pick too, so that sending the draft again writes the same token.
    picks.append({static_cast<int>(out.size()), static_cast<int>(label.size()), match.captured(0),
                  isRole ? MentionRunKind::role : MentionRunKind::user, color});
    // Added after the pick is recorded, since out.size() served as the label's start. With 7 named
    // Ada, "hi <@7>" becomes "hi @Ada" and a pick at 3 of length 4 that holds "<@7>".
    out += label;
  }
  out += stored.mid(at);
  return {out, picks};
}

// Checks only that picks lie inside the text, not that their characters still read as the label,
// so the picks must have gone through shiftPicks on each edit.
QString mentionBody(const QString& text, const QList<MentionPick>& picks) {
  QList<MentionPick> counted = countedPicks(picks, text.size());
  QString body = text;
  // From the end, so earlier offsets stay valid.
  for (auto it = counted.crbegin(); it != counted.crend(); ++it) body.replace(it->start, it->length, it->token);
  return body;
}

}  // namespace ravok::mentions
