#pragma once
// What the session room's tests stand on: a real database and key manager in a temporary folder
// over an in-memory secure store, the token storage, and an eraser whose shown notifications are
// a fake that counts, fails or holds on request.

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

#include "core/base/completer.h"
#include "core/keys/device_key_manager.h"
#include "core/session/local_data_eraser.h"
#include "core/storage/token_storage.h"
#include "support/database_fixture.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"

namespace ravok::session::test {

class FakeShownNotifications final : public ShownNotifications {
 public:
  QCoro::Task<void> clearAll() override {
    ++cleared;
    if (hold) co_await hold->wait();
    if (fail) throw std::runtime_error("notifications unavailable");
  }
  int cleared = 0;
  bool fail = false;
  std::optional<Completer<void>> hold;
};

struct SessionStores {
  SessionStores()
      : database(storage::test::testDatabaseSetup(dir, clock)),
        tokens(secrets, QStringLiteral("http://127.0.0.1:8080")),
        keys(database, secrets, clock),
        eraser(database, tokens, &drafts, keys, nullptr, shown, secrets) {}

  ravok::test::TempDir dir;
  ravok::test::FakeClock clock;
  ravok::test::FakeSecureStore secrets;
  storage::AppDatabase database;
  storage::TokenStorage tokens;
  storage::DraftStore drafts;
  crypto::DeviceKeyManager keys;
  FakeShownNotifications shown;
  LocalDataEraser eraser;
};

}  // namespace ravok::session::test
