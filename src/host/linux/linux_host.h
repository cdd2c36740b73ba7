#pragma once
// The Linux host: the same start roads and exit codes as on Windows, over a lock file and a local
// socket (instance_link.h). The first instance writes the desktop entry that makes it the handler of
// "ravok:" links, creates the application with the program's arguments, registers the
// noise-suppression plug-in, starts listening for later starts, starts the app (whose start-up runs
// on in the loop and never shows the window for a hidden start) and runs the event loop; a failed
// start-up ends the process with the app's exit code. A handed-over link reaches the link stream; a
// raise brings the window forward; a quit request becomes "quitPressed" on "ravok/tray", and while
// the app has no tray handler to carry it out the host quits the loop itself. The tray's end of
// "ravok/tray" is the desktop's tray icon, autostart entry and session end (linux_tray.h); the
// screen-share border and push-to-talk channels answer as Linux allows (host_channels.h). Linux has
// no caption colours, no self-update channel and no ducking opt-out. Main thread only.

#include <QString>
#include <functional>

#include "core/start_roads.h"
#include "linux/link_inbox.h"

class QQmlApplicationEngine;

namespace ravok::host {

// What the host needs of the app.
class AppPort {
 public:
  virtual ~AppPort() = default;
  // Called once the application exists and before the root view: the links and the tray's quit
  // come through `links` and the "ravok/tray" channel of the app's bus.
  virtual void Prepare(LinkInbox& links) = 0;
  // Loads the root view; false when it failed (the start ends with 1).
  virtual bool LoadRootView(bool hidden) = 0;
  // Restores, shows and activates the root window.
  virtual void RaiseWindow() = 0;
  virtual void Unload() = 0;
  // The app's own exit code once the loop has ended (1 when its start-up failed), else 0.
  virtual int ExitCode() const { return 0; }
};

// The app's own port: the QML root view of ravok_app.
std::unique_ptr<AppPort> MakeQmlAppPort();

// Writes (or rewrites) the "ravok:" handler entry for `programPath` under the user's data folder.
bool WriteDesktopEntry(const QString& programPath);

int RunLinuxHost(int argc, char** argv, AppPort& app, const RoadTimings& timings = {});

}  // namespace ravok::host
