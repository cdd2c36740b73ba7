#pragma once
// The view tests' rule in the real window: a QML warning fails the test that is running. Every
// real-window test includes this (through window_test_helpers.h), and the process's message handler
// is installed once, before the first test; what it does not take goes to the handler before it.
//
// Any thread.

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QString>
#include <QtGlobal>

namespace ravok::app::test {

// A warning of the QML engine, its scripts or a QML file: binding and type errors carry the file
// ("qrc:/…/X.qml:42: TypeError: …"), the engine's own lines begin with its class ("QQmlComponent:
// Component is not ready").
inline bool isQmlWarning(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtWarningMsg && type != QtCriticalMsg) return false;
  const QLatin1String category(context.category ? context.category : "");
  if (category == QLatin1String("qml") || category == QLatin1String("js") ||
      category.startsWith(QLatin1String("qt.qml")))
    return true;
  static const QRegularExpression qml(QStringLiteral(R"(\.qml\b|^QQml|^<Unknown File>)"));
  return qml.match(text).hasMatch();
}

inline QtMessageHandler& handlerBeforeQmlGuard() {
  static QtMessageHandler previous = nullptr;
  return previous;
}

inline void failOnQmlWarning(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (isQmlWarning(type, context, text)) ADD_FAILURE() << "QML warning: " << text.toStdString();
  if (QtMessageHandler previous = handlerBeforeQmlGuard()) {
    previous(type, context, text);
  }
}

inline bool installQmlWarningGuard() {
  handlerBeforeQmlGuard() = qInstallMessageHandler(failOnQmlWarning);
  return true;
}

inline const bool kQmlWarningsFail = installQmlWarningGuard();

}  // namespace ravok::app::test
