/*
 * Raises a flag on a hover bar for as long as a task runs and lowers it on success and on failure,
 * passing the exception on. The bar may be destroyed meanwhile, so it is tested again after the
 * wait.
 */
#include "shared/design/thread/hover_bar.h"

namespace ravok::design {

namespace {
QCoro::Task<void> flagWhile(QPointer<MessageHoverState> bar, StartTask start, void (MessageHoverState::*set)(bool)) {
  if (bar) (bar->*set)(true);
  try {
    co_await start();
  } catch (...) {
    if (bar) (bar->*set)(false);
    throw;
  }
  if (bar) (bar->*set)(false);
}
}  // namespace

QCoro::Task<void> heldWhile(QPointer<MessageHoverState> bar, StartTask start) {
  co_await flagWhile(bar, std::move(start), &MessageHoverState::setHeld);
}

QCoro::Task<void> litWhile(QPointer<MessageHoverState> bar, StartTask start) {
  if (bar && bar->hoverable()) {
    co_await start();
    co_return;
  }
  co_await flagWhile(bar, std::move(start), &MessageHoverState::setSheetOpen);
}

}  // namespace ravok::design
