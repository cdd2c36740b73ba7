#pragma once
// What the tests that drive the app's real window share: finding a control by objectName (one on
// screen first: rows of a list share names, and a list keeps rows it may reuse hidden), whether an
// item shows, and the loopback service in a process of its own with the codes it mailed.
//
// Main thread.

#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include "core/storage/secure_store.h"
#include "qml_warnings_fail.h"
#include "support/child_process.h"
#include "support/task_helpers.h"

namespace ravok::app::test {

// Answers the open file chooser with `path`, as a user types it into the file name field and
// opens it; false when none opened.
inline bool answerFileChooser(const QString& path) {
  QFileDialog* chooser = nullptr;
  ravok::test::waitUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) chooser = dialog;
    }
    return chooser != nullptr;
  });
  auto* name = chooser ? chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
  if (!name) return false;
  name->setText(path);
  // As the user's "Open": the dialog's own accept, reached through its dialog type.
  static_cast<QDialog*>(chooser)->accept();
  return true;
}

// The process opens its secure store once, in the data folder of its first test. A test that gives
// its app a fresh data folder calls this after setting it, so that its app opens a store there and
// meets nothing that an earlier test left (a held link, a session). Not while an app runs.
inline void openFreshSecureStore() { storage::SecureStorePlatform::setInstance(nullptr); }

// Whether the item and every item it sits in are visible.
inline bool shown(QQuickItem* item) { return item && item->isVisible() && item->opacity() > 0; }

inline QQuickItem* findItem(QQuickItem* item, const QString& name, bool onScreen) {
  if (!item || (onScreen && !shown(item))) return nullptr;
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = findItem(child, name, onScreen)) return found;
  return nullptr;
}

inline QQuickItem* findItem(QQuickItem* item, const QString& name) {
  QQuickItem* found = findItem(item, name, true);
  return found ? found : findItem(item, name, false);
}

// Waits until the control named `name` in `window` shows and takes input, and the window has drawn
// a frame since: a control that has just become visible keeps its old place until the rows and
// layouts around it are placed for the next frame, and a click at that place reaches whatever the
// user sees there (a pane's add button, shown beside the close button, sat on the close button).
// A control that went or hid meanwhile (a list drawn anew) is looked for again. Null when none
// showed in time.
inline QQuickItem* awaitItem(QQuickWindow* window, const QString& name, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  QPointer<QQuickItem> found;
  const auto ready = [&] { return shown(found) && found->isEnabled(); };
  while (true) {
    const int left = std::max(0, timeoutMs - int(clock.elapsed()));
    ravok::test::waitUntil(
        [&] {
          found = findItem(window->contentItem(), name);
          return ready();
        },
        left);
    if (!ready() || !window->isExposed()) return shown(found) ? found.data() : nullptr;
    // Told on this thread: a threaded render loop swaps on its own.
    QObject here;
    bool drawn = false;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &here, [&drawn] { drawn = true; }, Qt::QueuedConnection);
    window->update();
    ravok::test::waitUntil([&] { return drawn; }, std::min(std::max(0, timeoutMs - int(clock.elapsed())), 2000));
    if (ready() || clock.elapsed() >= timeoutMs) return shown(found) ? found.data() : nullptr;
  }
}

inline int freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// The last six-digit code in the service's log for `email`; empty when none was mailed yet.
inline QString mailedCodeIn(const QString& log, const QString& email) {
  const QRegularExpression line(
      QStringLiteral("mail to %1: your Ravok code is (\\d{6})").arg(QRegularExpression::escape(email)));
  QString code;
  QRegularExpressionMatchIterator it = line.globalMatch(log);
  while (it.hasNext()) code = it.next().captured(1);
  return code;
}

// ravok-devservice (the program the test names in RAVOK_DEVSERVICE) on a free port; ended when it goes.
class DevServiceProcess {
 public:
  DevServiceProcess() = default;
  DevServiceProcess(const DevServiceProcess&) = delete;
  DevServiceProcess& operator=(const DevServiceProcess&) = delete;
  ~DevServiceProcess() { stop(); }

  // Starts it with `arguments` besides its port; false when it did not come up listening.
  bool start(const QStringList& arguments = {}) {
    const int port = freePort();
    process_.setProcessChannelMode(QProcess::MergedChannels);
    ravok::test::endWithTheTest(process_);
    process_.start(QStringLiteral(RAVOK_DEVSERVICE),
                   QStringList{QStringLiteral("-p"), QString::number(port)} + arguments);
    if (!process_.waitForStarted(5000)) return false;
    if (!ravok::test::waitUntil([&] { return printed().contains(QStringLiteral("listening on")); }, 30000))
      return false;
    base_ = QStringLiteral("http://127.0.0.1:%1").arg(port);
    return true;
  }
  void stop() {
    if (process_.state() == QProcess::NotRunning) {
      // It ended on its own: its last words say why ("ICE left loopback: ...").
      if (process_.exitStatus() == QProcess::CrashExit)
        std::fprintf(stderr, "the service crashed; it said:\n%s\n", qPrintable(printed().right(8000)));
      return;
    }
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
  }
  // Its address, once started.
  const QString& base() const { return base_; }
  // What it has printed so far.
  QString printed() {
    output_ += QString::fromUtf8(process_.readAll());
    return output_;
  }
  // The code mailed to `email`, waited for up to 10 s; empty when none came.
  QString mailedCode(const QString& email) {
    QString code;
    ravok::test::waitUntil([&] { return !(code = mailedCodeIn(printed(), email)).isEmpty(); }, 10000);
    return code;
  }
  // Writes a line to its standard input (its test controls).
  void write(const QString& line) { process_.write((line + QLatin1Char('\n')).toUtf8()); }
  // A test control (started with "--control"), answered within 15 s: its value (after " = "), "-"
  // when it made nothing, empty when refused or unanswered.
  QString control(const QString& line) {
    const QRegularExpression done(
        QStringLiteral("control: done %1( = (\\S+))?\n").arg(QRegularExpression::escape(line)));
    const qsizetype from = printed().size();
    write(line);
    QString value;
    ravok::test::waitUntil([&] {
      const QRegularExpressionMatch m = done.match(printed(), from);
      if (m.hasMatch()) value = m.captured(2).isEmpty() ? QStringLiteral("-") : m.captured(2);
      return m.hasMatch();
    });
    return value;
  }

 private:
  QProcess process_;
  QString output_;
  QString base_;
};

}  // namespace ravok::app::test
