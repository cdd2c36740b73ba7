#pragma once
// The secure key-value store of strings: small secrets and preferences of the app (session
// values, key material, settings). The app only reads, writes and deletes single keys.
//
// Every part of the app talks to the one front end (`appSecureStore()`), which hands each call to
// the installed platform implementation at the moment of the call. At start-up the app installs
// the SecureStorageQueue in front of the platform implementation, so that every call of the
// whole app runs one at a time, in call order.

#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace ravok::storage {

// A failure of the store (unreadable or damaged file, missing key). Its text never holds a value.
class SecureStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SecureStore {
 public:
  virtual ~SecureStore() = default;

  // The value under `key`, or nullopt when there is none.
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<void> write(QString key, QString value) = 0;
  // Deleting a key that is absent succeeds.
  virtual QCoro::Task<void> remove(QString key) = 0;
};

// The replaceable platform implementation behind the front end.
class SecureStorePlatform {
 public:
  // The installed implementation; made on first use as the encrypted file store in the
  // application-support folder when nothing was installed.
  static std::shared_ptr<SecureStore> instance();
  static void setInstance(std::shared_ptr<SecureStore> implementation);
};

// The front end every service holds: forwards each call to SecureStorePlatform::instance().
SecureStore& appSecureStore();

// Wraps the installed implementation in a SecureStorageQueue and installs the queue in its place.
// Called once at start-up, before anything touches the store.
void installSecureStorageQueue();

// Completes when every call queued so far has finished (at once when the installed implementation
// is not a queue). Calls made later are not waited for. Never fails.
QCoro::Task<void> secureStorageIdle();

}  // namespace ravok::storage
