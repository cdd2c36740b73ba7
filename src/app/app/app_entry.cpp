#include "app/app_entry.h"

#include <QQmlApplicationEngine>

namespace ravok::app {

QUrl rootViewUrl() { return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/App/Main.qml")); }

bool loadApp(QQmlApplicationEngine& engine) {
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  engine.load(rootViewUrl());
  return !engine.rootObjects().isEmpty();
}

}  // namespace ravok::app
