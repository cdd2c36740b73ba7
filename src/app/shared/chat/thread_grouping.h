#pragma once
// Where runs of one sender begin and end in a thread and where a day label goes, judged from a
// message and its neighbour only, so that a list lays out each row alone. A run breaks at a
// change of sender, at a notice row, at a local day change and after a gap of more than five
// minutes; a negative gap (clock skew between senders) continues it.
//
// Pure; local time is the process's time zone (TZ). Main thread for dayLabel (the text table).

#include <QDateTime>
#include <QString>
#include <optional>

#include "core/storage/tables.h"
#include "l10n/app_localizations.h"

namespace ravok::chats {

// More than this after the older message starts a new run.
inline constexpr qint64 kRunGapMs = 5 * 60 * 1000;

bool sameLocalDay(const QDateTime& a, const QDateTime& b);
// `older` is absent for the oldest message of the list.
bool messageStartsRun(const storage::Message& message, const storage::Message* older);
// `newer` is absent for the newest message of the list.
bool messageEndsRun(const storage::Message& message, const storage::Message* newer);
bool crossesDay(const storage::Message& message, const storage::Message* older);

// "Today", "Yesterday", "9 January" within the year of `now`, else "9 January 2025"; days are
// counted between local midnights.
QString dayLabel(const QDateTime& at, const QDateTime& now, const l10n::AppLocalizations& texts);

}  // namespace ravok::chats
