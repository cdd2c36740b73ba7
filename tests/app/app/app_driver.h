#pragma once
// What the tests that run two real apps share: `Driver`, one app in this process over the data
// folder the environment names, driven through its window (controls found by objectName), with
// reads of its store; `PeerChannel`, the other app's side of the one-line commands on its standard
// input and the answers ("peer: ok <command> [value]", "peer: fail <command>") on its output; and
// `PeerProcess`, the test's side, which starts that program again in peer mode.
//
// Main thread.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTest>
#include <cstdio>
#include <functional>
#include <utility>

#include "app/desktop_app.h"
#include "core/storage/app_database.h"
#include "features/auth/bloc/auth_bloc.h"
#include "shared/design/widgets/toast_queue.h"
#include "support/hang_report.h"
#include "support/task_helpers.h"
#include "support/text_faces.h"
#include "window_test_helpers.h"

namespace ravok::app::test {

using ravok::test::waitUntil;

QQuickItem* findPrefixed(QQuickItem* item, const QString& prefix) {
  if (!item) return nullptr;
  if (item->objectName().startsWith(prefix) && item->isVisible()) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = findPrefixed(child, prefix)) return found;
  return nullptr;
}
// One app in this process, over the data folder the environment names, driven through its window.
class Driver {
 public:
  // `exitProcess` stands for the end of the process at the quit's end (none: the event loop's).
  Driver(const QString& base, const QString& shotsPrefix, std::function<void(int)> exitProcess = {})
      : prefix_(shotsPrefix) {
    DesktopApp::Options options;
    options.setting.baseUrl = base;
    options.exitProcess = std::move(exitProcess);
    options.showFailure = [](const StartupFailed& failure) { ADD_FAILURE() << failure.what(); };
    app = std::make_unique<DesktopApp>(QStringList{}, std::move(options));
    int exitCode = -1;
    QObject::connect(app.get(), &DesktopApp::finished, [&exitCode](int code) { exitCode = code; });
    app->start();
    waitUntil([&] { return exitCode >= 0; }, 15000);
    ok = exitCode == 0 && app->window() && QTest::qWaitForWindowExposed(app->window());
  }

