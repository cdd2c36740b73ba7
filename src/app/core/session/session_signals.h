#pragma once
// The slot through which the HTTP client reports that the service refused to refresh the session's
// tokens, without the client knowing who follows the session. The session owner installs its
// handler when it is built; until then a refusal reaches nobody.
//
// Main thread only. The dispatch completes when the handler has; a handler's failure reaches the
// client, which logs it.

#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace ravok::session {

class SessionSignals {
 public:
  // Given the service's code of the refusal, none when its answer had none.
  using RefreshDeniedHandler = std::function<QCoro::Task<void>(std::optional<QString> code)>;

  void setRefreshDeniedHandler(RefreshDeniedHandler handler) { refreshDenied_ = std::move(handler); }

  // Called by the HTTP client after it cleared the stored tokens of the current session.
  QCoro::Task<void> dispatchRefreshDenied(std::optional<QString> code);

 private:
  RefreshDeniedHandler refreshDenied_;
};

}  // namespace ravok::session
