/*
 * Turns stored notices, deletions and quotes into single display lines by choosing a text-table
 * entry and filling in its placeholders. A notice is decoded first, then its name slots are
 * resolved, then its kind picks the sentence. Where there is nothing to decode or label, the
 * caller's own text is the fallback.
 */
#include "shared/chat/thread_lines.h"

#include "core/sync/system_notice.h"
#include "shared/text/text_helpers.h"

namespace ravok::chats {

namespace {

QString slotLabel(const sync::SystemNotice& notice, const QSet<QString>& deleted, const QString& slot,
                  const l10n::AppLocalizations& texts) {
  // Deletion is tested before the arguments are read, so a name still stored for the slot does not
  // show.
  if (deleted.contains(slot)) return texts.text("userDeletedAccount");
  return notice.args.value(slot);
}

}  // namespace

QString noticeText(const QString& content, const l10n::AppLocalizations& texts) {
  const std::optional<sync::SystemNotice> notice = sync::SystemNotice::decode(content);
  if (!notice) return content;
  const QSet<QString> deleted = notice->deletedSlots();
  const QString name = slotLabel(*notice, deleted, QStringLiteral("name"), texts);
  const QString by = slotLabel(*notice, deleted, QStringLiteral("by"), texts);
  switch (notice->kind) {
    case sync::NoticeKind::deviceAdded:
      // The one kind with wording for an empty name; the others put whatever the slot yields into
      // the sentence.
      if (name.isEmpty()) return texts.text("chatNoticeSomeoneAddedDevice");
      return texts.text("chatNoticeAddedDevice").arg(name);
    case sync::NoticeKind::addedYou:
      return texts.text("chatNoticeAddedYou").arg(by);
    case sync::NoticeKind::youJoined:
      return texts.text("chatNoticeYouJoined");
    case sync::NoticeKind::left:
      return texts.text("chatNoticeLeft").arg(name);
    case sync::NoticeKind::removedBy:
      // Both values go into one arg call, which substitutes in a single pass. Chained calls would
      // treat a "%2" inside a user's name as a placeholder.
      return texts.text("chatNoticeRemovedBy").arg(name, by);
    case sync::NoticeKind::addedBy:
      return texts.text("chatNoticeAddedBy").arg(name, by);
    case sync::NoticeKind::joined:
      return texts.text("chatNoticeJoined").arg(name);
  }
  // Reached for a kind value outside the cases above; the raw content is shown rather than an
  // empty line.
  return content;
}

QString deletedLineWords(const l10n::AppLocalizations& texts, storage::MessageDeletedBy by, bool adminWording) {
  if (by == storage::MessageDeletedBy::author) return texts.text("chatDeletedByAuthor");
  return texts.text(adminWording ? "chatRemovedByAdmin" : "chatRemovedByModerator");
}

QString quoteLine(const l10n::AppLocalizations& texts, const sync::MessageQuote& quote, const QString& excerpt) {
  if (quote.deleted) return texts.text("chatQuoteDeleted");
  QString label;
  switch (quote.kind) {
    case ::chat::v1::ATTACHMENT_KIND_IMAGE:
      label = texts.text("chatPhoto");
      break;
    case ::chat::v1::ATTACHMENT_KIND_VIDEO:
      label = texts.text("chatVideo");
      break;
    case ::chat::v1::ATTACHMENT_KIND_FILE:
      label = quote.fileName.isEmpty() ? texts.text("chatFile") : quote.fileName;
      break;
    default:
      break;
  }
  // A photo quoted with "look", a line break and "here" reads "Photo · look here". A kind without
  // a label leaves the excerpt alone, which may be empty.
  const QString folded = text::words(excerpt).join(QLatin1Char(' '));
  if (label.isEmpty()) return folded;
  if (folded.isEmpty()) return label;
  return label + QStringLiteral(" · ") + folded;
}

}  // namespace ravok::chats
