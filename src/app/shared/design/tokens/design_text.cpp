/*
 * Defines the named text styles as constants and derives everything else by copying them. Each
 * with... method returns a changed copy, so the shared constants stay as they are. textTheme
 * arranges copies into the fifteen slots and then colours them all. The constants are filled
 * during static initialisation, so a static initialiser in another source file must not count on
 * them.
 */
#include "shared/design/tokens/design_text.h"

namespace ravok::design {

// Line height and colour have no place in a QFont, so a view has to apply those two itself. The
// size is rounded to whole pixels and must be above zero for Qt to accept it.
QFont TextStyle::font() const {
  QFont f(family);
  f.setPixelSize(pixelSize());
  f.setWeight(static_cast<QFont::Weight>(weight));
  f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return f;
}

TextStyle TextStyle::withColor(QRgb c) const {
  TextStyle s = *this;
  s.color = c;
  return s;
}

// The line height follows, being a multiple: body at size 30 gets 44 pixels instead of 22. Letter
// spacing is in pixels and does not scale along.
TextStyle TextStyle::withSize(qreal sz) const {
  TextStyle s = *this;
  s.size = sz;
  return s;
}

TextStyle TextStyle::withWeight(int w) const {
  TextStyle s = *this;
  s.weight = w;
  return s;
}

TextStyle TextStyle::withHeight(qreal h) const {
  TextStyle s = *this;
  s.height = h;
  return s;
}

namespace {
TextStyle style(const QString& family, qreal size, int weight, qreal spacing, qreal height) {
  TextStyle s;
  s.family = family;
  s.size = size;
  s.weight = weight;
  s.letterSpacing = spacing;
  s.height = height;
  return s;
}
}  // namespace

const TextStyle DesignText::hero = style(kTitleFamily, 40, 600, -0.8, 1.1);
const TextStyle DesignText::display = style(kTitleFamily, 30, 600, -0.3, 1.2);
const TextStyle DesignText::headline = style(kTitleFamily, 24, 600, -0.24, 1.25);
const TextStyle DesignText::headlineSoft = style(kTitleFamily, 20, 500, -0.3, 1.2);
const TextStyle DesignText::title = style(kTitleFamily, 19, 600, -0.19, 25.0 / 19);
const TextStyle DesignText::titleLarge = style(kTitleFamily, 17, 600, -0.17, 26.0 / 17);
const TextStyle DesignText::titleSoft = style(kTitleFamily, 17, 500, -0.17, 1.3);
const TextStyle DesignText::heading = style(kTitleFamily, 13, 600, -0.13, 19.0 / 13);
const TextStyle DesignText::bodyLarge = style(kBodyFamily, 17, 400, 0, 26.0 / 17);
const TextStyle DesignText::body = style(kBodyFamily, 15, 400, 0, 22.0 / 15);
const TextStyle DesignText::bodyDense = style(kBodyFamily, 14, 400, 0, 1.5);
const TextStyle DesignText::small = style(kBodyFamily, 13, 400, 0, 19.0 / 13);
const TextStyle DesignText::smallStrong = style(kBodyFamily, 13, 500, 0, 1.35);
const TextStyle DesignText::caption = style(kBodyFamily, 12, 400, 0, 1.4);
const TextStyle DesignText::captionTight = style(kBodyFamily, 12, 400, 0, 16.0 / 12);
const TextStyle DesignText::micro = style(kBodyFamily, 11, 400, 0, 14.0 / 11);
const TextStyle DesignText::overline = style(kBodyFamily, 11, 500, 1.1, 1.3);

TextTheme DesignText::textTheme(QRgb color) {
  // Filled by position, so the order must match the members of TextTheme. display and headline
  // each serve two slots.
  TextTheme t{
      hero,
      display,
      headline,
      display,
      headline,
      title,
      titleLarge,
      heading.withSize(15).withHeight(22.0 / 15),
      heading,
      bodyLarge,
      body,
      small,
      atMedium(body),
      atMedium(small),
      atMedium(micro),
  };
  // A slot missing from this list would keep an empty colour.
  for (TextStyle* slot : {&t.displayLarge, &t.displayMedium, &t.displaySmall, &t.headlineLarge, &t.headlineMedium,
                          &t.headlineSmall, &t.titleLarge, &t.titleMedium, &t.titleSmall, &t.bodyLarge, &t.bodyMedium,
                          &t.bodySmall, &t.labelLarge, &t.labelMedium, &t.labelSmall}) {
    *slot = slot->withColor(color);
  }
  return t;
}

}  // namespace ravok::design
