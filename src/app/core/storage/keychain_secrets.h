#pragma once
// Key material of the encryption layer in the secure store, read and written by key. Values are
// generated on the device; none is fixed.

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/storage/secure_store.h"
#include "core/storage/store_keys.h"

namespace ravok::storage {

class SecretsStore {
 public:
  virtual ~SecretsStore() = default;
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<void> write(QString key, QString value) = 0;
};

class KeychainSecrets final : public SecretsStore {
 public:
  explicit KeychainSecrets(SecureStore& store) : store_(store) {}
  QCoro::Task<std::optional<QString>> read(QString key) override { return store_.read(std::move(key)); }
  QCoro::Task<void> write(QString key, QString value) override {
    return store_.write(std::move(key), std::move(value));
  }

 private:
  SecureStore& store_;
};

}  // namespace ravok::storage
