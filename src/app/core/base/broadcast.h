#pragma once
// A typed broadcast for owners that are not QObjects: any number of listeners, each handed every
// value in the order published. Delivery is synchronous, on the publisher's thread (the main
// thread everywhere in the app); a value published while nobody listens is lost.
//
// A listener stays attached while its Subscription lives. A listener may cancel itself or others,
// or add listeners, from inside a delivery: a cancelled listener receives nothing more, and a
// listener added during a delivery first hears the next value. Either side may go first: a
// Subscription that outlives its Broadcast cancels nothing and does no harm.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ravok {

// Keeps one listener attached; cancelling or destroying it detaches the listener. Move-only.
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
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
  }
  bool isActive() const { return bool(cancel_); }

 private:
  std::function<void()> cancel_;
};

template <typename T>
class Broadcast {
 public:
  using Listener = std::function<void(const T&)>;

  Broadcast() = default;
  Broadcast(const Broadcast&) = delete;
  Broadcast& operator=(const Broadcast&) = delete;

  [[nodiscard]] Subscription listen(Listener listener) {
    const std::uint64_t id = ++state_->nextId;
    state_->entries.push_back(Entry{id, std::make_shared<Listener>(std::move(listener))});
    std::weak_ptr<State> weak = state_;
    return Subscription([weak, id] {
      if (auto state = weak.lock()) std::erase_if(state->entries, [id](const Entry& e) { return e.id == id; });
    });
  }

  void publish(const T& value) {
    // A snapshot, so that listeners may attach and detach while the value is handed out; each
    // entry is checked again before its turn.
    const std::vector<Entry> snapshot = state_->entries;
    const std::shared_ptr<State> keep = state_;
    for (const Entry& entry : snapshot) {
      const bool attached =
          std::any_of(keep->entries.begin(), keep->entries.end(), [&](const Entry& e) { return e.id == entry.id; });
      if (attached) (*entry.listener)(value);
    }
  }

  bool hasListeners() const { return !state_->entries.empty(); }

 private:
  struct Entry {
    std::uint64_t id;
    std::shared_ptr<Listener> listener;
  };
  struct State {
    std::vector<Entry> entries;
    std::uint64_t nextId = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace ravok
