#pragma once
// The design system's pure label functions for QML (`DesignLabels.initialsOf(name, Qt.uiLanguage)`),
// and the enumerations that its views take. Stateless.
//
// Main thread (QML).

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>

#include "shared/design/faces/initials.h"
#include "shared/design/widgets/count_labels.h"
#include "shared/text/text_helpers.h"

namespace ravok::design {

class DesignLabels : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  Q_INVOKABLE QString initialsOf(const QString& name, const QString& locale) const {
    return design::initialsOf(name, locale);
  }
  Q_INVOKABLE int groundIndexOf(const QString& name) const { return design::groundIndexOf(name); }
  Q_INVOKABLE QString countText(int count) const { return countBadgeText(count); }
  // A section label's shown text: upper-cased by the rules of the language (a Turkish "i" becomes
  // a dotted capital).
  Q_INVOKABLE QString sectionText(const QString& text, const QString& locale) const {
    return text::upperFor(text, locale);
  }
  Q_INVOKABLE QString destinationLabel(const QString& label, int count) const {
    return destinationSpokenLabel(label, count);
  }
};

// Presence dot of a person's face.
namespace presence_values {
Q_NAMESPACE
QML_NAMED_ELEMENT(Presence)
enum Value { None, Online, Away, Offline };
Q_ENUM_NS(Value)
}  // namespace presence_values

// A shell destination as a rail button or a bottom tab.
namespace nav_variant_values {
Q_NAMESPACE
QML_NAMED_ELEMENT(NavVariant)
enum Value { Rail, Tab };
Q_ENUM_NS(Value)
}  // namespace nav_variant_values

// Colour tone of a count badge: the first member draws in `badge`, every later one in `tagSoft`.
namespace badge_tone_values {
Q_NAMESPACE
QML_NAMED_ELEMENT(BadgeTone)
enum Value { Personal, Muted };
Q_ENUM_NS(Value)
}  // namespace badge_tone_values

}  // namespace ravok::design
