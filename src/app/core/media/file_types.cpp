/*
 * Answers questions about a file from its name, all resting on one extension table: the text after
 * the last dot is the key, the table gives the MIME type, and the type's prefix gives the
 * attachment kind. Listing the extensions of a kind runs the same path for each key, so both
 * directions agree. The size functions form a second chain, in which a kind leads to a cap, the
 * cap is compared with the byte count, and only a file above it gets a message.
 */
#include "core/media/file_types.h"

#include <QHash>

namespace ravok::media {

namespace {

// Built on the first call and only read afterwards. Keys must be lower-case and without the dot,
// because lookups are case-sensitive and lastExtension delivers them that way. A new "image/" or
// "video/" row also changes what kindForFilename and extensionsOfKind answer.
const QHash<QString, QString>& mimeTable() {
  static const QHash<QString, QString> table = {
      // Pictures.
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"png", "image/png"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"bmp", "image/bmp"},
      {"heic", "image/heic"},
      {"heif", "image/heif"},
      {"avif", "image/avif"},
      {"tif", "image/tiff"},
      {"tiff", "image/tiff"},
      {"svg", "image/svg+xml"},
      // Videos.
      {"mp4", "video/mp4"},
      {"m4v", "video/x-m4v"},
      {"mov", "video/quicktime"},
      {"mkv", "video/x-matroska"},
      {"webm", "video/webm"},
      {"avi", "video/x-msvideo"},
      {"wmv", "video/x-ms-wmv"},
      {"flv", "video/x-flv"},
      {"3gp", "video/3gpp"},
      {"3g2", "video/3gpp2"},
      {"mpg", "video/mpeg"},
      {"mpeg", "video/mpeg"},
      {"ts", "video/mp2t"},
      // Audio.
      {"mp3", "audio/mpeg"},
      {"m4a", "audio/mp4"},
      {"aac", "audio/aac"},
      {"wav", "audio/wav"},
      {"ogg", "audio/ogg"},
      {"opus", "audio/opus"},
      {"flac", "audio/flac"},
      // Documents and text.
      {"pdf", "application/pdf"},
      {"txt", "text/plain"},
      {"md", "text/markdown"},
      {"csv", "text/csv"},
      {"rtf", "application/rtf"},
      {"html", "text/html"},
      {"htm", "text/html"},
      {"xml", "application/xml"},
      {"json", "application/json"},
      {"doc", "application/msword"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xls", "application/vnd.ms-excel"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"ppt", "application/vnd.ms-powerpoint"},
      {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      // Archives and programs.
      {"zip", "application/zip"},
      {"rar", "application/vnd.rar"},
      {"7z", "application/x-7z-compressed"},
      {"tar", "application/x-tar"},
      {"gz", "application/gzip"},
      {"exe", "application/x-msdownload"},
      {"msi", "application/x-msdownload"},
      {"bat", "application/x-bat"},
      {"cmd", "application/x-bat"},
      {"sh", "application/x-sh"},
      {"apk", "application/vnd.android.package-archive"},
      {"jar", "application/java-archive"},
      {"dmg", "application/x-apple-diskimage"},
      {"deb", "application/vnd.debian.binary-package"},
      {"app", "application/octet-stream"},
  };
  return table;
}

}  // namespace

QString lastExtension(const QString& nameOrPath) {
  // Without a separator both searches give -1, so cut + 1 is 0 and the whole text is the segment.
  // Cutting first keeps a folder's dot out: "a.b/readme" has no extension.
  const qsizetype cut = std::max(nameOrPath.lastIndexOf(u'/'), nameOrPath.lastIndexOf(u'\\'));
  const QString segment = nameOrPath.mid(cut + 1);
  const qsizetype dot = segment.lastIndexOf(u'.');
  // A leading dot counts as a separator too: ".png" gives "png", while "archive.tar.gz" gives "gz"
  // and "name." gives nothing.
  if (dot < 0 || dot == segment.size() - 1) return {};
  return segment.mid(dot + 1).toLower();
}

QString mimeForFilename(const QString& name) {
  return mimeTable().value(lastExtension(name), QStringLiteral("application/octet-stream"));
}

QStringList extensionsOfKind(chat::v1::AttachmentKind kind) {
  QStringList out;
  for (auto it = mimeTable().cbegin(); it != mimeTable().cend(); ++it) {
    // The stem "a" only turns the key into a file name, so that kindForFilename decides here as
    // well.
    if (kindForFilename(QStringLiteral("a.") + it.key()) == kind) out << it.key();
  }
  // QHash iterates in no defined order; sorting gives callers the same list every time.
  out.sort();
  return out;
}

chat::v1::AttachmentKind kindForFilename(const QString& name) {
  const QString mime = mimeForFilename(name);
  if (mime.startsWith(QLatin1String("image/"))) return chat::v1::ATTACHMENT_KIND_IMAGE;
  if (mime.startsWith(QLatin1String("video/"))) return chat::v1::ATTACHMENT_KIND_VIDEO;
  return chat::v1::ATTACHMENT_KIND_FILE;
}

QString formatByteSize(qint64 bytes) {
  if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
  static const char* const units[] = {"KB", "MB", "GB"};
  double value = double(bytes);
  for (int step = 0; step < 3; ++step) {
    value /= 1024.0;
    // The last unit is taken whatever the value. For example, 1536 bytes become 1.5 after one
    // division and give "1.5 KB".
    if (value < 1024.0 || step == 2) return QString::number(value, 'f', 1) + u' ' + QLatin1String(units[step]);
  }
  return {};
}

qint64 capFor(chat::v1::AttachmentKind kind) {
  return kind == chat::v1::ATTACHMENT_KIND_IMAGE ? kImageCapBytes : kOtherCapBytes;
}

QString tooLargeLine(const l10n::AppLocalizations& texts, const QString& fileName, qint64 limitBytes) {
  // Both values go into one arg call, so a "%2" inside the file name is not taken for a
  // placeholder.
  return texts.text("fileTooLarge").arg(fileName, formatByteSize(limitBytes));
}

std::optional<QString> overCapMessage(const l10n::AppLocalizations& texts, chat::v1::AttachmentKind kind, qint64 bytes,
                                      const QString& fileName) {
  const qint64 cap = capFor(kind);
  // The cap itself is allowed: a picture of 26,214,400 bytes passes, and one byte more gets the
  // line with "25.0 MB".
  if (bytes <= cap) return std::nullopt;
  return tooLargeLine(texts, fileName, cap);
}

}  // namespace ravok::media
