/*
 * Turns a name given by someone else into one that can be created on disk, and tells whether a
 * name's type runs code when opened. sanitizeFilename works in a fixed order: last path segment,
 * forbidden characters, trailing dots and spaces, reserved names, length. runnableTypeOf passes
 * its input through the same cleaning before it looks at the extension.
 */
#include "core/media/safe_file_name.h"

#include <QSet>

#include "core/media/file_types.h"

namespace ravok::media {

namespace {

// Covers control characters, characters Windows forbids, line separators and direction marks. With
// U+202E, "photo", the mark and "gpj.exe" would be shown as "photoexe.jpg". Slashes are missing
// here because the caller has already cut at the last one.
bool isForbidden(char16_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  switch (c) {
    case u'<':
    case u'>':
    case u':':
    case u'"':
    case u'|':
    case u'?':
    case u'*':
    case 0x200E:
    case 0x200F:
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
  }
}

// Ignores case: "com1" matches, while "COM10" has five characters and does not.
bool isReservedDeviceName(const QString& stem) {
  static const QSet<QString> plain = {"CON", "PRN", "AUX", "NUL"};
  const QString upper = stem.toUpper();
  if (plain.contains(upper)) return true;
  if (upper.size() == 4 && (upper.startsWith(QLatin1String("COM")) || upper.startsWith(QLatin1String("LPT")))) {
    return upper[3] >= u'0' && upper[3] <= u'9';
  }
  return false;
}

// The first `count` units of `text`, one fewer when the last would be the high half of a pair.
QString headOf(const QString& text, qsizetype count) {
  if (count > 0 && count < text.size() && text[count - 1].isHighSurrogate() && text[count].isLowSurrogate()) {
    --count;
  }
  return text.left(count);
}

}  // namespace

QString sanitizeFilename(const QString& nameOrPath) {
  // Without a separator both searches give -1, so the copy starts at 0. A path that ends in a
  // separator leaves nothing and becomes "file".
  const qsizetype cut = std::max(nameOrPath.lastIndexOf(u'/'), nameOrPath.lastIndexOf(u'\\'));
  QString name;
  name.reserve(nameOrPath.size() - cut - 1);
  for (qsizetype i = cut + 1; i < nameOrPath.size(); ++i) {
    if (!isForbidden(nameOrPath[i].unicode())) name.append(nameOrPath[i]);
  }
  qsizetype end = name.size();
  while (end > 0 && (name[end - 1] == u'.' || name[end - 1] == u' ')) --end;
  name = name.left(end).trimmed();
  if (name.isEmpty()) name = QStringLiteral("file");

  // Windows reserves the name whatever follows the first dot, so "con.tar.gz" becomes
  // "_con.tar.gz". This precedes the length check so that the added "_" is counted.
  const qsizetype firstDot = name.indexOf(u'.');
  if (isReservedDeviceName(firstDot < 0 ? name : name.left(firstDot))) name.prepend(u'_');

  if (name.size() <= kMaxSafeNameLength) return name;
  // A dot at position 0 starts a hidden name, not an extension. A name of 150 units ending in
  // ".jpeg" keeps its first 115 units plus those 5, which makes 120.
  const qsizetype lastDot = name.lastIndexOf(u'.');
  const QString extension = lastDot > 0 ? name.mid(lastDot) : QString();
  if (extension.size() < kMaxSafeNameLength) {
    return headOf(name, kMaxSafeNameLength - extension.size()) + extension;
  }
  return headOf(name, kMaxSafeNameLength);
}

std::optional<QString> runnableTypeOf(const QString& fileName) {
  static const QSet<QString> runnable = {
      "exe", "com", "scr", "pif", "cpl", "msc", "gadget", "xll", "msi", "msp", "mst", "msu", "msix", "msixbundle",
      "appx", "appxbundle", "appinstaller", "application", "appref-ms", "xbap", "diagcab", "bat", "cmd", "ps1",
      "ps1xml", "ps2", "ps2xml", "psc1", "psc2", "psd1", "psm1", "js", "jse", "vb", "vbe", "vbs", "ws", "wsc", "wsf",
      "wsh", "sct", "hta", "jar", "jnlp", "py", "pyw", "pyz", "pyzw", "lnk", "url", "website", "scf",
      "settingcontent-ms", "library-ms", "search-ms", "searchconnector-ms", "shb", "shs", "reg", "inf", "ins", "isp",
      "wsb", "chm", "hlp", "iso", "img", "vhd", "vhdx",
      // What runs when opened on a Linux desktop.
      "desktop", "sh", "run", "appimage"};
  // Judges the cleaned name: "setup.exe. " loses its trailing dot and space first and so still
  // counts as "exe".
  const QString extension = lastExtension(sanitizeFilename(fileName));
  if (runnable.contains(extension)) return extension;
  return std::nullopt;
}

}  // namespace ravok::media
