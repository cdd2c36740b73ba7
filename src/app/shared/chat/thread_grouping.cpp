/*
 * Decides run edges and day labels by comparing a message with one neighbour. The end of a run is
 * asked as whether the newer message starts one, so both edges follow one rule and cannot
 * disagree.
 */
#include "shared/chat/thread_grouping.h"

#include "core/sync/system_notice.h"
#include "shared/text/text_helpers.h"

namespace ravok::chats {

bool sameLocalDay(const QDateTime& a, const QDateTime& b) { return a.toLocalTime().date() == b.toLocalTime().date(); }

bool messageStartsRun(const storage::Message& message, const storage::Message* older) {
  if (!older) return true;
  if (sync::isNoticeType(message.msgType) || sync::isNoticeType(older->msgType)) return true;
  if (message.senderId != older->senderId) return true;
  if (!sameLocalDay(message.createdAt, older->createdAt)) return true;
  // Strictly greater: a gap of exactly 300000 ms stays in the run, 300001 breaks it.
  return older->createdAt.msecsTo(message.createdAt) > kRunGapMs;
}

bool messageEndsRun(const storage::Message& message, const storage::Message* newer) {
  return !newer || messageStartsRun(*newer, &message);
}

bool crossesDay(const storage::Message& message, const storage::Message* older) {
  return !older || !sameLocalDay(message.createdAt, older->createdAt);
}

QString dayLabel(const QDateTime& at, const QDateTime& now, const l10n::AppLocalizations& texts) {
  const QDateTime local = at.toLocalTime();
  const QDate today = now.toLocalTime().date();
  // Midnight to midnight in local time; a day of 23 or 25 hours still counts as one.
  const qint64 days = local.date().daysTo(today);
  if (days == 0) return texts.text("chatToday");
  if (days == 1) return texts.text("chatYesterday");
  // A date after today gives negative days and also lands here. The calendar year decides, not the
  // distance: 30 December seen on 1 January carries its year.
  if (local.date().year() == today.year()) return text::dayMonth(local, texts.localeName());
  return text::dayMonthYear(local, texts.localeName());
}

}  // namespace ravok::chats
