/*
 * Cuts a text into plain and mention pieces in one pass over the pattern's matches; joined in
 * order, the pieces give the text back. "hi @anna!" becomes "hi ", "@anna" and "!", and an empty
 * text gives an empty list.
 */
#include "features/servers/channel_chat/channel_mention_text.h"

namespace ravok::servers {

const QRegularExpression& mentionRegExp() {
  static const QRegularExpression re(QStringLiteral("@[a-z0-9_]{3,20}"));
  return re;
}

QList<MentionToken> splitMentions(const QString& text) {
  QList<MentionToken> tokens;
  qsizetype at = 0;
  QRegularExpressionMatchIterator matches = mentionRegExp().globalMatch(text);
  while (matches.hasNext()) {
    const QRegularExpressionMatch match = matches.next();
    if (match.capturedStart() > at) tokens.append({text.mid(at, match.capturedStart() - at), false});
    tokens.append({match.captured(), true});
    at = match.capturedEnd();
  }
  if (at < text.size()) tokens.append({text.mid(at), false});
  return tokens;
}

}  // namespace ravok::servers
