/*
 * Checks where the app's files belong and how files from older places get there. The first tests
 * only compare computed paths; the others write small files into a temporary folder, run a move
 * and look at what is left on both sides. Throughout, a file already at the target wins over the
 * one to be moved. The moves differ in what then happens to the source: an old database or avatar
 * folder is deleted, while a secrets file stays where it is.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>

#include "core/storage/database_hooks.h"
#include "core/storage/storage_paths.h"
#include "support/temp_dir.h"

using namespace ravok::storage;
using ravok::test::TempDir;

namespace {

// Creates the parent folders first and replaces an existing file. A failed ASSERT leaves only this
// helper, so the calling test goes on.
void writeFile(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(content);
}

// The marker keeps a missing file apart from an empty one and shows up in the failure message.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool exists(const QString& path) { return QFileInfo::exists(path); }

}  // namespace

// A non-empty LOCALAPPDATA comes first and gets /Ravok added. An empty one counts as unset, and
// then the support folder is used as it is, with the documents folder as the last resort.
TEST(StorageRoot, FollowsLocalAppDataElseApplicationSupportElseDocuments) {
  QProcessEnvironment withLocal;
  withLocal.insert("LOCALAPPDATA", "/users/ann/local");
  QProcessEnvironment emptyLocal;
  emptyLocal.insert("LOCALAPPDATA", "");
  EXPECT_EQ(resolveSharedStorageRoot("/docs", withLocal, "/support"), "/users/ann/local/Ravok");
  EXPECT_EQ(resolveSharedStorageRoot("/docs", emptyLocal, "/support"), "/support");
  EXPECT_EQ(resolveSharedStorageRoot("/docs", QProcessEnvironment(), "/support"), "/support");
  EXPECT_EQ(resolveSharedStorageRoot("/docs", QProcessEnvironment(), ""), "/docs");
  EXPECT_EQ(databaseFile("/support"), "/support/chat_app.db");
}

TEST(StorageRoot, DesktopMediaFoldersLieBesideTheStorageRoot) {
  EXPECT_EQ(DesktopMediaPlatformHooks("/local", "/support").mediaStoreFolders(),
            (QStringList{"/local/Ravok/media", "/local/Ravok/staging", "/local/Ravok/open"}));
  // Without a local folder the support folder is itself the root, so no Ravok part is added.
  EXPECT_EQ(DesktopMediaPlatformHooks("", "/support").mediaStoreFolders(),
            (QStringList{"/support/media", "/support/staging", "/support/open"}));
  EXPECT_EQ(DesktopMediaPlatformHooks("", "/support").pickupBoxFolder(), "");
}

// Old and new place are siblings, docs and root, in a temporary folder that each test has to
// itself. Neither exists until a test or a move creates it.
class StorageMoveTest : public ::testing::Test {
 protected:
  QString from(const QString& name = {}) const {
    return name.isEmpty() ? dir.filePath("docs") : dir.filePath("docs/" + name);
  }
  QString to(const QString& name = {}) const {
    return name.isEmpty() ? dir.filePath("root") : dir.filePath("root/" + name);
  }
  TempDir dir;
};

TEST_F(StorageMoveTest, ADatabaseAlreadyInTheRootWinsAndTheOldCopyGoes) {
  for (const char* f : {"chat_app.db", "chat_app.db-wal", "chat_app.db-shm"}) writeFile(from(f), "old");
  writeFile(to("chat_app.db"), "current");
  moveSharedStorage(from(), to());
  for (const char* f : {"chat_app.db", "chat_app.db-wal", "chat_app.db-shm"}) EXPECT_FALSE(exists(from(f))) << f;
  EXPECT_EQ(readFile(to("chat_app.db")), "current");
  // A write-ahead log belongs to one database file. The old log next to the current database could
  // make SQLite apply foreign pages to it.
  EXPECT_FALSE(exists(to("chat_app.db-wal")));
}

TEST_F(StorageMoveTest, TheDatabaseMovesWithTheSideFilesThatExist) {
  writeFile(from("chat_app.db"), "db");
  writeFile(from("chat_app.db-wal"), "wal");
  moveSharedStorage(from(), to());
  EXPECT_EQ(readFile(to("chat_app.db")), "db");
  EXPECT_EQ(readFile(to("chat_app.db-wal")), "wal");
  EXPECT_FALSE(exists(to("chat_app.db-shm")));
  EXPECT_FALSE(exists(from("chat_app.db")));
  // Nothing was written to the root before the move, so the move created it. The mask drops the
  // file type bits and leaves the permissions, which must be open to the owner only.
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(to()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(StorageMoveTest, AvatarsMoveUnlessTheRootHasThemAlready) {
  writeFile(from("avatars/user/u1"), "old face");
  moveSharedStorage(from(), to());
  EXPECT_EQ(readFile(to("avatars/user/u1")), "old face");
  EXPECT_FALSE(exists(from("avatars")));

  // Now both sides have avatars. The folders are not merged: u2 disappears with the old folder and
  // u3 stays.
  writeFile(from("avatars/user/u2"), "stale");
  writeFile(to("avatars/user/u3"), "kept");
  moveSharedStorage(from(), to());
  EXPECT_FALSE(exists(from("avatars")));
  EXPECT_FALSE(exists(to("avatars/user/u2")));
  EXPECT_EQ(readFile(to("avatars/user/u3")), "kept");
}

TEST_F(StorageMoveTest, NothingHappensWhenDocumentsIsTheRoot) {
  writeFile(from("chat_app.db"), "db");
  writeFile(from("avatars/a"), "a");
  // The same folder in another spelling, which a plain text comparison would take for a different
  // one. The database would then count as already present in the root, and the only copy would be
  // deleted as the old one.
  moveSharedStorage(from(), from() + "/.");
  EXPECT_EQ(readFile(from("chat_app.db")), "db");
  EXPECT_EQ(readFile(from("avatars/a")), "a");
}

TEST_F(StorageMoveTest, TheMoveOutOfDocumentsTargetsTheStorageRoot) {
  writeFile(from("chat_app.db"), "");
  // The environment is empty, so the storage root is the support folder, here to().
  PlatformFolders folders{from(), to(), QProcessEnvironment(), dir.filePath("tmp")};
  moveSharedStorageOutOfDocuments(folders);
  EXPECT_TRUE(exists(to("chat_app.db")));
  EXPECT_FALSE(exists(from("chat_app.db")));
}

TEST_F(StorageMoveTest, AMoveAcrossVolumesCopiesThroughAMovingFile) {
  TempDir other;  // usually on another file system than /dev/shm
  // The process id keeps test runs at the same time from sharing the file.
  const QString shm = "/dev/shm/ravok-move-test-" + QString::number(::getpid());
  QFile source(shm);
  if (!source.open(QIODevice::WriteOnly)) GTEST_SKIP() << "no /dev/shm here";
  source.write("payload");
  source.close();
  moveFile(shm, other.filePath("moved"));
  EXPECT_EQ(readFile(other.filePath("moved")), "payload");
  EXPECT_FALSE(exists(shm));
  // The copy is built under the name with .moving added, and that file must not be left behind.
  EXPECT_FALSE(exists(other.filePath("moved.moving")));
}

// Both of the last two folders must be called Ravok. The outer one is then replaced by
// com.ravok.chatapp, and any other path gives an empty string.
TEST_F(StorageMoveTest, TheFormerSecretsFolderIsFoundOnlyBesideRavokRavok) {
  EXPECT_EQ(formerSupportDirectory("/data/Ravok/Ravok"), "/data/com.ravok.chatapp/Ravok");
  EXPECT_EQ(formerSupportDirectory("/data/Ravok/Other"), "");
  EXPECT_EQ(formerSupportDirectory("/data/Other/Ravok"), "");
}

TEST_F(StorageMoveTest, SecretsFileMovesAndOnlyEmptyFormerFoldersGo) {
  const QString support = dir.filePath("data/Ravok/Ravok");
  const QString former = dir.filePath("data/com.ravok.chatapp/Ravok");
  writeFile(former + "/secure_store.dat", "secrets");
  moveSecretsOutOfFormerFolder(support, "secure_store.dat");
  EXPECT_EQ(readFile(support + "/secure_store.dat"), "secrets");
  // Once the file has moved, the former folder is empty and goes, and so does its parent, which
  // held nothing else.
  EXPECT_FALSE(exists(former));
  EXPECT_FALSE(exists(dir.filePath("data/com.ravok.chatapp")));

  // Present in both: nothing moves. A former folder with other files stays.
  writeFile(former + "/secure_store.dat", "older");
  writeFile(former + "/other.txt", "x");
  moveSecretsOutOfFormerFolder(support, "secure_store.dat");
  EXPECT_EQ(readFile(former + "/secure_store.dat"), "older");
  EXPECT_EQ(readFile(support + "/secure_store.dat"), "secrets");

  // With the target gone the older file can move, but other.txt still keeps both former folders in
  // place.
  QFile::remove(support + "/secure_store.dat");
  moveSecretsOutOfFormerFolder(support, "secure_store.dat");
  EXPECT_EQ(readFile(support + "/secure_store.dat"), "older");
  EXPECT_TRUE(exists(former + "/other.txt"));
  EXPECT_TRUE(exists(dir.filePath("data/com.ravok.chatapp")));
}
