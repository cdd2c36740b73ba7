/*
 * Chooses the folder for local data, brings the database, avatars and secrets file over from older
 * folders, and implements the desktop hooks for key removal, folder emptying and media locations.
 * Each move first checks that source and destination are not one folder, then looks at which files
 * exist. The database and the secrets file travel through moveFile() into a folder made by
 * createPrivateFolder(), while avatars are renamed as a whole folder. The moves keep no record of
 * progress except the files on disk, so the order in which files are moved or deleted matters.
 */
#include "core/storage/storage_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <filesystem>

#include "core/storage/database_hooks.h"
#include "core/storage/file_secure_store.h"
#include "core/storage/secure_store.h"

namespace fs = std::filesystem;

namespace ravok::storage {
namespace {

fs::path pathOf(const QString& p) { return fs::path(p.toStdString()); }

QString cleanAbsolute(const QString& p) { return QDir::cleanPath(QFileInfo(p).absoluteFilePath()); }

// Comparing the cleaned paths first also works for folders that do not exist yet. fs::equivalent()
// then catches two spellings of one folder, such as a path through a link; if it fails, `ec`
// absorbs the error and the answer is false.
bool sameFolder(const QString& a, const QString& b) {
  if (cleanAbsolute(a) == cleanAbsolute(b)) return true;
  std::error_code ec;
  return fs::equivalent(pathOf(a), pathOf(b), ec);
}

// symlink_status() does not follow links, so a link whose target is gone still counts as present
// and is removed.
void deleteIfThere(const fs::path& file) {
  if (fs::exists(fs::symlink_status(file))) fs::remove(file);
}

}  // namespace

QString resolveSharedStorageRoot(const QString& documentsPath, const QProcessEnvironment& environment,
                                 const QString& applicationSupportPath) {
  const QString localAppData = environment.value(QStringLiteral("LOCALAPPDATA"));
  if (!localAppData.isEmpty()) return QDir(localAppData).filePath(QStringLiteral("Ravok"));
  if (!applicationSupportPath.isEmpty()) return applicationSupportPath;
  return documentsPath;
}

PlatformFolders PlatformFolders::current() {
  return PlatformFolders{QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                         QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation),
                         QProcessEnvironment::systemEnvironment(), QDir::tempPath()};
}

QString sharedStorageRoot() { return PlatformFolders::current().sharedStorageRoot(); }

QString databaseFile(const QString& root) { return QDir(root).filePath(QString::fromLatin1(kDatabaseFileName)); }

void createPrivateFolder(const QString& path) {
  const fs::path target = fs::absolute(pathOf(path));
  std::vector<fs::path> missing;
  // Collects the missing folders deepest first: for /a/b/c with only /a present, `missing` is c,
  // b. The loop below walks it backwards, because create_directory() needs the parent to exist.
  for (fs::path p = target; !p.empty() && !fs::exists(p); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // Permissions are set only where create_directory() reports a new folder, so one that already
    // existed keeps its own.
    if (fs::create_directory(*it)) fs::permissions(*it, fs::perms::owner_all, fs::perm_options::replace);
  }
  if (!fs::is_directory(target)) {
    throw fs::filesystem_error("not a folder", target, std::make_error_code(std::errc::not_a_directory));
  }
}

void moveFile(const QString& file, const QString& target) {
  try {
    fs::rename(pathOf(file), pathOf(target));
  } catch (const fs::filesystem_error&) {
    // The copy gets a temporary name in the target's folder, so `target` never names a
    // half-written file. The source is removed last, and a copy that throws leaves it in place.
    const fs::path moving = pathOf(target + QStringLiteral(".moving"));
    fs::copy_file(pathOf(file), moving, fs::copy_options::overwrite_existing);
    fs::rename(moving, pathOf(target));
    fs::remove(pathOf(file));
  }
}

