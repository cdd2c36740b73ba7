#include "shared/design/thread/hover_bar.h"

namespace ravok::design {

namespace {
QCoro::Task<void> flagWhile(QPointer<MessageHoverState> bar, QCoro::Task<void> task,
                            void (MessageHoverState::*set)(bool)) {
  if (bar) (bar->*set)(true);
  try {
    co_await std::move(task);
  } catch (...) {
    if (bar) (bar->*set)(false);
    throw;
  }
  if (bar) (bar->*set)(false);
}
}  // namespace

QCoro::Task<void> heldWhile(QPointer<MessageHoverState> bar, QCoro::Task<void> task) {
  co_await flagWhile(bar, std::move(task), &MessageHoverState::setHeld);
}

QCoro::Task<void> litWhile(QPointer<MessageHoverState> bar, QCoro::Task<void> task) {
  if (bar && bar->hoverable()) {
    co_await std::move(task);
    co_return;
  }
  co_await flagWhile(bar, std::move(task), &MessageHoverState::setSheetOpen);
}

}  // namespace ravok::design
