/*
 * Runs a call decline handed over as a bare argument list and reports its end on a method channel.
 * The argument check and the request share one guarded step, so short arguments and a failed
 * request both still lead to "done". The refusal helper closes its database before it passes a
 * failure on.
 */
#include "features/notifications/call_decline.h"

#include <exception>
#include <stdexcept>

#include "core/base/log.h"
#include "core/base/task.h"
#include "features/notifications/notifications_log.h"

namespace ravok::notifications {

QCoro::Task<void> declineFromNotification(QStringList args, const DeclineEntry& entry) {
  if (args.size() < 3) throw std::invalid_argument("the decline needs a call, a conversation and a caller");
  // The list and the function order their ids differently: conversation is second in the list but
  // last here.
  co_await entry.decline(args.at(0), args.at(2), args.at(1));
}

QCoro::Task<void> notificationDeclineMain(QStringList args, DeclineEntry entry) {
  const MethodChannel channel = entry.channel ? *entry.channel : MethodChannel(kNotificationDeclineChannel);
  try {
    co_await declineFromNotification(args, entry);
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("decline from the ring"), describeException(std::current_exception()));
  }
  try {
    co_await channel.invokeMethod(QStringLiteral("done"));
  } catch (...) {
    // The native side finishes on its own.
  }
}

QCoro::Task<void> refusalOutsideApp(std::optional<QString> code,
                                    std::function<QCoro::Task<session::LocalDataEraser*>()> openEraser,
                                    std::function<QCoro::Task<void>()> closeDatabase) {
  std::exception_ptr failed;
  try {
    session::LocalDataEraser* eraser = co_await openEraser();
    co_await eraser->applyRefreshDenial(code);
  } catch (...) {
    // Kept rather than rethrown here, because a catch block cannot co_await and the database must
    // close first.
    failed = std::current_exception();
  }
  co_await closeDatabase();
  if (failed) std::rethrow_exception(failed);
}

}  // namespace ravok::notifications
