#pragma once
// The evidence a report of an end-to-end message offers: the reported message and up to four
// messages before it, taken from this device's store because the service never saw their words.
// Of the 20 stored rows before the reported one, system notices, deleted and unreadable messages
// are passed over; the reported message always comes last, whatever its kind or state.
//
// An item carries the words, the sender, the time and attachments by file name only: nothing of
// an attachment's content, keys, digest or storage keys leaves the device. What the preview shows
// is exactly what the request sends (but the sender's display name, which only the preview uses).
//
// Main thread; the rows are read on the database's worker.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QAbstractListModel>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/network/report_api.h"
#include "core/storage/tables.h"
#include "l10n/app_localizations.h"

namespace ravok::storage {
class AppDatabase;
}

namespace ravok::people {

class ProfileFaces;

// A user id to the display name the calling chat knows for it.
using SenderNames = std::function<std::optional<QString>(const QString& userId)>;
// The stored text to the text sent (mention tokens written as names, for a secret channel).
using PlainText = std::function<QString(const QString& text)>;

inline constexpr int kEvidenceRowsLookedAt = 20;
inline constexpr int kEvidenceEarlierMessages = 4;

// The evidence of the last of `rows` (the reported message, after the rows before it, oldest
// first); empty for no rows.
QList<network::ReportEvidenceItem> evidenceFromRows(const std::vector<storage::Message>& rows, const SenderNames& names,
                                                    const PlainText& plainText, const ProfileFaces* faces);

// Reads the reported message and the rows before it; empty when it is not stored in that
// conversation.
QCoro::Task<QList<network::ReportEvidenceItem>> reportEvidenceFor(storage::AppDatabase& database, QString messageId,
                                                                  SenderNames names, PlainText plainText,
                                                                  QString conversationId, const ProfileFaces* faces);

// The item's header: "@handle", else the name, else the short label, then " · ", the date
// ("d MMM y") and the time of day, in local time.
QString evidenceHeader(const network::ReportEvidenceItem& item, const QString& locale, bool use24HourClock);

// The preview's rows: header, text and the "File: …" lines of each item.
class EvidencePreviewModel final : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the report sheet")
 public:
  enum Role { HeaderRole = Qt::UserRole + 1, TextRole, FilesRole };

  EvidencePreviewModel(QList<network::ReportEvidenceItem> items, l10n::Translations& translations, bool use24HourClock,
                       QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  QList<network::ReportEvidenceItem> items_;
  l10n::Translations& translations_;
  bool use24HourClock_;
};

}  // namespace ravok::people
