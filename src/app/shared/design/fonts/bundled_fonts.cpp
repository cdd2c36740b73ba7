#include "shared/design/fonts/bundled_fonts.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QResource>
#include <QSet>

#include "core/base/log.h"
#include "shared/design/design_log.h"
#include "shared/design/tokens/design_text.h"

namespace ravok::design {

namespace {

// The faces are stored uncompressed in the library: registered from their bytes in place, nothing
// is copied (read from the resource, each would be a copy of its own on the heap for the process's
// life). A compressed one is read as a file.
int addBundledFont(const QString& path) {
  const QResource resource(path);
  if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression) {
    return QFontDatabase::addApplicationFontFromData(
        QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size())));
  }
  return QFontDatabase::addApplicationFont(path);
}

}  // namespace

QStringList loadBundledFonts() {
  static QStringList families = [] {
    QSet<QString> loaded;
    const QDir dir(QStringLiteral(":/ravok/fonts"));
    for (const QString& file : dir.entryList(QDir::Files, QDir::Name)) {
      const int id = addBundledFont(dir.filePath(file));
      if (id < 0) {
        log::failure(logCategory(), QStringLiteral("loading the font ") + file,
                     QStringLiteral("not a usable font file"));
        continue;
      }
      for (const QString& family : QFontDatabase::applicationFontFamilies(id)) loaded.insert(family);
    }
    for (const QString& family : {kTitleFamily, kBodyFamily}) QFont::insertSubstitution(family, kEmojiFamily);
    QStringList list(loaded.begin(), loaded.end());
    list.sort();
    return list;
  }();
  return families;
}

}  // namespace ravok::design
