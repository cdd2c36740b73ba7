#pragma once
// One display row of the conversation list, built from a stored conversation and its latest
// message, and the texts a row shows: its title, its subtitle (the preview, the deleted-message
// words or a notice's text, after a group's member count) and its time label ("Hm"/"jm" today,
// the numeric month and day on other days). Group and member names are plain text: nothing here
// marks them up, and the views draw them as plain text.
//
// Pure values and functions; any thread.

#include <QDateTime>
#include <QString>
#include <optional>

#include "core/storage/tables.h"
#include "l10n/app_localizations.h"

namespace ravok::conversations {

struct ConversationListRow {
  QString id;
  // Group: the stored name trimmed, or "". Direct: the stored peer name when not blank, else the
  // shortened peer id.
  QString title;
  QString preview;
  bool previewIsSystem = false;
  std::optional<storage::MessageDeletedBy> deletedBy;
  std::optional<QDateTime> lastMessageAt;
  qint64 unreadCount = 0;
  QString convType;
  QString participantId;  // "" for a group
  std::optional<QString> participantName;
  std::optional<qint64> memberCount;  // groups only
  std::optional<QString> groupName;   // groups only, untrimmed

  bool isGroup() const { return convType == QLatin1String("group"); }
  // `title`, or "Group" when it is empty.
  QString titleIn(const l10n::AppLocalizations& texts) const;
  bool operator==(const ConversationListRow&) const = default;

  static ConversationListRow of(const storage::Conversation& conversation, const storage::Message* latest);
};

// An id of more than 12 characters: its first 8 and "…"; shorter ids stay whole.
QString shortId(const QString& id);

// The preview line, prefixed for a group with "<N> members" and " · ". A deleted message and a
// stored notice are worded as the thread words them.
QString rowSubtitle(const ConversationListRow& row, const l10n::AppLocalizations& texts);

// "" without a time; the clock time on the same local day as `now`; else the numeric month and
// day of the locale ("3/14" in English, "14.3" in Turkish).
QString conversationTimeLabel(const std::optional<QDateTime>& time, const QString& locale, bool use24HourClock,
                              const QDateTime& now);

}  // namespace ravok::conversations
