#pragma once
// The type scale: titles in Archivo, body text in Commissioner, each style a size, a weight, a
// letter spacing and a line height (a multiple of the size). Styles carry no colour until a view
// copies one with the token colour it needs. The faces ship as static weights 400 to 700, which
// stand in for a weight axis: a style's weight picks the file.
//
// Immutable values, readable from any thread; font() needs a QGuiApplication only for metrics.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

namespace ravok::design {

inline const QString kTitleFamily = QStringLiteral("Archivo");
inline const QString kBodyFamily = QStringLiteral("Commissioner");
// Emoji come from the system's colour face: the text faces have none, and the first system face
// that has a symbol (DejaVu Sans has "❤") would draw it as a black outline.
inline const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");

struct TextStyle {
  Q_GADGET
  QML_VALUE_TYPE(textStyle)
  Q_PROPERTY(QFont font READ font CONSTANT FINAL)
  // The font's parts, for views that bind them one by one (a view that sets one part of a font
  // bound whole, `font.underline: true`, drops the whole binding and with it the family).
  Q_PROPERTY(QString family MEMBER family CONSTANT FINAL)
  Q_PROPERTY(int pixelSize READ pixelSize CONSTANT FINAL)
  Q_PROPERTY(qreal letterSpacing MEMBER letterSpacing CONSTANT FINAL)
  Q_PROPERTY(qreal lineHeight READ lineHeightPx CONSTANT FINAL)
  Q_PROPERTY(qreal size MEMBER size CONSTANT FINAL)
  Q_PROPERTY(int weight MEMBER weight CONSTANT FINAL)

 public:
  QString family;
  qreal size = 0;
  int weight = 400;
  qreal letterSpacing = 0;
  // Line height as a multiple of the size.
  qreal height = 1;
  std::optional<QRgb> color;

  // Pixel size, weight and absolute letter spacing.
  QFont font() const;
  int pixelSize() const { return qRound(size); }
  qreal lineHeightPx() const { return size * height; }

  TextStyle withColor(QRgb c) const;
  TextStyle withSize(qreal s) const;
  TextStyle withWeight(int w) const;
  TextStyle withHeight(qreal h) const;

  bool operator==(const TextStyle&) const = default;
};

// The toolkit's fifteen text slots filled from the scale.
struct TextTheme {
  TextStyle displayLarge, displayMedium, displaySmall;
  TextStyle headlineLarge, headlineMedium, headlineSmall;
  TextStyle titleLarge, titleMedium, titleSmall;
  TextStyle bodyLarge, bodyMedium, bodySmall;
  TextStyle labelLarge, labelMedium, labelSmall;
  bool operator==(const TextTheme&) const = default;
};

struct DesignText {
  static const TextStyle hero;
  static const TextStyle display;
  static const TextStyle headline;
  static const TextStyle headlineSoft;
  static const TextStyle title;
  static const TextStyle titleLarge;
  static const TextStyle titleSoft;
  static const TextStyle heading;
  static const TextStyle bodyLarge;
  static const TextStyle body;
  static const TextStyle bodyDense;
  static const TextStyle small;
  static const TextStyle smallStrong;
  static const TextStyle caption;
  static const TextStyle captionTight;
  static const TextStyle micro;
  static const TextStyle overline;

  // Copies at weight 400, 500 and 700; nothing else changes.
  static TextStyle atRegular(const TextStyle& style) { return style.withWeight(400); }
  static TextStyle atMedium(const TextStyle& style) { return style.withWeight(500); }
  static TextStyle atStrong(const TextStyle& style) { return style.withWeight(700); }

  // Every slot in `color` (the theme passes ink).
  static TextTheme textTheme(QRgb color);
};

}  // namespace ravok::design
