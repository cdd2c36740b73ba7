/*
 * Debounces sizes with one timer: a changed size restarts it, and its firing records and publishes
 * the size.
 */
#include "core/calls/settled_share_size.h"

namespace ravok::calls {

void SettledShareSize::frame(ShareFrameSize size) {
  if (lastSeen_ == size) return;
  lastSeen_ = size;
  timer_.cancel();
  // Resizing from a settled 800 to 900 and back within the settle time gives nothing.
  if (lastSettled_ == size) return;
  timer_ = clock_.singleShot(settleTime, [this, size] {
    lastSettled_ = size;
    output_.publish(size);
  });
}

void SettledShareSize::reset() {
  timer_.cancel();
  lastSeen_.reset();
  lastSettled_.reset();
}

Subscription SettledShareSize::sizes(std::function<void(const ShareFrameSize&)> listener) {
  if (lastSettled_) listener(*lastSettled_);
  return output_.listen(std::move(listener));
}

}  // namespace ravok::calls
