#pragma once
// Fire-and-forget work: a task started with runDetached never loses its failure silently; it is
// logged as "<what> failed: <error>" and the app carries on.

#include <QString>
#include <exception>

#include <qcoro/qcorotask.h>

namespace ravok {

// Text of an exception for the log ("unknown error" for non-standard throws).
QString describeException(const std::exception_ptr& error);

namespace detail {
void logTaskFailure(const QString& what, const std::exception_ptr& error);

template <typename T>
QCoro::Task<void> guardTask(QString what, QCoro::Task<T> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    logTaskFailure(what, std::current_exception());
  }
}
}  // namespace detail

// Lets `task` run to its end without an owner. Its result is dropped; a failure is logged.
template <typename T>
void runDetached(const QString& what, QCoro::Task<T> task) {
  // The guard task is eager and owns `task`; dropping the guard's handle leaves it running.
  detail::guardTask<T>(what, std::move(task));
}

}  // namespace ravok
