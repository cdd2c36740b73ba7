#pragma once
// How a mention is written inside stored and sent message text, and the pure functions over that
// text: runs for drawing (plain text, users, roles, everyone, unknown), plain text for
// notifications and previews, whether a text mentions the signed-in user, and which users it
// mentions. Tokens: "<@" id ">" for a user, "<@&" id ">" for a role, "@everyone" followed by a
// word boundary; an id is one or more characters other than white space, "<" and ">".
//
// No QML and no services: lower rooms (message sync) use the patterns too. Pure and
// thread-safe; offsets are UTF-16 code units. Labels come from the table passed in.

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "core/network/server_records.h"

namespace ravok::l10n {
class AppLocalizations;
}

namespace ravok::mentions {

// Group 1 is "&" for a role token and empty for a user token; group 2 is the id.
const QRegularExpression& mentionTokenRe();
// "@everyone" not followed by an ASCII letter, digit or "_".
const QRegularExpression& everyoneKeywordRe();
// The length of the token or "@everyone" that starts exactly at `at` in `text`, or 0.
qsizetype mentionTokenLengthAt(const QString& text, qsizetype at);

enum class MentionRunKind { text, user, role, everyone, unknown };

// What one place (a channel, a notification) knows to resolve tokens.
struct MentionDirectory {
  QHash<QString, QString> names;    // user id -> display label
  QHash<QString, QString> handles;  // user id -> username
  QList<network::Role> roles;
  // Whether a user is a deleted account; empty means nobody is.
  std::function<bool(const QString& userId)> isDeleted;

  bool deleted(const QString& userId) const { return isDeleted && isDeleted(userId); }
};

// The signed-in user as a mention target, in one server.
struct MentionIdentity {
  QString userId;
  QSet<QString> roleIds;
};

struct MentionRun {
  MentionRun(QString text = {}, MentionRunKind kind = MentionRunKind::text, std::optional<qint64> color = {},
             std::optional<QString> handle = {}, std::optional<QString> userId = {})
      : text(std::move(text)), kind(kind), color(color), handle(std::move(handle)), userId(std::move(userId)) {}

  QString text;
  MentionRunKind kind = MentionRunKind::text;
  std::optional<qint64> color;  // 0xRRGGBB of a role
  std::optional<QString> handle;
  std::optional<QString> userId;
  bool operator==(const MentionRun&) const = default;
};

// "@unknown" / "@bilinmeyen".
QString unknownMentionLabel(const l10n::AppLocalizations& texts);

// Runs covering the whole of `text`. A deleted user shows "@" and the deleted-account label
// even when the directory still knows a name.
QList<MentionRun> mentionRuns(const l10n::AppLocalizations& texts, const QString& text,
                              const MentionDirectory& directory);
// The text with every token replaced by its label.
QString mentionPlainText(const l10n::AppLocalizations& texts, const QString& text, const MentionDirectory& directory);

// True when the text mentions everyone, the user, or one of the user's roles.
bool tokensMentionMe(const QString& text, const MentionIdentity& me);
// User ids of the user tokens (not roles, not everyone).
QSet<QString> mentionTokenUserIds(const QString& text);

}  // namespace ravok::mentions
