#pragma once
// Plain mention text (MentionText), for a message shown without a mention directory: the user
// names written after an at sign are cut out of the text to be highlighted; nothing is resolved.
//
// Pure; any thread.

#include <QList>
#include <QRegularExpression>
#include <QString>

namespace ravok::servers {

struct MentionToken {
  QString text;
  bool mention = false;
  bool operator==(const MentionToken&) const = default;
};

// "@" followed by 3 to 20 lower-case letters, digits or underscores, case-sensitive.
const QRegularExpression& mentionRegExp();

// The text cut at every match into plain and mention tokens, in order; no empty token.
QList<MentionToken> splitMentions(const QString& text);

}  // namespace ravok::servers
