#pragma once
// Where the local data lives (the storage root) and the moves of data that older installations
// kept elsewhere. The moves run on the main thread before the database opens and before the
// secure key store is read, so nothing else has those files open.

#include <QProcessEnvironment>
#include <QString>

namespace ravok::storage {

inline constexpr char kDatabaseFileName[] = "chat_app.db";

// The storage root: "Ravok" under LOCALAPPDATA when that is set and not empty, else the
// application-support folder, else (no such path given) the documents folder.
QString resolveSharedStorageRoot(const QString& documentsPath, const QProcessEnvironment& environment,
                                 const QString& applicationSupportPath = {});

// The platform's folders, as the rule above and the moves use them.
struct PlatformFolders {
  QString documents;
  QString applicationSupport;
  QProcessEnvironment environment;
  QString temporary;

  static PlatformFolders current();
  QString sharedStorageRoot() const { return resolveSharedStorageRoot(documents, environment, applicationSupport); }
};

// The storage root of this installation (not created).
QString sharedStorageRoot();
// "chat_app.db" in the storage root `root`.
QString databaseFile(const QString& root);

// Creates `path` with any missing parents; the folders it creates are owner-only (0700), since
// the database in them holds private key material. Throws std::filesystem::filesystem_error.
void createPrivateFolder(const QString& path);

// Moves the database (with its "-wal" and "-shm" files) and the "avatars" folder from `from` to
// `to`. An existing database in `to` wins: the copy in `from` is deleted. A failed move of the
// avatars is ignored.
void moveSharedStorage(const QString& from, const QString& to);
void moveSharedStorageOutOfDocuments(const PlatformFolders& folders);

// Renames `file` to `target`; across volumes (a failed rename) copies it to `target` + ".moving",
// renames that to `target` and deletes `file`.
void moveFile(const QString& file, const QString& target);

// The former folder of the secure key store's data file: "com.ravok.chatapp/Ravok" beside the
// folder "Ravok" that holds `applicationSupport` when that is ".../Ravok/Ravok"; else empty.
QString formerSupportDirectory(const QString& applicationSupport);
// Moves the data file `fileName` from `from` to `to` unless both are one folder, it is not in
// `from`, or `to` has one already; then removes `from` and its parent when they are empty.
void moveSecretsFile(const QString& from, const QString& to, const QString& fileName);
void moveSecretsOutOfFormerFolder(const QString& applicationSupport, const QString& fileName);
// The same for the secure key store of this installation; start-up calls it once, before anything
// reads the store.
void moveSecretsOutOfFormerFolder();

}  // namespace ravok::storage
