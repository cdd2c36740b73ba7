/*
 * Assembles the tray from the given services: the icon over its channel, the window adapter, the
 * quit sequence and the controller. A quit asked of the controller goes to AppQuit, which holds
 * the named steps and `endProcess` as its end action. Later parts keep raw pointers to earlier
 * ones, so the order of construction matters. The members are declared in that same order, so
 * destruction runs backwards and the controller goes first.
 */
#include "core/tray/app_tray.h"

#include <QCoreApplication>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/base/time_limit.h"
#include "core/storage/secure_store.h"
#include "core/tray/tray_log.h"

namespace ravok::tray {
namespace {

constexpr Millis kSecureStoreWait{5000};

QCoro::Task<void> hideWindow(lifecycle::WindowManager* window) {
  window->hide();
  co_return;
}

// The function is taken by value so that the coroutine frame owns a copy while the step is
// suspended; a reference could outlive the lambda that passed it.
QCoro::Task<void> leaveRoom(std::function<lifecycle::VoiceRoomHolder*()> holder) {
  if (auto* h = holder ? holder() : nullptr) co_await lifecycle::leaveVoiceRoom(*h);
}

QCoro::Task<void> hangUp(std::function<lifecycle::CallHolder*()> holder) {
  if (auto* h = holder ? holder() : nullptr) co_await lifecycle::hangUpCall(*h);
}

// Calling an empty std::function throws std::bad_function_call, so a service that was not given
// turns its step into one that does nothing.
QCoro::Task<void> runOrNothing(std::function<QCoro::Task<void>()> action) {
  if (action) co_await action();
}

}  // namespace

AppTray::AppTray(AppTrayServices services) : services_(std::move(services)) {
  Clock& clock = services_.clock ? *services_.clock : Clock::system();
  icon_ = std::make_unique<MethodChannelTrayIcon>(services_.channel);
  window_ = std::make_unique<WindowManagerTrayWindow>(*services_.window, services_.trayAvailable);

  // The steps capture these copies rather than `this`, so running them never reads `services_`.
  auto* window = services_.window;
  auto voice = services_.voiceHolder;
  auto call = services_.callHolder;
  auto socket = services_.closeSocket;
  auto database = services_.closeDatabase;
  std::vector<lifecycle::AppQuit::Step> steps{
      {QStringLiteral("hide the window"), [window] { return hideWindow(window); }},
      {QStringLiteral("leave the voice room"), [voice] { return leaveRoom(voice); }},
      {QStringLiteral("hang up"), [call] { return hangUp(call); }},
      {QStringLiteral("close the socket"), [socket] { return runOrNothing(socket); }},
      {QStringLiteral("close the database"), [database] { return runOrNothing(database); }},
  };
  MethodChannelTrayIcon* icon = icon_.get();
  // Both fallbacks are settled here, so `endProcess` can call the functions without testing them.
  auto idle = services_.secureStoreIdle ? services_.secureStoreIdle : [] { return storage::secureStorageIdle(); };
  auto exitProcess = services_.exitProcess ? services_.exitProcess : [](int code) { QCoreApplication::exit(code); };
  Clock* clockPtr = &clock;
  // `endProcess` holds the icon and the clock by reference across its waits, so both must stay
  // alive until `exitProcess` is called.
  quit_ = std::make_unique<lifecycle::AppQuit>(
      std::move(steps), [icon, clockPtr, idle, exitProcess] { return endProcess(*icon, *clockPtr, idle, exitProcess); },
      clock);

  WindowsTray::Parts parts;
  parts.icon = icon_.get();
  parts.window = window_.get();
  parts.prefs = services_.prefs;
  parts.language = services_.language;
  lifecycle::AppQuit* quit = quit_.get();
  parts.quit = [quit] { return quit->quit(); };
  parts.noticeClose = services_.noticeClose;
  parts.ownsStartEntry = true;
  controller_ = std::make_unique<WindowsTray>(std::move(parts));
}

AppTray::~AppTray() = default;

std::unique_ptr<AppTray> appTray(AppTrayServices services) { return std::make_unique<AppTray>(std::move(services)); }

QCoro::Task<void> endProcess(MethodChannelTrayIcon& icon, Clock& clock, std::function<QCoro::Task<void>()> idle,
                             std::function<void(int)> exitProcess) {
  // Each wait has its own try block: a failed icon removal still lets the store finish its queue,
  // and neither failure can keep `exitProcess` from being reached.
  try {
    co_await icon.remove();
  } catch (...) {
    // The icon goes with the process anyway.
  }
  try {
    co_await within(clock, kSecureStoreWait, idle());
  } catch (...) {
    // The queue never fails; whatever it held, the process ends now.
  }
  exitProcess(0);
}

QCoro::Task<bool> noticeClose(std::function<QCoro::Task<void>()> show) {
  try {
    co_await show();
    co_return true;
  } catch (...) {
    // std::current_exception() refers to the error only while it is being handled, so the text is
    // made inside the catch block.
    log::debug(logCategory(), QStringLiteral("tray notice failed: ") + describeException(std::current_exception()));
  }
  co_return false;
}

}  // namespace ravok::tray