  QQuickItem* item(const QString& name) { return findItem(app->window()->contentItem(), name); }
  QQuickItem* await(const QString& name, int timeoutMs = 15000) {
    return test::awaitItem(app->window(), name, timeoutMs);
  }
  // The item keyed `name` once it stands where it shows: inside the window, at the same place
  // across two frames (or where it stands after `stillMs`, for one that keeps moving). A list
  // rebuilt on a change lays its new rows out at its next frame, and a click aimed at a row found
  // before that reaches whatever stands at the row's place then; a pane that slides in is made off
  // the window's edge and moves only from a later frame. Animations step by frames while frames
  // come as the machine can draw them, so a loaded machine's 180 ms slide takes seconds: `stillMs`
  // bounds what never stops, not the length of a motion.
  QQuickItem* awaitStill(const QString& name, int timeoutMs = 15000, int stillMs = 10000) {
    QQuickItem* found = await(name, timeoutMs);
    if (!found) return nullptr;
    QQuickWindow* window = app->window();
    // Counted through a context of this call's own: a frame's queued count that comes after the
    // call has returned goes with the context, never into a gone stack frame.
    int frames = 0;
    QObject counter;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &counter, [&frames] { ++frames; }, Qt::QueuedConnection);
    const auto placeOf = [](QQuickItem* i) {
      return shown(i) ? i->mapRectToScene(QRectF(0, 0, i->width(), i->height())) : QRectF();
    };
    QRectF seen;
    int framesAtSeen = 0;
    const bool still = waitUntil(
        [&] {
          found = item(name);
          const QRectF place = placeOf(found);
          // A pane made off the window's edge stands still there for its first frames.
          const bool inWindow = window->contentItem()->contains(place.center());
          if (place.isNull() || !inWindow || place != seen) {
            seen = place;
            framesAtSeen = frames;
            window->update();
            return false;
          }
          if (frames > framesAtSeen + 1) return true;
          // An idle window draws nothing of itself: each look asks for the next frame.
          window->update();
          return false;
        },
        stillMs);
    if (!still && shown(found))
      qWarning("driver: %s did not stand still in the window within %d ms; it is used where it stands",
               qPrintable(name), stillMs);
    return shown(found) ? found : nullptr;
  }
  bool click(const QString& name, int timeoutMs = 15000) { return clickItem(awaitStill(name, timeoutMs)); }
  bool clickItem(QQuickItem* target) {
    if (!target) return false;
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(app->window(), Qt::LeftButton, {}, centre.toPoint());
    QCoreApplication::processEvents();
    return true;
  }
  bool type(const QString& name, const QString& text) {
    if (!click(name)) return false;
    QTest::keyClick(app->window(), Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text) QTest::keyClick(app->window(), c.toLatin1());
    QCoreApplication::processEvents();
    return true;
  }
  bool onPage(const QString& location) {
    return waitUntil([&] { return shown(item(QStringLiteral("page:") + location)); }, 15000);
  }
  // `settleMs` lets the page's entrance finish first.
  void picture(const QString& name, int settleMs = 300) {
    for (const QString& fault : ravok::test::textsOutsideDesignFaces(app->window())) {
      ADD_FAILURE() << "text outside the design faces at " << name.toStdString() << ": " << fault.toStdString();
    }
    const QString folder = qEnvironmentVariable("RAVOK_VIEW_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    QTest::qWait(settleMs);
    app->window()->grabWindow().save(QDir(folder).filePath(QStringLiteral("e2e-%1-%2.png").arg(prefix_, name)));
  }
  // Wide (the workspace beside the list) or narrow (the chat alone).
  void width(int w) {
    app->window()->resize(w, 720);
    QTest::qWait(200);
  }
  // Signs up in the window; `code` gives the mailed code of the address.
  bool signUp(const QString& email, const QString& username, const QString& password,
              const std::function<QString(const QString&)>& code) {
    if (!onPage(QStringLiteral("/auth")) || !click(QStringLiteral("sign-in-create-account"))) return false;
    if (!onPage(QStringLiteral("/auth/register"))) return false;
    type(QStringLiteral("create-account-email"), email);
    type(QStringLiteral("create-account-username"), username);
    type(QStringLiteral("create-account-password"), password);
    if (!click(QStringLiteral("create-account-submit")) || !onPage(QStringLiteral("/auth/verify"))) return false;
    type(QStringLiteral("verify-code"), code(email));
    return onPage(QStringLiteral("/home"));
  }
  QString userId() {
    const auth::AuthState state = app->registry().ref<auth::AuthBloc>(QStringLiteral("AuthBloc")).state();
    const auto* in = std::get_if<auth::Authenticated>(&state);
    return in ? in->userId : QString();
  }
  // The chat on screen: opens the first conversation of the list when none shows.
  QObject* chat() {
    if (!shown(item(QStringLiteral("chat-view")))) {
      QQuickItem* row = nullptr;
      waitUntil(
          [&] { return (row = findPrefixed(app->window()->contentItem(), QStringLiteral("conversation-row-"))); });
      clickItem(row);
    }
    QQuickItem* view = await(QStringLiteral("chat-view"));
    return view ? view->property("viewModel").value<QObject*>() : nullptr;
  }
  bool say(const QString& text) {
    if (!chat() || !type(QStringLiteral("composer-field"), text)) return false;
    QTest::keyClick(app->window(), Qt::Key_Return);
    return true;
  }
  // Drops a file on the chat and sends it from the preview with Enter.
  bool drop(const QString& path) {
    QObject* model = chat();
    if (!model) return false;
    QMetaObject::invokeMethod(model, "dropUrls", Q_ARG(QList<QUrl>, QList<QUrl>{QUrl::fromLocalFile(path)}));
    if (!await(QStringLiteral("media-preview-dialog"))) return false;
    picture(QStringLiteral("preview-") + QFileInfo(path).fileName());
    QTest::keyClick(app->window(), Qt::Key_Return);
    return waitUntil([&] { return !shown(item(QStringLiteral("media-preview-dialog"))); });
  }
  // A server made from the rail's create dialog; its id once its tile shows, or empty with the step
  // that did not come in `stoppedAt`. Each step waits for what the app shows after it, so that a
  // slow machine only takes longer: the typed name in the field, then the dialog gone (or its
  // failure line), then the stored server and its tile.
  QString createServer(const QString& name, QString* stoppedAt = nullptr) {
    const auto stopped = [&](const QString& step) {
      if (stoppedAt) *stoppedAt = step;
      return QString();
    };
    // The join tile is clicked again once when its menu did not come: right after a dialog has
    // ended (a channel deleted), the first click on the rail can go unanswered, with no menu asked
    // for; why was not found (no route change closed one, and waiting for the popups to go did not
    // help).
    bool entry = false;
    for (int attempt = 0; attempt < 2 && !entry; ++attempt) {
      if (!click(QStringLiteral("rail-server-join"))) return stopped(QStringLiteral("menu"));
      entry = click(QStringLiteral("server-create"), 5000);
    }
    if (!entry) return stopped(QStringLiteral("menu entry"));
    if (!type(QStringLiteral("create-server-name"), name)) return stopped(QStringLiteral("field"));
    QQuickItem* field = item(QStringLiteral("create-server-name"));
    if (!waitUntil([&] { return field && field->property("text").toString() == name; })) {
      return stopped(QStringLiteral("typed:") + (field ? field->property("text").toString() : QString()));
    }
    QTest::keyClick(app->window(), Qt::Key_Return);
    QQuickItem* failure = nullptr;
    const bool closed = waitUntil(
        [&] {
          failure = item(QStringLiteral("create-server-failure"));
          return !shown(item(QStringLiteral("create-server-dialog"))) || shown(failure);
        },
        60000);
    if (shown(failure)) return stopped(QStringLiteral("failure:") + failure->property("text").toString());
    if (!closed) return stopped(QStringLiteral("dialog"));
    auto& database = app->registry().ref<storage::AppDatabase>(QStringLiteral("AppDatabase"));
    QString id;
    const bool listed = waitUntil(
        [&] {
          auto query = [name](storage::Connection& c) {
            return c.selectFirst(
                QStringLiteral("SELECT id FROM servers WHERE name = ?"),
                [](const storage::Row& r) { return r.value<QString>(0); }, name);
          };
          id = ravok::test::await(database.run(std::move(query))).value_or(QString());
          return !id.isEmpty() && shown(item(QStringLiteral("rail-server-") + id));
        },
        30000);
    return listed ? id : stopped(id.isEmpty() ? QStringLiteral("stored") : QStringLiteral("tile"));
  }
  // The rows of `table WHERE ...`.
  qint64 count(const QString& from) {
    auto& database = app->registry().ref<storage::AppDatabase>(QStringLiteral("AppDatabase"));
    auto query = [from](storage::Connection& c) {
      return c.selectFirst(QStringLiteral("SELECT COUNT(*) FROM %1").arg(from),
                           [](const storage::Row& r) { return r.value<qint64>(0); });
    };
    return ravok::test::await(database.run(std::move(query))).value_or(-1);
  }
  // The stored status of the newest message matching `where`; -1 without one.
  qint64 status(const QString& where) {
    auto& database = app->registry().ref<storage::AppDatabase>(QStringLiteral("AppDatabase"));
    auto query = [where](storage::Connection& c) {
      return c.selectFirst(QStringLiteral("SELECT status FROM messages WHERE %1 ORDER BY created_at DESC").arg(where),
                           [](const storage::Row& r) { return r.value<qint64>(0); });
    };
    return ravok::test::await(database.run(std::move(query))).value_or(-1);
  }

  std::unique_ptr<DesktopApp> app;
  bool ok = false;

 private:
  QString prefix_;
};

