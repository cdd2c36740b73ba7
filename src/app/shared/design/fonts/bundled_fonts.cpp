#include "shared/design/fonts/bundled_fonts.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QSet>

#include "core/base/log.h"
#include "shared/design/design_log.h"
#include "shared/design/tokens/design_text.h"

namespace ravok::design {

QStringList loadBundledFonts() {
  static QStringList families = [] {
    QSet<QString> loaded;
    const QDir dir(QStringLiteral(":/ravok/fonts"));
    for (const QString& file : dir.entryList(QDir::Files, QDir::Name)) {
      const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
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
