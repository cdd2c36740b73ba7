#pragma once
// The Linux end of "ravok/tray": the core's tray rules (TrayChannel) over the desktop's tray icon
// (QSystemTrayIcon with the open and quit entries), the XDG autostart entry in place of the Run
// value, and the end of the desktop session (the session manager's save request, the user's return,
// SIGTERM) in place of Windows' end-of-session messages. Choosing open, or clicking the icon, raises
// the window; choosing quit sends "quitPressed".
//
// An icon the desktop cannot show (no tray) is retried by the core's rules. SIGTERM sends
// "sessionEnds"; when the app has no tray handler to quit with, the loop is ended here so that the
// process still ends with the session. Main thread only; needs the QApplication.

#include <QString>
#include <functional>
#include <memory>

#include "core/method_channel.h"

class QGuiApplication;

namespace ravok::tray {
class SessionEndWatch;
class SystemTrayIcon;
}  // namespace ravok::tray

namespace ravok::host {

class LinuxTray {
 public:
  struct Parts {
    BinaryMessenger* messenger = nullptr;
    QGuiApplication* application = nullptr;
    // Restores, shows and activates the main window.
    std::function<void()> raise = nullptr;
    // Whether the app listens on "ravok/tray" now.
    std::function<bool()> appHasTray = nullptr;
    // Whether the desktop shows tray icons now (none: SystemTrayIcon::available).
    std::function<bool()> trayAvailable = nullptr;
    QString programPath = QString();
  };

  explicit LinuxTray(Parts parts);
  ~LinuxTray();

  // The desktop's side, for tests.
  tray::SystemTrayIcon& icon();
  tray::SessionEndWatch& session();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace ravok::host