// Counts the toasts the window shows, by text, from the moment it is made.
class ToastCounter {
 public:
  explicit ToastCounter(Driver& d) {
    QQuickItem* host = hostIn(d.app->window()->contentItem());
    auto* queue = host ? qobject_cast<design::ToastQueue*>(host->property("toasts").value<QObject*>()) : nullptr;
    if (!queue) return;
    QObject::connect(queue, &design::ToastQueue::currentChanged, &context_, [this, queue] {
      if (queue->showing() && queue->serial() != lastSerial_) {
        lastSerial_ = queue->serial();
        seen << queue->message();
      }
    });
    lastSerial_ = queue->serial();
    found = true;
  }
  int count(const QString& text) const { return int(seen.count(text)); }
  bool found = false;
  QStringList seen;

 private:
  static QQuickItem* hostIn(QQuickItem* item) {
    if (!item) return nullptr;
    if (qobject_cast<design::ToastQueue*>(item->property("toasts").value<QObject*>())) return item;
    for (QQuickItem* child : item->childItems())
      if (QQuickItem* found = hostIn(child)) return found;
    return nullptr;
  }
  QObject context_;
  int lastSerial_ = -1;
};

// The peer's end of the commands: answers go out at once, lines come in as they are typed.
class PeerChannel {
 public:
  PeerChannel() { out_.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered); }
  void answer(const QString& line) { out_.write(("peer: " + line + "\n").toUtf8()); }
  // The next line; "quit" when the test closed its end.
  QString readLine() {
    while (!pending_.contains('\n')) {
      char chunk[512];
      QSocketNotifier readable(0, QSocketNotifier::Read);
      bool ready = false;
      QObject::connect(&readable, &QSocketNotifier::activated, [&ready] { ready = true; });
      waitUntil([&] { return ready; }, 600000);
      const ssize_t n = ::read(0, chunk, sizeof chunk);
      if (n <= 0) return QStringLiteral("quit");
      pending_.append(chunk, n);
    }
    const qsizetype end = pending_.indexOf('\n');
    const QString line = QString::fromUtf8(pending_.left(end));
    pending_.remove(0, end + 1);
    return line;
  }

 private:
  QFile out_;  // written at once, not held by stdio
  QByteArray pending_;
};

