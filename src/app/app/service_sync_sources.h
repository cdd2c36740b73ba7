#pragma once
// Message sync adapted to the ports of the key store: the sender-key crypto asks what kind of
// scope an id names, and the local store's scope resolver answers. Main thread; failures pass
// through unchanged.

#include "core/keys/sender_key_crypto.h"
#include "core/sync/message_scope.h"

namespace ravok::app {

class ResolverScopeKinds final : public crypto::ScopeKinds {
 public:
  explicit ResolverScopeKinds(sync::MessageScopeResolver& resolver) : resolver_(resolver) {}
  QCoro::Task<std::optional<crypto::MessageScopeKind>> kindOf(QString scopeId) override;

 private:
  sync::MessageScopeResolver& resolver_;
};

}  // namespace ravok::app
