#pragma once
// The desktop tray as start-up builds it: the app's end of "ravok/tray", the tray window over the
// window manager, the quit with its five steps ("hide the window", "leave the voice room", "hang up",
// "close the socket", "close the database") and the end of the process, and the controller.
//
// Ending the process: ask the host to remove the icon, wait for the secure-store queue at most 5 s
// (going on silently when the time runs out), then exit with code 0 (the event loop ends and the
// host returns its exit code).
//
// Main thread only. The services given must outlive the tray; the holders are looked up only when
// their step runs (none: nothing to leave).

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/lifecycle/app_quit.h"
#include "core/lifecycle/window_manager.h"
#include "core/tray/tray_icon.h"
#include "core/tray/tray_window.h"
#include "core/tray/windows_tray.h"

namespace ravok::tray {

struct AppTrayServices {
  TrayPrefs* prefs = nullptr;
  settings::EffectiveLanguage* language = nullptr;
  lifecycle::WindowManager* window = nullptr;
  // Whether the desktop shows tray icons now (none: always).
  std::function<bool()> trayAvailable;
  std::function<lifecycle::VoiceRoomHolder*()> voiceHolder;
  std::function<lifecycle::CallHolder*()> callHolder;
  // WsManager::stop and AppDatabase::close.
  std::function<QCoro::Task<void>()> closeSocket;
  std::function<QCoro::Task<void>()> closeDatabase;
  std::function<QCoro::Task<bool>()> noticeClose;
  // Completes when the secure-store calls queued so far are done (none: secureStorageIdle).
  std::function<QCoro::Task<void>()> secureStoreIdle;
  // Ends the process with the code (none: the application's event loop exits with it).
  std::function<void(int)> exitProcess;
  Clock* clock = nullptr;
  MethodChannel channel = MethodChannel(kTrayChannel);
};

class AppTray {
 public:
  explicit AppTray(AppTrayServices services);
  ~AppTray();

  WindowsTray& controller() { return *controller_; }
  lifecycle::AppQuit& appQuit() { return *quit_; }
  MethodChannelTrayIcon& icon() { return *icon_; }

 private:
  AppTrayServices services_;
  std::unique_ptr<MethodChannelTrayIcon> icon_;
  std::unique_ptr<WindowManagerTrayWindow> window_;
  std::unique_ptr<lifecycle::AppQuit> quit_;
  std::unique_ptr<WindowsTray> controller_;
};

std::unique_ptr<AppTray> appTray(AppTrayServices services);

// The end action of the quit.
QCoro::Task<void> endProcess(MethodChannelTrayIcon& icon, Clock& clock, std::function<QCoro::Task<void>()> idle,
                             std::function<void(int)> exitProcess);

// Shows the still-running notice through `show`; true when it was shown. A failure is logged as
// "tray notice failed: <error>" and answers false.
QCoro::Task<bool> noticeClose(std::function<QCoro::Task<void>()> show);

}  // namespace ravok::tray