// One command of the test as the peer reads it; `value` goes back with the answer.
struct PeerCommand {
  QString line;
  QStringList words;
  QString name;  // the first word
  QString rest;  // everything after it
  QString value;
};

// The peer's loop: says "ready", then answers each command with "ok|fail <command> [value]" until
// "quit". Signing up (asking the test for the mailed code), pictures and widths are the same in every
// two-app test; `handle` does the rest and returns false for a command it does not know.
inline void servePeer(Driver& peer, const std::function<bool(PeerCommand&)>& handle) {
  PeerChannel channel;
  channel.answer(QStringLiteral("ready"));
  for (;;) {
    PeerCommand command;
    command.line = channel.readLine();
    command.words = command.line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    command.name = command.words.value(0);
    command.rest = command.line.section(QLatin1Char(' '), 1);
    if (command.name == QLatin1String("quit")) break;
    bool done = false;
    if (command.name == QLatin1String("signup")) {
      const QStringList& w = command.words;
      done = peer.signUp(w.value(1), w.value(2), w.value(3), [&](const QString& email) {
        channel.answer(QStringLiteral("code? ") + email);
        return channel.readLine().section(QLatin1Char(' '), 1);
      });
      command.value = peer.userId();
    } else if (command.name == QLatin1String("shot")) {
      peer.picture(command.words.value(1));
      done = true;
    } else if (command.name == QLatin1String("width")) {
      peer.width(command.words.value(1).toInt());
      done = true;
    } else {
      done = handle(command);
    }
    channel.answer(QStringLiteral("%1 %2 %3").arg(done ? "ok" : "fail", command.name, command.value));
  }
}

