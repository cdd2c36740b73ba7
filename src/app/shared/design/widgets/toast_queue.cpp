/*
 * Shows toasts in the order they were raised: `show` queues and starts the first, and `dismiss`,
 * called by hand or by the timer, moves on to the next.
 */
#include "shared/design/widgets/toast_queue.h"

namespace ravok::design {

void ToastQueue::show(Toast toast) {
  waiting_.push_back(std::move(toast));
  if (!showing_) next();
}

void ToastQueue::dismiss() {
  if (!showing_) return;
  timer_.cancel();
  showing_ = false;
  next();
  // `next` has already notified if it put up another toast; this covers the queue running empty.
  if (!showing_) emit currentChanged();
}

void ToastQueue::next() {
  if (waiting_.empty()) return;
  current_ = std::move(waiting_.front());
  waiting_.pop_front();
  showing_ = true;
  ++serial_;
  timer_ = clock_.singleShot(current_.failure ? kFailureDuration : kDuration, [this] { dismiss(); });
  emit currentChanged();
}

}  // namespace ravok::design
