#include "support/text_faces.h"

#include <QFontInfo>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <optional>

#include "shared/design/tokens/design_text.h"
#include "shared/design/tokens/layout.h"

namespace ravok::test {

namespace {

const QSet<QString>& designFamilies() {
  static const QSet<QString> families{design::kTitleFamily, design::kBodyFamily, design::kEmojiFamily,
                                      design::kIconFamily, design::kOutlinedIconFamily};
  return families;
}

bool emojiCodePoint(char32_t c) {
  return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2300 && c <= 0x23FF) ||
         (c >= 0x2B00 && c <= 0x2BFF) || (c >= 0x25AA && c <= 0x25FE) || (c >= 0x2934 && c <= 0x2935) || c == 0x00A9 ||
         c == 0x00AE || c == 0x203C || c == 0x2049 || c == 0x2122 || c == 0x2139 || c == 0x24C2 || c == 0x3030 ||
         c == 0x303D || c == 0x3297 || c == 0x3299;
}

// Zero-width joiner, variation selectors, the keycap mark and the tag letters of subdivision flags.
bool emojiJoiner(char32_t c) {
  return c == 0x200D || c == 0xFE0E || c == 0xFE0F || c == 0x20E3 || (c >= 0xE0020 && c <= 0xE007F);
}

// Whether `text` holds emoji and nothing besides spaces, joiners and selectors.
bool onlyEmoji(const QString& text) {
  const QList<uint> points = text.toUcs4();
  bool any = false;
  for (qsizetype i = 0; i < points.size(); ++i) {
    const char32_t c = points[i];
    if (QChar::isSpace(c) || emojiJoiner(c)) continue;
    const bool keycap = (QChar::isDigit(c) || c == '#' || c == '*') && i + 1 < points.size() &&
                        (points[i + 1] == 0xFE0F || points[i + 1] == 0x20E3);
    if (!keycap && !emojiCodePoint(c)) return false;
    any = true;
  }
  return any;
}

enum class Kind { text, edit, input };

// Qt's Text, TextEdit and TextInput, and the controls built on them.
std::optional<Kind> kindOf(const QObject* object) {
  if (object->inherits("QQuickText")) return Kind::text;
  if (object->inherits("QQuickTextEdit")) return Kind::edit;
  if (object->inherits("QQuickTextInput")) return Kind::input;
  return std::nullopt;
}

// The text as drawn: markup read as the item reads it.
QString shownText(const QObject* item, Kind kind, QTextDocument& document) {
  const QString text = item->property("text").toString();
  if (kind == Kind::input) return text;
  // Text and TextEdit share the values of their formats: plain, rich, automatic, styled, markdown.
  const int format = item->property("textFormat").toInt();
  const bool markup = format == 1 || format == 4 || (format == 2 && Qt::mightBeRichText(text));
  if (format == 3) {
    document.setMarkdown(text);
  } else if (markup) {
    document.setHtml(text);
  } else {
    return text;
  }
  return document.toPlainText();
}

// The families that the text's own markup names, outside the design faces.
QStringList foreignMarkupFamilies(const QTextDocument& document) {
  QStringList found;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QStringList families = it.fragment().charFormat().fontFamilies().toStringList();
      if (!families.isEmpty() && !designFamilies().contains(families.first()) && !found.contains(families.first())) {
        found << families.first();
      }
    }
  }
  return found;
}

QString typeName(const QObject* object) {
  static const QRegularExpression generated(QStringLiteral("(_QML(TYPE)?_\\d+)+$"));
  QString name = QString::fromLatin1(object->metaObject()->className());
  name.remove(generated);
  if (name.startsWith(QStringLiteral("QQuick"))) name = name.mid(6);
  return name;
}

// The item, its text, the nearest named items around it and the file it was declared in.
QString described(QQuickItem* item, const QString& text) {
  QString line = typeName(item);
  if (!item->objectName().isEmpty()) line += QStringLiteral(" '%1'").arg(item->objectName());
  QString excerpt = text.left(40);
  excerpt.replace(QLatin1Char('\n'), QLatin1Char(' '));
  line += QStringLiteral(" \"%1%2\"").arg(excerpt, text.size() > 40 ? QStringLiteral("…") : QString());
  QStringList around;
  for (QQuickItem* up = item->parentItem(); up && around.size() < 3; up = up->parentItem()) {
    if (!up->objectName().isEmpty()) around << up->objectName();
  }
  if (!around.isEmpty()) line += QStringLiteral(" in ") + around.join(QStringLiteral(" < "));
  if (const QQmlContext* context = qmlContext(item)) line += QStringLiteral(" (%1)").arg(context->baseUrl().toString());
  return line;
}

QStringList faultsOf(QQuickItem* item, Kind kind) {
  QStringList faults;
  const QFont font = item->property("font").value<QFont>();
  const QString family = QFontInfo(font).family();
  QTextDocument document;
  const int echo = kind == Kind::input ? item->property("echoMode").toInt() : 0;
  // A password field shows its mask, not its text.
  const bool masked = echo == 2 || echo == 3;
  const QString text = shownText(item, kind, document);
  // A text that holds nothing draws nothing. A list's delegate being made ahead of the viewport
  // (its cache buffer, made a piece at a time) is walked here before its bindings ran, with empty
  // texts in the platform's face that no one sees; once it holds text, its face is judged.
  if (text.isEmpty() && item->property("placeholderText").toString().isEmpty()) return faults;
  if (!designFamilies().contains(family)) {
    faults << QStringLiteral("drawn in %1, not a design face").arg(family);
  } else if (!masked && family != design::kEmojiFamily && onlyEmoji(text)) {
    faults << QStringLiteral("holds only emoji but is drawn in %1, not %2").arg(family, design::kEmojiFamily);
  }
  const QStringList foreign = foreignMarkupFamilies(document);
  if (!foreign.isEmpty()) faults << QStringLiteral("its markup names %1").arg(foreign.join(QStringLiteral(", ")));
  if (masked) {
    const QList<uint> mask = item->property("passwordCharacter").toString().toUcs4();
    // QFontMetrics::inFont() also answers for the faces that a missing glyph falls back to.
    if (!mask.isEmpty() && !QRawFont::fromFont(font).supportsCharacter(mask.first())) {
      faults << QStringLiteral("its password mask U+%1 is not in %2")
                    .arg(QString::number(mask.first(), 16).toUpper(), family);
    }
  }
  for (QString& fault : faults) fault = described(item, text) + QStringLiteral(": ") + fault;
  return faults;
}

void collect(QObject* node, QSet<QObject*>& seen, QList<QQuickItem*>& texts) {
  if (!node || seen.contains(node)) return;
  seen.insert(node);
  if (auto* item = qobject_cast<QQuickItem*>(node)) {
    if (kindOf(item)) texts << item;
    for (QQuickItem* child : item->childItems()) collect(child, seen, texts);
  }
  if (auto* window = qobject_cast<QQuickWindow*>(node)) collect(window->contentItem(), seen, texts);
  for (QObject* child : node->children()) collect(child, seen, texts);
}

}  // namespace

QStringList textsOutsideDesignFaces(QObject* root) {
  QSet<QObject*> seen;
  QList<QQuickItem*> texts;
  collect(root, seen, texts);
  QStringList faults;
  for (QQuickItem* item : texts) faults << faultsOf(item, *kindOf(item));
  return faults;
}

}  // namespace ravok::test
