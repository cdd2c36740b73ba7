#pragma once
// The secure store of this build: every entry in one file, encrypted and authenticated with
// XChaCha20-Poly1305 under a 32-byte key. The key lives in the desktop's Secret Service when one
// answers, else in a key file that only the owner can read. The file is replaced atomically (write
// a temporary file, flush it to disk, rename it over the old one), so a crash leaves either the
// old or the new content. A file that fails its authentication is refused, never read as garbage
// and never overwritten.
//
// File I/O, encryption and the key look-up run on a worker thread of the store, one operation at
// a time; callers on the event loop only await the result. A read while the worker holds no
// operation, once the file has been read, is answered at once from its content. A caller still
// waiting when the store goes is never answered.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/storage/secret_service.h"
#include "core/storage/secure_store.h"

class QObject;
class QThreadPool;

namespace ravok::storage {

// Name of the store's data file in its folder (the start-up move of the store looks for it).
inline constexpr char kSecureStoreFileName[] = "secure_store.dat";
// Name of the fallback key file beside it.
inline constexpr char kSecureStoreKeyFileName[] = "secure_store.key";

// The application-support folder that holds the store.
QString defaultSecureStoreFolder();

// Where the store's key comes from. Called on the store's worker thread only.
class StoreKeySource {
 public:
  virtual ~StoreKeySource() = default;
  // The key (32 bytes). `storeExists` tells whether a store file is there already: then a new key
  // would make it unreadable, so a source that has lost its key fails instead of making one.
  // Throws SecureStoreError.
  virtual QByteArray obtainKey(bool storeExists) = 0;
};

// The key in a file of its own (mode 0600, in a folder of mode 0700).
class KeyFileSource final : public StoreKeySource {
 public:
  explicit KeyFileSource(QString path) : path_(std::move(path)) {}
  QByteArray obtainKey(bool storeExists) override;
  bool exists() const;
  // The key in the file, or nullopt when there is none. Throws when the file is unreadable.
  std::optional<QByteArray> readKey() const;
  void writeKey(const QByteArray& key) const;
  void removeFile() const;

 private:
  QString path_;
};

// The key in the Secret Service; the key file when no service answers. A key file left from a
// time without a service is moved into the service once one answers.
class SecretServiceKeySource final : public StoreKeySource {
 public:
  SecretServiceKeySource(std::unique_ptr<SecretServiceClient> service, QString keyFilePath);
  QByteArray obtainKey(bool storeExists) override;

 private:
  std::unique_ptr<SecretServiceClient> service_;
  KeyFileSource keyFile_;
};

class FileSecureStore final : public SecureStore {
 public:
  // The store file `kSecureStoreFileName` in `folder`.
  FileSecureStore(QString folder, std::unique_ptr<StoreKeySource> keys);
  ~FileSecureStore() override;

  // The production store: the application-support folder, its key in the Secret Service or the
  // key file beside the store.
  static std::shared_ptr<FileSecureStore> openDefault();

  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;

  QString filePath() const;

  // Tests: runs after the new content is on disk and before the rename, on the worker thread. A
  // hook that throws stands for a crash at that point.
  void setBeforeRenameHook(std::function<void()> hook);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
  // Where waiting callers are answered (main thread).
  std::unique_ptr<QObject> answers_;
  std::unique_ptr<QThreadPool> worker_;
};

}  // namespace ravok::storage
