/*
 * Pages a list until the wanted row is built, centres it and then marks its message for a while;
 * rows are held weakly, so a destroyed one counts as not built.
 */
#include "shared/design/thread/thread_jump.h"

#include <algorithm>

namespace ravok::design {

void ThreadJump::track(int index, QObject* row) { rows_.insert(index, row); }

// A new row may take the index before the old one leaves, so the stored pointer must match.
void ThreadJump::untrack(int index, QObject* row) {
  auto found = rows_.find(index);
  if (found != rows_.end() && found.value() == row) rows_.erase(found);
}

QCoro::Task<bool> ThreadJump::bringOnScreen(QPointer<ThreadJump> self, ThreadJumpList& list, int index) {
  for (int round = 0; round < kMaxRounds; ++round) {
    if (!self || !list.attached()) co_return false;
    const auto found = self->rows_.constFind(index);
    if (found != self->rows_.constEnd() && found.value()) {
      co_await list.centre(index);
      co_return true;
    }
    // The highest live row gives the direction: with 12 built and 40 wanted the list moves
    // forward, with 60 built it moves back.
    int highest = -1;
    for (auto it = self->rows_.cbegin(); it != self->rows_.cend(); ++it)
      if (it.value()) highest = std::max(highest, it.key());
    if (highest < 0) co_return false;
    list.movePage(highest < index);
    co_await list.nextFrame();
  }
  co_return false;
}

QCoro::Task<bool> ThreadJump::show(ThreadJumpList& list, int index, QString messageId) {
  QPointer<ThreadJump> self(this);
  const bool found = co_await bringOnScreen(self, list, index);
  if (!found || !self || self->disposed_) co_return false;
  // Without the cancel, an earlier jump's timer would clear this highlight too soon.
  self->timer_.cancel();
  self->highlighted_ = messageId;
  emit self->highlightedChanged();
  self->timer_ = self->clock_.singleShot(kHighlight, [self] {
    if (!self) return;
    self->highlighted_.clear();
    emit self->highlightedChanged();
  });
  co_return true;
}

void ThreadJump::dispose() {
  disposed_ = true;
  timer_.cancel();
}

}  // namespace ravok::design
