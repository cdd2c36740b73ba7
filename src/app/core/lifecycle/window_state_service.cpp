/*
 * Restoring and saving share three fields: the last normal bounds, the maximized flag and the
 * postponed maximize. restore() fills them from the stored placement, and window events and saves
 * update them from then on. An event carries no bounds; it only adjusts flags and rearms the
 * timer, and save() asks the window for its state when the timer fires. A maximize postponed by
 * restore() is carried out by the event handler, so it needs start() to have been called.
 */
#include "core/lifecycle/window_state_service.h"

#include <QPointer>

#include "core/base/task.h"
#include "core/storage/secure_store.h"
#include "core/storage/store_keys.h"

namespace ravok::lifecycle {

WindowStateService::WindowStateService(storage::SecureStore& store, WindowManager& window, DisplayQuery displays,
                                       Clock& clock, QObject* parent)
    : QObject(parent), store_(store), window_(window), displays_(std::move(displays)), clock_(clock) {}

WindowStateService::~WindowStateService() = default;

QCoro::Task<std::optional<WindowPlacement>> WindowStateService::read() {
  try {
    const std::optional<QString> text = co_await store_.read(storage::shell_keys::windowPlacement);
    co_return WindowPlacement::decode(text);
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<void> WindowStateService::restore(bool showNow) {
  // The service may be destroyed while the read is suspended, so self is checked before any member
  // is touched.
  QPointer<WindowStateService> self(this);
  const std::optional<WindowPlacement> placement = co_await read();
  if (!self || !placement) co_return;
  QList<WindowRect> displays;
  try {
    if (displays_) displays = displays_();
  } catch (...) {
    // An empty list makes restoredWindowBounds return nullopt, so a failed query ends the restore
    // without moving the window.
    displays.clear();
  }
  const std::optional<WindowRect> bounds = restoredWindowBounds(displays, placement->bounds);
  if (!bounds) co_return;
  try {
    window_.setBounds(*bounds);
    // Remembered now because save() does not read the window's bounds while it is maximized;
    // without this, a window restored as maximized would have no normal bounds to save.
    lastNormalBounds_ = *bounds;
    if (!placement->maximized) co_return;
    if (showNow) {
      window_.maximize();
      maximized_ = true;
    } else {
      maximizeOnShow_ = true;
    }
  } catch (const WindowManagerError&) {
    // The window stays where the host put it.
  }
}

void WindowStateService::start() {
  if (started_) return;
  started_ = true;
  events_ = window_.listen([this](WindowEvent event) { onWindowEvent(event); });
}

void WindowStateService::onWindowEvent(WindowEvent event) {
  switch (event) {
    case WindowEvent::moved:
    case WindowEvent::resized:
      scheduleSave();
      break;
    case WindowEvent::maximize:
      maximized_ = true;
      scheduleSave();
      break;
    case WindowEvent::unmaximize:
      maximized_ = false;
      scheduleSave();
      break;
    case WindowEvent::show:
      if (maximizeOnShow_) {
        // Cleared before the call, so later shows do not maximize the window again.
        maximizeOnShow_ = false;
        maximized_ = true;
        try {
          window_.maximize();
        } catch (const WindowManagerError&) {
        }
      }
      break;
    default:
      break;
  }
}

void WindowStateService::scheduleSave() {
  // Each event replaces the pending timer: events at 0, 200 and 450 ms lead to one save at 950 ms.
  pendingSave_ = clock_.singleShot(kSaveDelay, [this] {
    pendingSave_ = TimerHandle();
    runDetached(QStringLiteral("window placement save"), save());
  });
}

QCoro::Task<void> WindowStateService::save() {
  std::optional<WindowPlacement> placement;
  try {
    // Leaving before the bounds are read keeps the full-screen size out of lastNormalBounds_.
    if (window_.isFullScreen()) co_return;
    // Either source is enough to count as maximized; the window's bounds are taken as normal only
    // when both say it is not.
    const bool maximizedNow = maximized_ || window_.isMaximized();
    if (!maximizedNow) lastNormalBounds_ = window_.bounds();
    if (!lastNormalBounds_) co_return;
    placement = WindowPlacement{*lastNormalBounds_, maximizedNow};
  } catch (...) {
    co_return;
  }
  try {
    co_await store_.write(storage::shell_keys::windowPlacement, placement->encode());
  } catch (...) {
    // The previous saved value stays.
  }
}

}  // namespace ravok::lifecycle
