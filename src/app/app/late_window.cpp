/*
 * Hands the main window to services built before it: attach() stores the window and notifies, and
 * the waiting probe and lifecycle source then build their real counterparts in bind() and forward
 * reports to listeners gathered earlier.
 */
#include "app/late_window.h"

#include <QGuiApplication>

namespace ravok::app {

void LateWindow::attach(lifecycle::QtWindowManager& window) {
  if (window_) return;
  // Stored before the notice goes out, because bind() reads it back through window() and gives up
  // when it is null.
  window_ = &window;
  attached_.notify();
}

lifecycle::Subscription LateWindow::whenAttached(std::function<void()> listener) {
  if (window_) {
    listener();
    return {};
  }
  return attached_.add(std::move(listener));
}

LateWindowFocusProbe::LateWindowFocusProbe(LateWindow& slot) : slot_(slot) {
  waiting_ = slot_.whenAttached([this] { bind(); });
}

void LateWindowFocusProbe::bind() {
  if (probe_ || !slot_.window()) return;
  probe_ = std::make_unique<lifecycle::WindowManagerFocusProbe>(*slot_.window());
  forwarding_ = probe_->onFocusGained([this] { gained_.notify(); });
}

QCoro::Task<std::optional<lifecycle::AppWindowState>> LateWindowFocusProbe::currentWindowState() {
  if (!probe_) co_return std::nullopt;
  co_return co_await probe_->currentWindowState();
}

LateAppLifecycle::LateAppLifecycle(LateWindow& slot) : slot_(slot) {
  waiting_ = slot_.whenAttached([this] { bind(); });
}

void LateAppLifecycle::bind() {
  // The cast gives null when the application object is not a GUI one. The source then stays
  // unbound, as the attach notice comes once.
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (source_ || !slot_.window() || !application) return;
  source_ = std::make_unique<lifecycle::QtAppLifecycle>(*application, slot_.window()->window());
  forwarding_ = source_->observe([this](lifecycle::LifecycleState state) { reports_.notify(state); });
  // A state known only now is a change for whoever listened before.
  if (const auto state = source_->current()) reports_.notify(*state);
}

std::optional<lifecycle::LifecycleState> LateAppLifecycle::current() const {
  return source_ ? source_->current() : std::nullopt;
}

}  // namespace ravok::app