void moveSharedStorage(const QString& from, const QString& to) {
  if (sameFolder(from, to)) return;
  const QDir source(from);
  const QDir target(to);
  const QString name = QString::fromLatin1(kDatabaseFileName);
  // The main file comes last because its presence in the source is what starts this block. If a
  // move or deletion stops early, it is still there and the next run carries on with the rest.
  const QStringList files{name + QStringLiteral("-wal"), name + QStringLiteral("-shm"), name};
  if (fs::exists(pathOf(source.filePath(name)))) {
    if (fs::exists(pathOf(target.filePath(name)))) {
      for (const QString& f : files) deleteIfThere(pathOf(source.filePath(f)));
    } else {
      createPrivateFolder(to);
      for (const QString& f : files) {
        if (fs::exists(fs::symlink_status(pathOf(source.filePath(f)))))
          moveFile(source.filePath(f), target.filePath(f));
      }
    }
  }
  const fs::path oldAvatars = pathOf(source.filePath(QStringLiteral("avatars")));
  const fs::path newAvatars = pathOf(target.filePath(QStringLiteral("avatars")));
  std::error_code ec;
  if (!fs::is_directory(oldAvatars, ec)) return;
  if (!fs::exists(newAvatars, ec)) {
    try {
      createPrivateFolder(to);
      fs::rename(oldAvatars, newAvatars);
    } catch (const fs::filesystem_error&) {
      // The old folder is deleted below.
    }
  }
  // Reached with the old folder still present when the target already had avatars or the rename
  // failed.
  if (fs::exists(oldAvatars, ec)) fs::remove_all(oldAvatars, ec);
}

void moveSharedStorageOutOfDocuments(const PlatformFolders& folders) {
  moveSharedStorage(folders.documents, folders.sharedStorageRoot());
}

// For /x/Ravok/Ravok this gives /x/com.ravok.chatapp/Ravok.
QString formerSupportDirectory(const QString& applicationSupport) {
  const QFileInfo support(cleanAbsolute(applicationSupport));
  const QFileInfo parent(support.absolutePath());
  if (support.fileName() != QLatin1String("Ravok") || parent.fileName() != QLatin1String("Ravok")) return {};
  return QDir(parent.absolutePath()).filePath(QStringLiteral("com.ravok.chatapp/Ravok"));
}

void moveSecretsFile(const QString& from, const QString& to, const QString& fileName) {
  if (sameFolder(from, to)) return;
  const QString source = QDir(from).filePath(fileName);
  const QString target = QDir(to).filePath(fileName);
  if (!fs::exists(pathOf(source)) || fs::exists(pathOf(target))) return;
  createPrivateFolder(to);
  moveFile(source, target);
  // Only empty folders go: remove() refuses a folder that still holds something.
  std::error_code ec;
  fs::remove(pathOf(from), ec);
  // cleanAbsolute() drops a trailing slash, with which parent_path() would return `from` itself
  // instead of its parent.
  fs::remove(pathOf(cleanAbsolute(from)).parent_path(), ec);
}

void moveSecretsOutOfFormerFolder(const QString& applicationSupport, const QString& fileName) {
  const QString former = formerSupportDirectory(applicationSupport);
  if (former.isEmpty()) return;
  moveSecretsFile(former, applicationSupport, fileName);
}

void moveSecretsOutOfFormerFolder() {
  moveSecretsOutOfFormerFolder(defaultSecureStoreFolder(), QString::fromLatin1(kSecureStoreFileName));
}

// --- desktop hooks ---

QCoro::Task<void> SecureStoreKeyMaterial::deleteKey(QString key) { co_await store_.remove(std::move(key)); }

QCoro::Task<void> DiskFolderEmptying::empty(QStringList folders) {
  for (const QString& folder : folders) {
    const fs::path dir = pathOf(folder);
    if (!fs::is_directory(dir)) continue;
    // The entries are listed before any is removed, since changing a folder during its iteration
    // leaves the iterator's results unspecified. The folder itself stays.
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(dir)) entries.push_back(entry.path());
    for (const auto& entry : entries) fs::remove_all(entry);
  }
  co_return;
}

DesktopMediaPlatformHooks::DesktopMediaPlatformHooks(QString localAppData, QString applicationSupport)
    : mediaRoot_(localAppData.isEmpty() ? QDir(applicationSupport).filePath(QStringLiteral("media"))
                                        : QDir(localAppData).filePath(QStringLiteral("Ravok/media"))) {}

QCoro::Task<void> DesktopMediaPlatformHooks::excludeFromBackup(QString) { co_return; }

// The other two folders are siblings of the media root: /L/Ravok/media goes with /L/Ravok/staging
// and /L/Ravok/open.
QStringList DesktopMediaPlatformHooks::mediaStoreFolders() const {
  const QDir parent = QFileInfo(mediaRoot_).dir();
  return {mediaRoot_, parent.filePath(QStringLiteral("staging")), parent.filePath(QStringLiteral("open"))};
}

}  // namespace ravok::storage
