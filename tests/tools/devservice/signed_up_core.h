#pragma once
// A sync core of a new account: signed up and verified on the loopback service, its first device
// admitted and its session stored. Main thread; waits on the event loop.

#include <memory>

#include "dev_service.h"
#include "support/task_helpers.h"
#include "sync_core.h"

namespace ravok::devservice::test {

inline std::unique_ptr<SyncCore> signedUpCore(DevService& service, const QString& email, const QString& username) {
  auto core = std::make_unique<SyncCore>(service.baseUrl());
  ravok::test::await(core->auth->registerAccount(email, "password1", username));
  core->verify(email, service.mailedCode(email));
  return core;
}

}  // namespace ravok::devservice::test