// The test's end: the peer is this program again, run with `--gtest_filter=<peerTest>`.
class PeerProcess {
 public:
  ~PeerProcess() { stop(); }
  // Starts it over its own data folder against `base`, with `extra` over this process's
  // environment; false when it did not say it was ready.
  bool start(const QString& peerTest, const QString& base, const QString& dataFolder,
             const QProcessEnvironment& extra = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      env.insert(QString::fromLatin1(name), QDir(dataFolder).filePath(QString::fromLatin1(name)));
    env.insert(QStringLiteral("RAVOK_PEER_BASE"), base);
    process.setProcessEnvironment(env);
    // Its log joins this one's, so that a failure shows what the other app saw.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    output_.clear();
    stopped_ = false;
    ravok::test::endWithTheTest(process);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + peerTest});
    return process.waitForStarted(5000) && await(QStringLiteral("ready"));
  }
  // A peer that failed (a QML warning among its failures) fails the test: its log is above.
  // One that ended by itself before (a crash, a sanitizer's abort) fails it too.
  void stop() {
    if (std::exchange(stopped_, true)) return;
    if (process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit &&
        process.exitCode() == 0) {
      return;
    }
    if (process.state() != QProcess::NotRunning) {
      process.write("quit\n");
      if (!process.waitForFinished(5000)) {
        process.kill();
        return;
      }
    }
    if (process.exitStatus() == QProcess::CrashExit)
      ADD_FAILURE() << "the other app crashed: see its log";
    else if (process.exitCode() != 0)
      ADD_FAILURE() << "the other app's test failed (exit code " << process.exitCode() << "): see its log";
  }
  // Waits for the answer line starting with `line`; its rest goes to `value`.
  bool await(const QString& line, int timeoutMs = 30000, QString* value = nullptr) {
    return awaitOneOf({line}, timeoutMs, value) == 0;
  }
  void write(const QString& line) { process.write((line + QLatin1Char('\n')).toUtf8()); }
  // Sends a command and waits for its answer: true for "ok". A "fail" ends the wait at once, and
  // its value (what the peer saw) goes to `value` as an "ok"'s does.
  bool tell(const QString& command, QString* value = nullptr, int timeoutMs = 30000) {
    write(command);
    const QString name = command.section(QLatin1Char(' '), 0, 0);
    QString answered;
    const int which = awaitOneOf({QStringLiteral("ok ") + name, QStringLiteral("fail ") + name}, timeoutMs, &answered);
    if (value) *value = which == 1 ? QStringLiteral("failed: ") + answered : answered;
    if (which != 0) {
      std::fprintf(stderr, "peer: %s %s\n", which == 1 ? "failed" : "did not answer", qPrintable(command));
      std::fprintf(stderr, "peer: said meanwhile: %s\n", qPrintable(unread()));
      if (which < 0 && process.state() != QProcess::Running) {
        std::fprintf(stderr, "peer: it is gone (%s, exit code %d)\n",
                     process.exitStatus() == QProcess::CrashExit ? "crashed" : "ended", process.exitCode());
      } else if (which < 0) {
        showPeerThreads();
      }
    }
    return which == 0;
  }
  // A peer that does not answer in time is stuck somewhere: where each of its threads stands.
  void showPeerThreads() {
    if (process.state() != QProcess::Running) return;
    std::fprintf(stderr, "peer: its threads:\n");
    std::fflush(stderr);
    writeThreadStacks(long(process.processId()), STDERR_FILENO);
  }
  // Signs the peer up; the code comes from the service's mail log.
  bool signUp(DevServiceProcess& service, const QString& email, const QString& username, const QString& password,
              QString* userId = nullptr) {
    write(QStringLiteral("signup %1 %2 %3").arg(email, username, password));
    QString asked;
    if (!await(QStringLiteral("code? "), 30000, &asked)) return false;
    write(QStringLiteral("code ") + service.mailedCode(asked));
    return await(QStringLiteral("ok signup"), 30000, userId);
  }

  // Waits for the first answer line that starts with one of `lines`; its index (-1 when none came
  // in time), and its rest to `value`.
  int awaitOneOf(const QStringList& lines, int timeoutMs, QString* value) {
    int which = -1;  // the predicate is asked once more after it answered
    waitUntil(
        [&] {
          if (which >= 0) return true;
          output_ += QString::fromUtf8(process.readAllStandardOutput());
          qsizetype at = -1;
          qsizetype length = 0;
          for (int i = 0; i < lines.size(); ++i) {
            const QString wanted = QStringLiteral("peer: ") + lines.at(i);
            const qsizetype found = output_.indexOf(wanted);
            if (found >= 0 && (at < 0 || found < at)) {
              at = found;
              length = wanted.size();
              which = i;
            }
          }
          const qsizetype end = at < 0 ? -1 : output_.indexOf(QLatin1Char('\n'), at);
          if (end < 0) {
            which = -1;
            return false;
          }
          if (value) *value = output_.mid(at + length, end - at - length).trimmed();
          output_.remove(0, end + 1);
          return true;
        },
        timeoutMs);
    return which;
  }

  // What it answered that no wait has taken yet.
  QString unread() {
    output_ += QString::fromUtf8(process.readAllStandardOutput());
    return output_;
  }

  QProcess process;

 private:
  QString output_;
  bool stopped_ = false;
};

}  // namespace ravok::app::test
