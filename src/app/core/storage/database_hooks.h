#pragma once
// What the database needs of other subsystems: the key-material store (its keys go with an
// upgrade wipe), the emptying of media folders, and the media platform's folders and hooks. Their
// owners implement these; the desktop defaults below cover what needs no other subsystem.

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace ravok::storage {

class SecureStore;

// The secure key store as the upgrade wipe uses it.
class KeyMaterialStore {
 public:
  virtual ~KeyMaterialStore() = default;
  // Deletes one entry; a missing entry is no error.
  virtual QCoro::Task<void> deleteKey(QString key) = 0;
};

// Empties folders: every entry of each existing folder is deleted with its contents, one after
// another; the folders themselves stay.
class FolderEmptying {
 public:
  virtual ~FolderEmptying() = default;
  virtual QCoro::Task<void> empty(QStringList folders) = 0;
};

// The media subsystem's folders and the platform hooks that the database calls.
class MediaPlatformHooks {
 public:
  virtual ~MediaPlatformHooks() = default;
  // Keeps a folder out of device backups; failures are the caller's to ignore.
  virtual QCoro::Task<void> excludeFromBackup(QString path) = 0;
  // The media root and its sibling folders "staging" and "open".
  virtual QStringList mediaStoreFolders() const = 0;
  // The notification pick-up box folder; empty where the platform has none.
  virtual QString pickupBoxFolder() const = 0;
};

// The key-material store over the app's secure key store.
class SecureStoreKeyMaterial final : public KeyMaterialStore {
 public:
  explicit SecureStoreKeyMaterial(SecureStore& store) : store_(store) {}
  QCoro::Task<void> deleteKey(QString key) override;

 private:
  SecureStore& store_;
};

// Deletes folder contents on disk; a failure to delete an entry fails the call.
class DiskFolderEmptying final : public FolderEmptying {
 public:
  QCoro::Task<void> empty(QStringList folders) override;
};

// The desktop: nothing to exclude from backups, no pick-up box, media beside the storage root
// ("media" in "Ravok" under LOCALAPPDATA when set, else in the application-support folder).
class DesktopMediaPlatformHooks final : public MediaPlatformHooks {
 public:
  DesktopMediaPlatformHooks(QString localAppData, QString applicationSupport);
  QCoro::Task<void> excludeFromBackup(QString path) override;
  QStringList mediaStoreFolders() const override;
  QString pickupBoxFolder() const override { return {}; }

 private:
  QString mediaRoot_;
};

}  // namespace ravok::storage
