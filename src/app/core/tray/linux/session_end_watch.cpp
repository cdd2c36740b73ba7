/*
 * Watches two sources for the end of the session. Qt's signals drive `ending_`, which makes
 * repeated save requests report once until the app becomes active again. SIGTERM travels from the
 * handler through a pipe to a socket notifier, and so reaches the event loop as an ordinary Qt
 * signal.
 */
#include "core/tray/linux/session_end_watch.h"

#include <fcntl.h>
#include <unistd.h>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <atomic>

namespace ravok::tray {
namespace {

std::atomic<int> terminateWriteEnd{-1};

// Runs in signal context, where only async-signal-safe calls such as write() are allowed.
void onSigterm(int) {
  const int fd = terminateWriteEnd.load();
  if (fd < 0) return;
  const char byte = 1;
  // A full pipe already holds an unread request; nothing is lost by dropping this one.
  [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
}

}  // namespace

SessionEndWatch::SessionEndWatch(QGuiApplication& application, QObject* parent) : QObject(parent) {
  connect(&application, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { saveRequested(); });
  connect(&application, &QGuiApplication::applicationStateChanged, this, &SessionEndWatch::onApplicationState);

  // O_NONBLOCK keeps the handler from hanging on a full pipe and lets the read loop in
  // `onTerminate` stop at an empty one.
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &SessionEndWatch::onTerminate);
  // Stored before the handler is installed, so the first SIGTERM already finds a descriptor.
  terminateWriteEnd.store(pipe_[1]);
  struct sigaction action {};
  action.sa_handler = onSigterm;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  installed_ = ::sigaction(SIGTERM, &action, &previous_) == 0;
}

SessionEndWatch::~SessionEndWatch() {
  // The handler goes first and the pipe last, since a descriptor number can be reused once closed.
  if (installed_) ::sigaction(SIGTERM, &previous_, nullptr);
  terminateWriteEnd.store(-1);
  notifier_.reset();
  for (int fd : pipe_) {
    if (fd >= 0) ::close(fd);
  }
}

void SessionEndWatch::saveRequested() {
  if (ending_) return;
  ending_ = true;
  emit sessionEnding();
}

void SessionEndWatch::onApplicationState(Qt::ApplicationState state) {
  if (!ending_ || state != Qt::ApplicationActive) return;
  ending_ = false;
  emit sessionContinues();
}

void SessionEndWatch::onTerminate() {
  char bytes[64];
  bool any = false;
  while (::read(pipe_[0], bytes, sizeof bytes) > 0) any = true;
  // Several bytes read together still give one signal.
  if (any) emit sessionEnds();
}

}  // namespace ravok::tray
