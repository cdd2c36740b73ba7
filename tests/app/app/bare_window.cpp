// The start-up benchmark's anchor (scripts/startup-benchmark; not a test): a minimal Qt Quick
// window, one line of text in a window of the app's size, that writes "first frame" to its log when
// its first frame has been drawn, as the app writes the shell's. Runs until it is ended.

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <atomic>

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  QQmlApplicationEngine engine;
  engine.loadData(
      "import QtQuick\n"
      "Window { width: 1100; height: 720; visible: true; color: \"white\"\n"
      "  Text { anchors.centerIn: parent; text: \"Ravok\"; font.pixelSize: 24 } }\n");
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
  if (!window) return 1;
  std::atomic<bool> seen = false;
  QObject::connect(
      window, &QQuickWindow::frameSwapped, &application,
      [&seen, &application] {
        // On the render thread, as the app's: the line is written on the main thread.
        if (seen.exchange(true)) return;
        QMetaObject::invokeMethod(
            &application, [] { qInfo("first frame"); }, Qt::QueuedConnection);
      },
      Qt::DirectConnection);
  return QGuiApplication::exec();
}
