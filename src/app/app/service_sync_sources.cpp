/*
 * Resolves an id to its message scope and passes on only the kind, or nothing when no scope is
 * found.
 */
#include "app/service_sync_sources.h"

namespace ravok::app {

QCoro::Task<std::optional<crypto::MessageScopeKind>> ResolverScopeKinds::kindOf(QString scopeId) {
  const std::optional<sync::MessageScope> scope = co_await resolver_.resolve(std::move(scopeId));
  if (!scope) co_return std::nullopt;
  co_return std::optional<crypto::MessageScopeKind>(scope->kind);
}

}  // namespace ravok::app
