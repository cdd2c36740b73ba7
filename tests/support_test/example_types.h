#pragma once
// QML types of the support tests' own module (Ravok.SupportTest), made the way the app's are: a
// singleton that C++ owns and a view model handed over as a required property.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "core/base/qml_singleton.h"

namespace ravok::test {

class ExampleTokens : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString accent READ accent CONSTANT)

 public:
  static ExampleTokens* create(QQmlEngine*, QJSEngine*) { return QmlSingleton<ExampleTokens>::create(); }
  QString accent() const { return QStringLiteral("#ff5a1f"); }
};

class ExampleViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the test")
  Q_PROPERTY(QString label READ label CONSTANT)

 public:
  QString label() const { return QStringLiteral("hello"); }
};

}  // namespace ravok::test
