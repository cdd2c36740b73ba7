// The read position: kept at the newest held message while the channel is seen in a focused
// window, in the community unread store at once and at the service once per new position.

#include "features/servers/bloc/channel_chat_bloc.h"

namespace ravok::servers {

QCoro::Task<void> ChannelChatBloc::reconcileRead() {
  if (ports_.lifecycle && ports_.lifecycle->windowState() != AppWindowState::focused) co_return;
  if (ports_.onScreen && !ports_.onScreen->isViewingChannel(channelId_)) co_return;
  co_await markRead();
}

QCoro::Task<void> ChannelChatBloc::markRead() {
  Self self(this);
  const ChannelChatReady* current = ready();
  if (!current) co_return;
  const std::optional<qint64> newest = current->rows.greatestId();
  if (!newest) co_return;
  if (ports_.unread) ports_.unread->markRead(channelId_, *newest);
  if (!ports_.readPositions || *newest <= lastReadWritten_) co_return;
  // Raised before the request, so that an overlapping reconcile with the same position sends
  // nothing; the rollback undoes only its own raise.
  const qint64 before = lastReadWritten_;
  lastReadWritten_ = *newest;
  bool failed = false;
  try {
    co_await ports_.readPositions->setReadPosition(channelId_, *newest);
  } catch (...) {
    failed = true;
  }
  if (self && failed && lastReadWritten_ == *newest) lastReadWritten_ = before;
}

void ChannelChatBloc::scheduleRead() {
  if (!ports_.readPositions && !ports_.unread) return;
  if (readTimer_.isActive()) return;
  readTimer_ = clock().singleShot(kReadDelay, [this] {
    if (!isClosed()) add(ChannelChatReadReconciled{});
  });
}

}  // namespace ravok::servers
