/*
 * Turns tokenised text into composer drafts and builds message rows for the composer tests.
 */
#include "composer_fakes.h"

#include <QRegularExpression>

namespace ravok::composer::test {

// With the default names, "hi <@u1>!" becomes "hi @Ada!" with a pick at 3 of length 4 that keeps
// the token. An id absent from names serves as its own label.
ComposerDraft FakeChannel::draftOf(const QString& text) const {
  static const QRegularExpression token(QStringLiteral("<@([^>]+)>"));
  ComposerDraft draft;
  qsizetype from = 0;
  for (auto it = token.globalMatch(text); it.hasNext();) {
    const auto match = it.next();
    draft.text += text.mid(from, match.capturedStart() - from);
    const QString label = QLatin1Char('@') + names.value(match.captured(1), match.captured(1));
    // Must come before the label is appended, as the text's size is the pick's start.
    draft.picks.append(
        MentionPick(static_cast<int>(draft.text.size()), static_cast<int>(label.size()), match.captured(0)));
    draft.text += label;
    from = match.capturedEnd();
  }
  draft.text += text.mid(from);
  return draft;
}

storage::Message message(const QString& id, const QString& text, const QString& sender) {
  storage::Message m;
  m.id = id;
  m.conversationId = QStringLiteral("c1");
  m.senderId = sender;
  m.content = text;
  // Type 0 and status 1 make the row settled for RuleBook.
  m.msgType = 0;
  m.status = 1;
  return m;
}

ChannelComposerRow channelRow(qint64 serverId, const QString& text, const QString& sender) {
  ChannelComposerRow row;
  row.serverId = serverId;
  row.senderId = sender;
  row.text = text;
  return row;
}

}  // namespace ravok::composer::test
