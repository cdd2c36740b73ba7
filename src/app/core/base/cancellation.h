#pragma once
// Cancellation for long waits: a source hands out tokens; cancelling the source wakes everything
// that listens on its tokens, once.

#include <functional>
#include <memory>
#include <vector>

namespace ravok {

namespace detail {
struct CancellationState {
  bool cancelled = false;
  int nextId = 1;
  std::vector<std::pair<int, std::function<void()>>> listeners;
};
}  // namespace detail

// Removes its listener when destroyed. Move-only.
class CancellationRegistration {
 public:
  CancellationRegistration() = default;
  CancellationRegistration(std::weak_ptr<detail::CancellationState> state, int id)
      : state_(std::move(state)), id_(id) {}
  CancellationRegistration(CancellationRegistration&& o) noexcept
      : state_(std::move(o.state_)), id_(std::exchange(o.id_, 0)) {}
  CancellationRegistration& operator=(CancellationRegistration&& o) noexcept {
    if (this != &o) {
      reset();
      state_ = std::move(o.state_);
      id_ = std::exchange(o.id_, 0);
    }
    return *this;
  }
  ~CancellationRegistration() { reset(); }

  void reset() {
    if (auto s = state_.lock(); s && id_) {
      std::erase_if(s->listeners, [this](const auto& l) { return l.first == id_; });
    }
    state_.reset();
    id_ = 0;
  }

 private:
  std::weak_ptr<detail::CancellationState> state_;
  int id_ = 0;
};

class CancellationToken {
 public:
  // A token that is never cancelled.
  CancellationToken() = default;
  explicit CancellationToken(std::shared_ptr<detail::CancellationState> s) : state_(std::move(s)) {}

  bool isCancelled() const { return state_ && state_->cancelled; }

  // Calls `listener` once on cancellation (at once if already cancelled; then the registration is
  // empty).
  [[nodiscard]] CancellationRegistration onCancel(std::function<void()> listener) const {
    if (!state_) return {};
    if (state_->cancelled) {
      listener();
      return {};
    }
    const int id = state_->nextId++;
    state_->listeners.emplace_back(id, std::move(listener));
    return CancellationRegistration(state_, id);
  }

 private:
  std::shared_ptr<detail::CancellationState> state_;
};

class CancellationSource {
 public:
  CancellationSource() : state_(std::make_shared<detail::CancellationState>()) {}

  CancellationToken token() const { return CancellationToken(state_); }
  bool isCancelled() const { return state_->cancelled; }

  void cancel() {
    if (state_->cancelled) return;
    state_->cancelled = true;
    auto listeners = std::move(state_->listeners);
    state_->listeners.clear();
    for (auto& [id, fn] : listeners) fn();
  }

 private:
  std::shared_ptr<detail::CancellationState> state_;
};

}  // namespace ravok
