#pragma once
// Runs the calls of a secure store one at a time, in the order in which they were made. Each call
// takes its turn at the moment it is made: it starts when every earlier call has finished, and its
// outcome (value or error) goes to its own caller only, so a failing call never holds up the rest.
// Main thread only; the queue may go while calls are under way (they keep the store alive).

#include <memory>

#include "core/base/serial_gate.h"
#include "core/storage/secure_store.h"

namespace ravok::storage {

class SecureStorageQueue final : public SecureStore {
 public:
  explicit SecureStorageQueue(std::shared_ptr<SecureStore> inner);
  ~SecureStorageQueue() override;

  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;

  // Completes when the calls queued so far are done.
  QCoro::Task<void> idle();

  const std::shared_ptr<SecureStore>& inner() const { return inner_; }

 private:
  std::shared_ptr<SecureStore> inner_;
  SerialGate turns_;
};

}  // namespace ravok::storage
