/*
 * Ties the tray icon, the window, the stored choices and the language together. start() hooks up
 * the events first and then shows the icon; from there host events arrive in onEvent() and close
 * requests in onClose(), and both lead to quitApp() when the app has to end. sessionEnding_ and
 * quitting_ carry what earlier events decided into the next close request.
 */
#include "core/tray/windows_tray.h"

#include <QPointer>

#include "core/base/task.h"
#include "core/settings/language.h"
#include "core/tray/tray_prefs.h"
#include "core/tray/tray_window.h"
#include "l10n/app_localizations.h"

namespace ravok::tray {

// The condition groups as (!keepsRunning || sessionEnding), so an ending session quits even with
// keep running on: (true, true) gives quit, (true, false) gives hide.
CloseOutcome closeOutcome(bool keepsRunning, bool sessionEnding) {
  return !keepsRunning || sessionEnding ? CloseOutcome::quit : CloseOutcome::hide;
}

WindowsTray::WindowsTray(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {}

WindowsTray::~WindowsTray() = default;

QCoro::Task<void> WindowsTray::start() {
  QPointer<WindowsTray> self(this);
  // Events, closes and language changes are connected before the first co_await, so none that
  // comes while the icon is being shown is missed.
  connect(parts_.icon, &MethodChannelTrayIcon::trayEvent, this, &WindowsTray::onEvent);
  closes_ = parts_.window->closes([this] { runDetached(QStringLiteral("tray close"), onClose()); });
  parts_.window->holdCloses();
  connect(parts_.language, &settings::EffectiveLanguage::localeChanged, this,
          [this] { runDetached(QStringLiteral("tray labels"), showIcon()); });
  co_await showIcon();
  if (!self || !parts_.ownsStartEntry) co_return;
  // Connected before the current choice is sent, so a change made during that call reaches the
  // host as well.
  connect(parts_.prefs, &TrayPrefs::startsWithWindowsChanged, this,
          [this](bool on) { runDetached(QStringLiteral("tray start entry"), parts_.icon->startWithWindows(on)); });
  co_await parts_.icon->startWithWindows(parts_.prefs->startsWithWindows());
}

QCoro::Task<void> WindowsTray::showIcon() {
  const auto table = l10n::AppLocalizations::lookup(parts_.language->locale());
  co_await parts_.icon->show(table.text("trayOpen"), table.text("trayQuit"));
}

void WindowsTray::onEvent(TrayEvent event) {
  switch (event) {
    case TrayEvent::sessionEnding:
      // Only changes how the next close request is judged; nothing quits until sessionEnds or such
      // a close.
      sessionEnding_ = true;
      break;
    case TrayEvent::sessionContinues:
      sessionEnding_ = false;
      break;
    case TrayEvent::quitPressed:
    case TrayEvent::sessionEnds:
      runDetached(QStringLiteral("tray quit"), quitApp());
      break;
  }
}

QCoro::Task<void> WindowsTray::quitApp() {
  // Raised before the quit is awaited, so a close request that arrives during it returns at once
  // from onClose() instead of hiding the window.
  quitting_ = true;
  co_await parts_.quit();
}

QCoro::Task<void> WindowsTray::onClose() {
  if (quitting_) co_return;
  if (closeOutcome(parts_.prefs->keepsRunning(), sessionEnding_) == CloseOutcome::quit) {
    co_await quitApp();
    co_return;
  }
  const bool toTray = parts_.window->hide();
  // A minimized window is still on the task bar: a notice pointing at a tray would mislead, and it
  // waits for a desktop that has one.
  if (parts_.prefs->closeNoticed() || !toTray) co_return;
  auto start = [this] { return notice(); };
  co_await noticeUnderWay_.run(start);
}

QCoro::Task<void> WindowsTray::notice() {
  QPointer<WindowsTray> self(this);
  const bool shown = co_await parts_.noticeClose();
  // Recorded only when the notice was really shown; after false, the next hide to the tray tries
  // again.
  if (self && shown) co_await parts_.prefs->noteCloseNoticed();
}

}  // namespace ravok::tray
