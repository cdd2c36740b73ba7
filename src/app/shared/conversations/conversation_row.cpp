/*
 * Builds one list row from a conversation and its latest message, then words its title, subtitle
 * and time when asked. The row stores raw facts such as the preview and who deleted it, and the
 * text functions choose among them with the language given at that time.
 */
#include "shared/conversations/conversation_row.h"

#include <QLocale>

#include "core/sync/system_notice.h"
#include "shared/chat/thread_lines.h"
#include "shared/text/text_helpers.h"

namespace ravok::conversations {

// The cut shortens even the smallest case: 13 characters become 8 plus the ellipsis, 9 in all.
QString shortId(const QString& id) { return id.size() > 12 ? id.left(8) + QChar(0x2026) : id; }

QString ConversationListRow::titleIn(const l10n::AppLocalizations& texts) const {
  return title.isEmpty() ? texts.text("conversationsGroup") : title;
}

ConversationListRow ConversationListRow::of(const storage::Conversation& c, const storage::Message* latest) {
  ConversationListRow row;
  row.id = c.id;
  row.convType = c.convType;
  const bool group = row.isGroup();
  if (group) {
    row.title = c.groupName.value_or(QString()).trimmed();
    row.memberCount = c.memberCount;
    row.groupName = c.groupName;
  } else {
    const QString name = c.participantName.value_or(QString()).trimmed();
    row.title = name.isEmpty() ? shortId(c.participantId) : name;
    row.participantId = c.participantId;
    row.participantName = c.participantName;
  }
  // Without a latest message the preview stays empty, so a direct row has no subtitle and a group
  // row shows its member count alone.
  if (latest) {
    row.preview = latest->content;
    row.previewIsSystem = sync::isNoticeType(latest->msgType);
    row.deletedBy = latest->deletedBy;
  }
  row.lastMessageAt = c.lastMessageAt;
  row.unreadCount = c.unreadCount;
  return row;
}

QString rowSubtitle(const ConversationListRow& row, const l10n::AppLocalizations& texts) {
  QString line;
  // Tested before the preview is used, because the row copies the content of a deleted message
  // too.
  if (row.deletedBy) {
    // Direct and group rows only: a moderator's removal there is the group admin's.
    line = chats::deletedLineWords(texts, *row.deletedBy, true);
  } else if (row.previewIsSystem) {
    line = chats::noticeText(row.preview, texts);
  } else {
    line = row.preview;
  }
  if (!row.isGroup()) return line;
  const QString count = texts.text("conversationsMemberCount").arg(row.memberCount.value_or(0));
  return line.isEmpty() ? count : count + QStringLiteral(" · ") + line;
}

QString conversationTimeLabel(const std::optional<QDateTime>& time, const QString& locale, bool use24HourClock,
                              const QDateTime& now) {
  if (!time) return {};
  const QDateTime local = time->toLocalTime();
  const QLocale qlocale(locale == QLatin1String("tr") ? QLocale::Turkish : QLocale::English);
  // Both dates are compared in local time: at UTC+3, 22:30 UTC on the 13th is already 01:30 on the
  // 14th.
  if (local.date() == now.toLocalTime().date()) return text::clockTime(*time, locale, use24HourClock);
  return qlocale.toString(local.date(), locale == QLatin1String("tr") ? QStringLiteral("d.M") : QStringLiteral("M/d"));
}

}  // namespace ravok::conversations
