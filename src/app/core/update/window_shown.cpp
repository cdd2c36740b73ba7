/*
 * Reduces window events and one initial question to a single boolean, and signals only when it
 * changes.
 */
#include "core/update/window_shown.h"

namespace ravok::update {

WindowShown::WindowShown(lifecycle::WindowManager& window, QObject* parent) : QObject(parent) {
  events_ = window.listen([this](lifecycle::WindowEvent event) {
    if (event != lifecycle::WindowEvent::show && event != lifecycle::WindowEvent::hide) return;
    heardEvent_ = true;
    set(event == lifecycle::WindowEvent::show);
  });
  try {
    const bool visible = window.isVisible();
    // An event that came first is newer than the answer.
    if (!heardEvent_) set(visible);
  } catch (const lifecycle::WindowManagerError&) {
  }
}

void WindowShown::set(bool shown) {
  if (shown == value_) return;
  // Stored before the signal, because a slot may read value() again, as the updater's readyTest
  // does.
  value_ = shown;
  emit changed(shown);
}

}  // namespace ravok::update
