// The host program: creates the application object, loads the app and shows its root view.

#include <QApplication>
#include <QQmlApplicationEngine>

#include "app/app_entry.h"

int main(int argc, char* argv[]) {
  QApplication::setApplicationName(QStringLiteral("Ravok"));
  QApplication::setOrganizationName(QStringLiteral("Ravok"));
  QApplication::setDesktopFileName(QStringLiteral("com.ravok.chatapp"));
  QApplication app(argc, argv);

  QQmlApplicationEngine engine;
  if (!ravok::app::loadApp(engine)) return 1;
  return app.exec();
}
