/*
 * Keeps the installed store in one process-wide slot behind a mutex, and lets a stateless front
 * end fetch it anew for each call. Replacing the store therefore affects later calls only, while a
 * running call holds its own shared pointer.
 */
#include "core/storage/secure_store.h"

#include <QMutex>

#include "core/storage/file_secure_store.h"
#include "core/storage/secure_storage_queue.h"

namespace ravok::storage {
namespace {

QMutex& platformMutex() {
  static QMutex mutex;
  return mutex;
}

std::shared_ptr<SecureStore>& platformSlot() {
  static std::shared_ptr<SecureStore> slot;
  return slot;
}

// Keeps the implementation of the moment alive until its call has finished.
class FrontEnd final : public SecureStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override {
    auto implementation = SecureStorePlatform::instance();
    co_return co_await implementation->read(std::move(key));
  }
  QCoro::Task<void> write(QString key, QString value) override {
    auto implementation = SecureStorePlatform::instance();
    co_await implementation->write(std::move(key), std::move(value));
  }
  QCoro::Task<void> remove(QString key) override {
    auto implementation = SecureStorePlatform::instance();
    co_await implementation->remove(std::move(key));
  }
};

QCoro::Task<void> completed() { co_return; }

}  // namespace

std::shared_ptr<SecureStore> SecureStorePlatform::instance() {
  QMutexLocker lock(&platformMutex());
  auto& slot = platformSlot();
  // Made under the lock, so two first callers cannot each open a default store.
  if (!slot) slot = FileSecureStore::openDefault();
  return slot;
}

void SecureStorePlatform::setInstance(std::shared_ptr<SecureStore> implementation) {
  QMutexLocker lock(&platformMutex());
  platformSlot() = std::move(implementation);
}

SecureStore& appSecureStore() {
  static FrontEnd frontEnd;
  return frontEnd;
}

void installSecureStorageQueue() {
  // instance() has released the mutex before setInstance() takes it. A second call would put a
  // queue around the queue.
  SecureStorePlatform::setInstance(std::make_shared<SecureStorageQueue>(SecureStorePlatform::instance()));
}

QCoro::Task<void> secureStorageIdle() {
  // Copied from the slot directly, not through instance(), so that asking for idleness never
  // creates the default store.
  std::shared_ptr<SecureStore> installed;
  {
    QMutexLocker lock(&platformMutex());
    installed = platformSlot();
  }
  if (auto* queue = dynamic_cast<SecureStorageQueue*>(installed.get())) return queue->idle();
  return completed();
}

}  // namespace ravok::storage
