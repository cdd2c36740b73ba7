/*
 * Exposes the DesignText constants to QML as read-only properties, plus invokable functions that
 * derive a changed copy of a style. The getters hand out a TextStyle by value, so what QML does
 * with its copy leaves the shared constants alone. The class adds no state of its own: a result
 * depends on the constants and the arguments. A derived style can be passed back in, so a weight
 * and a size can be combined in one binding.
 */
#pragma once
// The type scale as QML reads it: `AppTheme.text.body.font`, `AppTheme.text.body.lineHeight`, and
// the weight variants `AppTheme.text.atMedium(AppTheme.text.small)`.
//
// Main thread; the styles never change.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>

#include "shared/design/tokens/design_text.h"

namespace ravok::design {

// QML cannot construct this type; the string in QML_UNCREATABLE is the message it gets when it
// tries. The properties are CONSTANT, so the engine tracks no changes for them and a binding is
// not run again on their account. A getter that began to vary would need a NOTIFY signal instead,
// or bindings would keep the old style.
class ThemeText : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("AppTheme.text")
  Q_PROPERTY(ravok::design::TextStyle hero READ hero CONSTANT FINAL)
  Q_PROPERTY(ravok::design::TextStyle display READ display CONSTANT FINAL)
  Q_PROPERTY(ravok::design::TextStyle headline READ headline CONSTANT FINAL)
  Q_PROPERTY(ravok::design::TextStyle headlineSoft READ headlineSoft CONSTANT FINAL)
  Q_PROPERTY(ravok::design::TextStyle title READ title CONSTANT FINAL)
  Q_PROPERTY(ravok::design::TextStyle titleLarge READ titleLarge CONSTANT FINAL)
  Q_PROPERTY(ravok::design::TextStyle titleSoft READ titleSoft CONSTANT FINAL)
  Q_PROPERTY(ravok::design::TextStyle heading READ heading CONSTANT FINAL)
  Q_PROPERTY(ravok::design::TextStyle bodyLarge READ bodyLarge CONSTANT FINAL)
  Q_PROPERTY(ravok::design::TextStyle body READ body CONSTANT FINAL)
  Q_PROPERTY(ravok::design::TextStyle bodyDense READ bodyDense CONSTANT FINAL)
  Q_PROPERTY(ravok::design::TextStyle small READ small CONSTANT FINAL)
  Q_PROPERTY(ravok::design::TextStyle smallStrong READ smallStrong CONSTANT FINAL)
  Q_PROPERTY(ravok::design::TextStyle caption READ caption CONSTANT FINAL)
  Q_PROPERTY(ravok::design::TextStyle captionTight READ captionTight CONSTANT FINAL)
  Q_PROPERTY(ravok::design::TextStyle micro READ micro CONSTANT FINAL)
  Q_PROPERTY(ravok::design::TextStyle overline READ overline CONSTANT FINAL)
  // The colour emoji face, which a text holding only emoji draws in (`EmojiText`).
  Q_PROPERTY(QString emojiFamily READ emojiFamily CONSTANT FINAL)

 public:
  using QObject::QObject;

  TextStyle hero() const { return DesignText::hero; }
  TextStyle display() const { return DesignText::display; }
  TextStyle headline() const { return DesignText::headline; }
  TextStyle headlineSoft() const { return DesignText::headlineSoft; }
  TextStyle title() const { return DesignText::title; }
  TextStyle titleLarge() const { return DesignText::titleLarge; }
  TextStyle titleSoft() const { return DesignText::titleSoft; }
  TextStyle heading() const { return DesignText::heading; }
  TextStyle bodyLarge() const { return DesignText::bodyLarge; }
  TextStyle body() const { return DesignText::body; }
  TextStyle bodyDense() const { return DesignText::bodyDense; }
  TextStyle small() const { return DesignText::small; }
  TextStyle smallStrong() const { return DesignText::smallStrong; }
  TextStyle caption() const { return DesignText::caption; }
  TextStyle captionTight() const { return DesignText::captionTight; }
  TextStyle micro() const { return DesignText::micro; }
  TextStyle overline() const { return DesignText::overline; }
  // A bare family name rather than a TextStyle: it carries no size or line height.
  QString emojiFamily() const { return kEmojiFamily; }

  // The weight variants leave `style` untouched and return a new value. DesignText decides the
  // weight, so C++ and QML callers get the same result.
  Q_INVOKABLE ravok::design::TextStyle atRegular(const ravok::design::TextStyle& style) const {
    return DesignText::atRegular(style);
  }
  Q_INVOKABLE ravok::design::TextStyle atMedium(const ravok::design::TextStyle& style) const {
    return DesignText::atMedium(style);
  }
  Q_INVOKABLE ravok::design::TextStyle atStrong(const ravok::design::TextStyle& style) const {
    return DesignText::atStrong(style);
  }
  // A copy at another size whose line height is `height` times that size.
  Q_INVOKABLE ravok::design::TextStyle sized(const ravok::design::TextStyle& style, qreal size, qreal height) const {
    // The size goes in first, then the height factor: size 20 with height 1.5 gives a line height
    // of 30.
    return style.withSize(size).withHeight(height);
  }
};

}  // namespace ravok::design
