#pragma once
// Lets a pull-to-refresh gesture wait exactly as long as a state holder needs for the refresh it
// asked for: listening starts before the refresh event is added, so no state it produces can be
// missed, and the wait ends with the first state after the event that passes the test. A holder
// that closes or goes away meanwhile ends the wait with its current (last seen) state instead of
// leaving the gesture spinning.
//
// Main thread.

#include <QObject>
#include <QPointer>
#include <coroutine>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/state_holder.h"

namespace ravok::design {

namespace detail {
template <typename State>
struct SettledWait {
  std::optional<State> result;
  std::coroutine_handle<> waiter;
  QMetaObject::Connection changed;
  QMetaObject::Connection closed;
  QMetaObject::Connection destroyed;

  void finish(const State& state) {
    if (result) return;
    result = state;
    QObject::disconnect(changed);
    QObject::disconnect(closed);
    QObject::disconnect(destroyed);
    if (auto handle = std::exchange(waiter, {})) handle.resume();
  }

  struct Awaiter {
    std::shared_ptr<SettledWait> wait;
    bool await_ready() const noexcept { return wait->result.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { wait->waiter = handle; }
    State await_resume() { return *wait->result; }
  };
};
}  // namespace detail

template <typename State, typename Event, typename Settled>
QCoro::Task<State> refreshUntilSettled(Bloc<State, Event>& holder, Event event, Settled settled) {
  auto wait = std::make_shared<detail::SettledWait<State>>();
  // What the holder showed last, for a holder destroyed before it settles.
  auto last = std::make_shared<State>(holder.state());
  Bloc<State, Event>* source = &holder;
  wait->changed = QObject::connect(source, &StateHolderBase::stateChanged, [wait, last, source, settled] {
    *last = source->state();
    if (settled(*last)) wait->finish(*last);
  });
  wait->closed = QObject::connect(source, &StateHolderBase::closed, [wait, last] { wait->finish(*last); });
  wait->destroyed = QObject::connect(source, &QObject::destroyed, [wait, last] { wait->finish(*last); });
  holder.add(std::move(event));
  typename detail::SettledWait<State>::Awaiter awaiter{wait};
  co_return co_await std::move(awaiter);
}

}  // namespace ravok::design
