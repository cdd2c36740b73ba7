#pragma once
// A window state for the sync tests: set() reports a state to the listeners; the confirmed state
// is the reported one unless a test sets what the window itself would answer.

#include <optional>

#include "core/sync/window_state_source.h"

namespace ravok::test {

class FakeWindowStateSource final : public sync::WindowStateSource {
 public:
  AppWindowState windowState() const override { return state_; }
  QCoro::Task<AppWindowState> confirmedWindowState() override {
    ++confirmations;
    co_return AppWindowState(windowAnswer.value_or(state_));
  }
  Subscription observeWindowState(std::function<void(AppWindowState)> listener) override {
    return changes_.listen([listener = std::move(listener)](const AppWindowState& s) { listener(s); });
  }

  // A lifecycle report: stores the state and tells every listener (repeats included).
  void set(AppWindowState state) {
    state_ = state;
    changes_.publish(state);
  }

  // What the window answers when asked (none: the reported state).
  std::optional<AppWindowState> windowAnswer;
  int confirmations = 0;

 private:
  AppWindowState state_ = AppWindowState::focused;
  Broadcast<AppWindowState> changes_;
};

}  // namespace ravok::test
