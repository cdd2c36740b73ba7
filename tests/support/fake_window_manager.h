/*
 * Operations pass through one gate that may throw, then are recorded, then change the fields, and
 * last tell the listeners, so a listener that asks for the state already sees the new one. Queries
 * pass the same gate but leave no record. Fields written directly by a test report nothing: the
 * test sends the matching event itself.
 */
#pragma once
// A window manager in memory for the shell's services: its state as plain fields, every operation
// recorded by name ("maximize", "setFullScreen(true)", "setBounds(x,y,w,h)", …), chosen operations
// failing, and operations that change the window reporting their events as the real one does.
// Tests act as the user through the fields and report().

#include <QString>
#include <QStringList>
#include <functional>

#include "core/lifecycle/window_manager.h"

namespace ravok::test {

class FakeWindowManager final : public lifecycle::WindowManager {
 public:
  using Event = lifecycle::WindowEvent;

  lifecycle::WindowRect currentBounds = lifecycle::WindowRect::fromXywh(0, 0, 1100, 720);
  bool maximized = false;
  bool minimized = false;
  bool fullScreen = false;
  bool focused = false;
  bool visible = true;
  bool preventClose = false;

  QStringList calls;
  // Operations (by the name they are recorded under, without arguments) for which this holds throw.
  std::function<bool(const QString& operation)> failing;

  void report(Event event) { listeners_.notify(event); }
  std::size_t listenerCount() const { return listeners_.size(); }

  lifecycle::WindowRect bounds() const override {
    check("bounds");
    return currentBounds;
  }
  // Moves the window without an event; a test that needs one calls report().
  void setBounds(const lifecycle::WindowRect& b) override {
    record("setBounds", QStringLiteral("%1,%2,%3,%4").arg(b.left).arg(b.top).arg(b.width()).arg(b.height()));
    currentBounds = b;
  }
  void setMinimumSize(double width, double height) override {
    record("setMinimumSize", QStringLiteral("%1,%2").arg(width).arg(height));
  }
  bool isMaximized() const override {
    check("isMaximized");
    return maximized;
  }
  void maximize() override {
    record("maximize");
    // The exchange sets the new state and yields the old one: a second maximize is recorded again
    // but reports no second event.
    if (std::exchange(maximized, true)) return;
    report(Event::maximize);
  }
  void unmaximize() override {
    record("unmaximize");
    if (!std::exchange(maximized, false)) return;
    report(Event::unmaximize);
  }
  bool isMinimized() const override {
    check("isMinimized");
    return minimized;
  }
  bool isFullScreen() const override {
    check("isFullScreen");
    return fullScreen;
  }
  void setFullScreen(bool on) override {
    record("setFullScreen", on ? QStringLiteral("true") : QStringLiteral("false"));
    // Reports real changes only: setFullScreen(true) twice gives two records and one
    // enterFullScreen.
    if (std::exchange(fullScreen, on) == on) return;
    report(on ? Event::enterFullScreen : Event::leaveFullScreen);
  }
  bool isFocused() const override {
    check("isFocused");
    return focused;
  }
  // Does not set `focused`; a test that wants the window focused sets the field.
  void focus() override { record("focus"); }
  bool isVisible() const override {
    check("isVisible");
    return visible;
  }
  void show() override {
    record("show");
    // Cleared before the early return, so show() also brings back a window that is minimized but
    // still visible. That case reports no event, since `visible` does not change.
    minimized = false;
    if (std::exchange(visible, true)) return;
    report(Event::show);
  }
  void hide() override {
    record("hide");
    if (!std::exchange(visible, false)) return;
    report(Event::hide);
  }
  void minimize() override {
    record("minimize");
    if (std::exchange(minimized, true)) return;
    report(Event::minimize);
  }
  void setPreventClose(bool on) override {
    record("setPreventClose", on ? QStringLiteral("true") : QStringLiteral("false"));
    preventClose = on;
  }
  lifecycle::Subscription listen(std::function<void(Event)> listener) override {
    return listeners_.add(std::move(listener));
  }

 private:
  // Throws before the caller has touched a field, so a refused operation leaves the state as it
  // was. `failing` may be empty, and then nothing is refused.
  void check(const char* operation) const {
    if (failing && failing(QLatin1String(operation))) throw lifecycle::WindowManagerError("the window refused");
  }
  void record(const char* operation, const QString& arguments = {}) {
    // Comes first, so a refused operation never appears in `calls`.
    check(operation);
    // Null, not empty, means no arguments: "focus" stands bare, while "true" gives
    // "setFullScreen(true)".
    calls << (arguments.isNull() ? QLatin1String(operation)
                                 : QStringLiteral("%1(%2)").arg(QLatin1String(operation), arguments));
  }

  lifecycle::Listeners<Event> listeners_;
};

}  // namespace ravok::test
