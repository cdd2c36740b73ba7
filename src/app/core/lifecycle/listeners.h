#pragma once
// Callback lists for the window's services: a source keeps a Listeners of its events and hands each
// listener a Subscription, which removes it when cancelled or destroyed. A listener may cancel its
// own subscription, or another one, while it is being told: a removed listener is not called again,
// and one added meanwhile is first called at the next event. A subscription may outlive its source.
//
// Main thread only.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ravok::lifecycle {

// Owns one registration: cancelling or destroying it removes the listener. Move-only.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  ~Subscription() { cancel(); }

  void cancel() {
    if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
  }
  bool active() const { return bool(cancel_); }

 private:
  std::function<void()> cancel_;
};

template <typename... Args>
class Listeners {
 public:
  using Listener = std::function<void(Args...)>;

  Listeners() : state_(std::make_shared<State>()) {}
  Listeners(const Listeners&) = delete;
  Listeners& operator=(const Listeners&) = delete;

  [[nodiscard]] Subscription add(Listener listener) {
    const int id = state_->nextId++;
    state_->entries.push_back({id, std::make_shared<Listener>(std::move(listener))});
    std::weak_ptr<State> weak = state_;
    return Subscription([weak, id] {
      if (auto state = weak.lock()) std::erase_if(state->entries, [id](const Entry& e) { return e.id == id; });
    });
  }

  void notify(Args... args) const {
    // A snapshot of ids, each looked up again before its call: removals during the loop hold.
    std::vector<int> ids;
    for (const Entry& e : state_->entries) ids.push_back(e.id);
    const auto state = state_;
    for (int id : ids) {
      std::shared_ptr<Listener> listener;
      for (const Entry& e : state->entries) {
        if (e.id == id) listener = e.listener;
      }
      if (listener) (*listener)(args...);
    }
  }

  bool empty() const { return state_->entries.empty(); }
  std::size_t size() const { return state_->entries.size(); }

 private:
  struct Entry {
    int id;
    std::shared_ptr<Listener> listener;
  };
  struct State {
    int nextId = 1;
    std::vector<Entry> entries;
  };
  std::shared_ptr<State> state_;
};

}  // namespace ravok::lifecycle
