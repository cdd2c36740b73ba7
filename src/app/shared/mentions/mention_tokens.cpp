/*
 * Finds mention tokens by regular expression and turns message text into labelled runs, plain
 * text, a token length, a yes or no, or a set of user ids. mentionRuns, tokensMentionMe and
 * mentionTokenLengthAt share the combined pattern of runRe, so they agree on what a mention is; a
 * change to it reaches all three. mentionPlainText only joins the texts of the runs. Each pattern
 * is compiled once, on first use.
 */
#include "shared/mentions/mention_tokens.h"

#include "l10n/app_localizations.h"
#include "shared/text/text_helpers.h"

namespace ravok::mentions {

namespace {

// The optional "&" is taken first, so "<@&7>" is role 7; in "<@&>" the id needs that character, so
// it reads as a user token with the id "&".
QString tokenPattern() { return QStringLiteral("<@(&?)([^%1<>]+)>").arg(text::whiteSpaceClass()); }
// \b after "everyone", a word character: the keyword must not run on into a word.
const QString kEveryonePattern = QStringLiteral("@everyone(?![A-Za-z0-9_])");

// Both at once, the token form tried first; a match without group 2 is the keyword.
const QRegularExpression& runRe() {
  static const QRegularExpression re(tokenPattern() + QLatin1Char('|') + kEveryonePattern);
  return re;
}

QString deletedLabel(const l10n::AppLocalizations& texts) {
  return QLatin1Char('@') + texts.text("userDeletedAccount");
}

}  // namespace

const QRegularExpression& mentionTokenRe() {
  static const QRegularExpression re(tokenPattern());
  return re;
}

const QRegularExpression& everyoneKeywordRe() {
  static const QRegularExpression re(kEveryonePattern);
  return re;
}

// The match is anchored at the offset instead of searching onwards: in "a <@7>" offset 2 gives 4
// and offset 0 gives 0.
qsizetype mentionTokenLengthAt(const QString& text, qsizetype at) {
  const QRegularExpressionMatch match =
      runRe().match(text, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
  return match.hasMatch() ? match.capturedLength(0) : 0;
}

QString unknownMentionLabel(const l10n::AppLocalizations& texts) { return texts.text("mentionUnknown"); }

QList<MentionRun> mentionRuns(const l10n::AppLocalizations& texts, const QString& text,
                              const MentionDirectory& directory) {
  // Points into directory.roles, so the directory must stay unchanged while the runs are built.
  QHash<QString, const network::Role*> roles;
  for (const auto& role : directory.roles) roles.insert(role.id, &role);

  QList<MentionRun> runs;
  qsizetype at = 0;
  auto it = runRe().globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    if (match.capturedStart(0) > at) runs.append(MentionRun{text.mid(at, match.capturedStart(0) - at)});
    at = match.capturedEnd(0);
    // An id has at least one character, so an empty group 2 can only mean the keyword.
    if (match.capturedLength(2) == 0) {
      runs.append(MentionRun{match.captured(0), MentionRunKind::everyone});
      continue;
    }
    const QString id = match.captured(2);
    if (match.capturedLength(1) > 0) {
      // A missing id yields a null pointer, which leads to the unknown label.
      if (const network::Role* role = roles.value(id)) {
        runs.append(MentionRun{QLatin1Char('@') + role->name, MentionRunKind::role, role->color});
      } else {
        runs.append(MentionRun{unknownMentionLabel(texts), MentionRunKind::unknown});
      }
    } else if (directory.deleted(id)) {
      // Before the name lookup: a deleted account never shows a stale name.
      runs.append(MentionRun{deletedLabel(texts), MentionRunKind::user, std::nullopt, std::nullopt, id});
    } else if (auto name = directory.names.constFind(id); name != directory.names.constEnd()) {
      std::optional<QString> handle;
      if (auto h = directory.handles.constFind(id); h != directory.handles.constEnd()) handle = *h;
      runs.append(MentionRun{QLatin1Char('@') + *name, MentionRunKind::user, std::nullopt, handle, id});
    } else {
      runs.append(MentionRun{unknownMentionLabel(texts), MentionRunKind::unknown});
    }
  }
  if (at < text.size()) runs.append(MentionRun{text.mid(at)});
  return runs;
}

QString mentionPlainText(const l10n::AppLocalizations& texts, const QString& text, const MentionDirectory& directory) {
  QString out;
  for (const MentionRun& run : mentionRuns(texts, text, directory)) out += run.text;
  return out;
}

bool tokensMentionMe(const QString& text, const MentionIdentity& me) {
  // Read as the runs are: "@everyone" inside a token's id ("<@@everyone>") is that token, not the
  // keyword, so nobody is told of a mention that the text does not show.
  auto it = runRe().globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    if (match.capturedLength(2) == 0) return true;
    const QString id = match.captured(2);
    // Role and user ids are compared apart: "<@&7>" looks only in roleIds, even when the user's
    // own id is 7.
    if (match.capturedLength(1) > 0 ? me.roleIds.contains(id) : id == me.userId) return true;
  }
  return false;
}

// Ids are taken as written, without a directory, so unknown and deleted users are included;
// repeated ones collapse in the set.
QSet<QString> mentionTokenUserIds(const QString& text) {
  QSet<QString> ids;
  auto it = mentionTokenRe().globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    if (match.capturedLength(1) == 0) ids.insert(match.captured(2));
  }
  return ids;
}

}  // namespace ravok::mentions
