#pragma once
// Whether the user sees the app, as sync reads it: the router marks what arrives in the open
// conversation read only when the window truly has focus, and presence reports follow the window.
// The lifecycle service provides it; the composition adapts it (sync sits below lifecycle).
//
// Main thread. `confirmedWindowState()` asks the window when a report of focus may be wrong and
// never throws; listeners hear every state the provider emits, repeats included.

#include <functional>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/values/app_window_state.h"

namespace ravok::sync {

class WindowStateSource {
 public:
  virtual ~WindowStateSource() = default;
  // The last reported state, without asking the window.
  virtual AppWindowState windowState() const = 0;
  // The state after asking the window when it claims focus (at most a short wait).
  virtual QCoro::Task<AppWindowState> confirmedWindowState() = 0;
  [[nodiscard]] virtual Subscription observeWindowState(std::function<void(AppWindowState)> listener) = 0;
};

}  // namespace ravok::sync
