#include "core/session/session_signals.h"

namespace ravok::session {

QCoro::Task<void> SessionSignals::dispatchRefreshDenied(std::optional<QString> code) {
  if (!refreshDenied_) co_return;
  // A copy: the handler may be replaced while it runs.
  const RefreshDeniedHandler handler = refreshDenied_;
  co_await handler(std::move(code));
}

}  // namespace ravok::session
