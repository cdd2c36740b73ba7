#pragma once
// A broadcast that can end: a lease's reconnecting and restarted streams end with the lease, and
// a view without a room offers streams that have ended already. Values reach the listeners
// synchronously in the order published; a listener that comes after the end hears the end at
// once. Main thread.

#include <functional>
#include <memory>
#include <variant>

#include "core/base/broadcast.h"

namespace ravok::roommedia {

template <typename T>
class RoomStream {
 public:
  RoomStream() = default;
  RoomStream(const RoomStream&) = delete;
  RoomStream& operator=(const RoomStream&) = delete;

  static std::shared_ptr<RoomStream> ended() {
    auto stream = std::make_shared<RoomStream>();
    stream->close();
    return stream;
  }

  [[nodiscard]] Subscription listen(std::function<void(const T&)> onValue, std::function<void()> onDone = {}) {
    if (closed_) {
      if (onDone) onDone();
      return Subscription();
    }
    Subscription values = values_.listen(std::move(onValue));
    if (!onDone) return values;
    auto done = std::make_shared<Subscription>(done_.listen([onDone](const std::monostate&) { onDone(); }));
    auto both = std::make_shared<Subscription>(std::move(values));
    return Subscription([done, both] {
      done->cancel();
      both->cancel();
    });
  }

  void publish(const T& value) {
    if (!closed_) values_.publish(value);
  }
  void close() {
    if (std::exchange(closed_, true)) return;
    done_.publish(std::monostate{});
  }
  bool isClosed() const { return closed_; }

 private:
  Broadcast<T> values_;
  Broadcast<std::monostate> done_;
  bool closed_ = false;
};

}  // namespace ravok::roommedia
