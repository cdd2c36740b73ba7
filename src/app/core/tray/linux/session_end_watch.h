#pragma once
// The end of the desktop session, as the tray's host end reports it to the app: the session
// manager's request to save (XSMP, Qt's commitDataRequest) means the session is ending; the user
// coming back to the app afterwards means it goes on (Qt does not report a cancelled logout);
// SIGTERM, which the session's service manager sends every process at logout, means it ends now.
//
// Main thread only. One watch at a time owns SIGTERM: it installs its handler when made and puts the
// previous one back when destroyed. The handler only writes a byte to a pipe that the main thread
// reads, so the app's own quit runs on its event loop.

#include <signal.h>
#include <QObject>
#include <memory>

class QGuiApplication;
class QSocketNotifier;

namespace ravok::tray {

class SessionEndWatch final : public QObject {
  Q_OBJECT
 public:
  explicit SessionEndWatch(QGuiApplication& application, QObject* parent = nullptr);
  ~SessionEndWatch() override;

  bool ending() const { return ending_; }

  // The session manager asked the app to save its data (the session is about to end).
  void saveRequested();

 signals:
  void sessionEnding();
  void sessionContinues();
  void sessionEnds();

 private:
  void onApplicationState(Qt::ApplicationState state);
  void onTerminate();

  bool ending_ = false;
  int pipe_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction previous_ {};
  bool installed_ = false;
};

}  // namespace ravok::tray
