/*
 * Turns stored messages into report evidence and presents it as a list. reportEvidenceFor() has
 * the database read the rows, evidenceFromRows() picks the ones to offer and copies out their
 * text, sender, time and file name, and EvidencePreviewModel serves the finished items to QML. The
 * items hold plain values; headers and file lines are worded only when data() is called, so they
 * follow a change of language.
 */
#include "features/people/report_evidence.h"

#include "chat/v1/envelope.pb.h"
#include "core/identity/user_label.h"
#include "core/storage/app_database.h"
#include "core/storage/message_queries.h"
#include "features/people/people_services.h"
#include "shared/text/text_helpers.h"

namespace ravok::people {
namespace {

constexpr qint64 kNoticeType = 100;
constexpr qint64 kGroupNoticeType = 101;

// Applied only to the messages before the reported one, which is offered even if it would fail
// here.
bool qualifies(const storage::Message& m) {
  return m.msgType != kNoticeType && m.msgType != kGroupNoticeType && !m.deletedBy.has_value() && !m.unreadable;
}

// The attachment's trimmed file name; nothing else of the record is read.
std::optional<QString> fileNameOf(const storage::Message& m) {
  // The reported message bypasses qualifies() and may be unreadable, so that is checked again
  // here.
  if (m.unreadable || !m.attachment || m.attachment->isEmpty()) return std::nullopt;
  chat::v1::Attachment attachment;
  if (!attachment.ParseFromArray(m.attachment->constData(), static_cast<int>(m.attachment->size()))) {
    return std::nullopt;
  }
  const QString name = QString::fromStdString(attachment.filename()).trimmed();
  if (name.isEmpty()) return std::nullopt;
  return name;
}

}  // namespace

QList<network::ReportEvidenceItem> evidenceFromRows(const std::vector<storage::Message>& rows, const SenderNames& names,
                                                    const PlainText& plainText, const ProfileFaces* faces) {
  if (rows.empty()) return {};
  std::vector<const storage::Message*> chosen;
  // Walks back from the row before the reported one until four qualify. With rows 1 to 8 and a
  // notice at 6 it takes 7, 5, 4 and 3; the reversal and the append then give 3, 4, 5, 7, 8.
  // Starting at rbegin() + 1 relies on the check for empty rows above.
  for (auto it = rows.rbegin() + 1; it != rows.rend() && chosen.size() < size_t(kEvidenceEarlierMessages); ++it) {
    if (qualifies(*it)) chosen.push_back(&*it);
  }
  std::reverse(chosen.begin(), chosen.end());
  chosen.push_back(&rows.back());

  QList<network::ReportEvidenceItem> items;
  for (const storage::Message* m : chosen) {
    network::ReportEvidenceItem item;
    item.senderId = m->senderId;
    if (faces) item.senderUsername = faces->knownHandle(m->senderId);
    if (names) item.senderDisplayName = names(m->senderId);
    item.sentAt = m->createdAt;
    // An unreadable message goes in without words, leaving its sender and time. Without a
    // plainText function the stored text is used unchanged.
    if (!m->unreadable) item.text = plainText ? plainText(m->content) : m->content;
    if (std::optional<QString> file = fileNameOf(*m)) item.attachments << *file;
    items << item;
  }
  return items;
}

QCoro::Task<QList<network::ReportEvidenceItem>> reportEvidenceFor(storage::AppDatabase& database, QString messageId,
                                                                  SenderNames names, PlainText plainText,
                                                                  QString conversationId, const ProfileFaces* faces) {
  // The ids are captured by value because the read runs on the database's worker, apart from this
  // coroutine.
  auto read = [conversationId, messageId](storage::Connection& c) {
    return storage::messageWithRowsBefore(c, conversationId, messageId, kEvidenceRowsLookedAt);
  };
  const std::optional<std::vector<storage::Message>> rows = co_await database.run(std::move(read));
  if (!rows) co_return QList<network::ReportEvidenceItem>();
  // `faces` is used only after the wait and is not owned here, so it must outlive the read.
  co_return evidenceFromRows(*rows, names, plainText, faces);
}

QString evidenceHeader(const network::ReportEvidenceItem& item, const QString& locale, bool use24HourClock) {
  QString who;
  // An empty handle or a blank name counts as missing and falls through to the next choice.
  if (item.senderUsername && !item.senderUsername->isEmpty()) {
    who = QLatin1Char('@') + *item.senderUsername;
  } else if (item.senderDisplayName && !item.senderDisplayName->trimmed().isEmpty()) {
    who = *item.senderDisplayName;
  } else {
    who = identity::shortUserLabel(item.senderId);
  }
  const QDateTime local = item.sentAt.toLocalTime();
  return who + QStringLiteral(" · ") + text::shortDate(local, locale) + QLatin1Char(' ') +
         text::clockTime(local, locale, use24HourClock);
}

EvidencePreviewModel::EvidencePreviewModel(QList<network::ReportEvidenceItem> items, l10n::Translations& translations,
                                           bool use24HourClock, QObject* parent)
    : QAbstractListModel(parent),
      items_(std::move(items)),
      translations_(translations),
      use24HourClock_(use24HourClock) {
  // Header dates and file lines depend on the language, so the whole range is announced as
  // changed. An empty list has no last row to name, hence the check.
  connect(&translations_, &l10n::Translations::changed, this, [this] {
    if (!items_.isEmpty()) emit dataChanged(index(0), index(int(items_.size()) - 1));
  });
}

int EvidencePreviewModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: a valid parent is an item, and items have no children.
  return parent.isValid() ? 0 : int(items_.size());
}

QVariant EvidencePreviewModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= items_.size()) return {};
  const network::ReportEvidenceItem& item = items_.at(index.row());
  const QString locale = translations_.localeName().isEmpty() ? QStringLiteral("en") : translations_.localeName();
  switch (role) {
    case HeaderRole:
      return evidenceHeader(item, locale, use24HourClock_);
    case TextRole:
      return item.text;
    case FilesRole: {
      const l10n::AppLocalizations texts = l10n::AppLocalizations::lookup(locale);
      QStringList lines;
      for (const QString& name : item.attachments) lines << texts.text("reportEvidenceFile").arg(name);
      return lines;
    }
    default:
      return {};
  }
}

QHash<int, QByteArray> EvidencePreviewModel::roleNames() const {
  // QML delegates bind to these names, so renaming one means changing the delegates too.
  return {{HeaderRole, "header"}, {TextRole, "text"}, {FilesRole, "files"}};
}

}  // namespace ravok::people
