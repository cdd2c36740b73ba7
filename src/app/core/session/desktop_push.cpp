/*
 * Clears the call-push token at sign-out, the stored copy first. If that fails, the caller gets
 * the failure and the service is not asked.
 */
#include "core/session/desktop_push.h"

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/session/session_log.h"

namespace ravok::session {

QCoro::Task<void> DesktopCallPushBridge::clearForLogout(bool tellServer) {
  co_await tokens_.clearVoipPushToken();
  if (!tellServer) co_return;
  try {
    co_await dropServiceToken_();
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("dropping the service's call-push token"),
                 describeException(std::current_exception()));
  }
}

}  // namespace ravok::session
