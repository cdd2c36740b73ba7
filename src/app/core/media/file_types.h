#pragma once
// What a file is, judged by its name alone: its last extension, its MIME type and the attachment
// kind that follows from it, the size caps of outgoing attachments, and byte counts written for
// people. Pure functions of their arguments, usable from any thread; nothing here touches a file.

#include <QString>
#include <QStringList>
#include <optional>

#include "chat/v1/envelope.pb.h"
#include "l10n/app_localizations.h"

namespace ravok::media {

// The caps of outgoing attachments: pictures, and everything else.
inline constexpr qint64 kImageCapBytes = 26'214'400;   // 25 MiB
inline constexpr qint64 kOtherCapBytes = 104'857'600;  // 100 MiB
inline constexpr qint64 kLargerCapBytes = kOtherCapBytes;

// The lower-cased text after the last "." of the last path segment ("/" or "\" separate
// segments); empty when that segment has no dot or ends in one.
QString lastExtension(const QString& nameOrPath);

// The MIME type of the last extension, "application/octet-stream" for one not in the table.
QString mimeForFilename(const QString& name);

// The extensions of the table whose files are of `kind`, lower-cased and sorted.
QStringList extensionsOfKind(chat::v1::AttachmentKind kind);

// IMAGE for "image/..." types, VIDEO for "video/..." types, FILE for everything else.
chat::v1::AttachmentKind kindForFilename(const QString& name);

// "1023 B", "1.0 KB", "25.0 MB", "1024.0 GB": one decimal from the kilobyte on, gigabytes at most.
QString formatByteSize(qint64 bytes);

// The cap of an attachment kind: pictures have the smaller one.
qint64 capFor(chat::v1::AttachmentKind kind);

// "<name> is larger than the <limit> limit." in the caller's language, the limit written by
// formatByteSize.
QString tooLargeLine(const l10n::AppLocalizations& texts, const QString& fileName, qint64 limitBytes);

// None while `bytes` is within the kind's cap; otherwise the too-large line for the file.
std::optional<QString> overCapMessage(const l10n::AppLocalizations& texts, chat::v1::AttachmentKind kind, qint64 bytes,
                                      const QString& fileName);

}  // namespace ravok::media
