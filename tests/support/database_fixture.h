#pragma once
// A database in a temporary folder with fakes for what it calls on the platform (the secure store's
// key deletion, emptying folders, the media hooks): the setup every test that needs an AppDatabase
// starts from, and a gtest fixture over it for the storage tests.

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QSet>
#include <memory>

#include "core/storage/app_database.h"
#include "support/fake_clock.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"

namespace ravok::storage::test {

class FakeKeyStore final : public KeyMaterialStore {
 public:
  QCoro::Task<void> deleteKey(QString key) override {
    if (failOn == key) throw std::runtime_error("secure store unavailable");
    deleted << key;
    co_return;
  }
  QStringList deleted;
  QString failOn;
};

// Records which folders it was asked to empty, then empties them on disk.
class RecordingEmptying final : public FolderEmptying {
 public:
  QCoro::Task<void> empty(QStringList folders) override {
    calls << folders;
    co_await disk.empty(folders);
  }
  QList<QStringList> calls;
  DiskFolderEmptying disk;
};

class FakeMediaHooks final : public MediaPlatformHooks {
 public:
  explicit FakeMediaHooks(QString base) : base_(std::move(base)) {}
  QCoro::Task<void> excludeFromBackup(QString path) override {
    excluded << path;
    co_return;
  }
  QStringList mediaStoreFolders() const override { return {base_ + "/media", base_ + "/staging", base_ + "/open"}; }
  QString pickupBoxFolder() const override { return {}; }
  QStringList excluded;

 private:
  QString base_;
};

// The fakes a test database calls; any left empty are made fresh (the media hooks under "mediaroot").
struct DatabaseFakes {
  std::shared_ptr<FakeKeyStore> keys;
  std::shared_ptr<RecordingEmptying> emptying;
  std::shared_ptr<FakeMediaHooks> media;
};

// A database in `dir` ("docs", "support" as the storage root, "tmp") on `clock`, with `fakes`.
AppDatabase::Setup testDatabaseSetup(const ravok::test::TempDir& dir, ravok::test::FakeClock& clock,
                                     DatabaseFakes fakes = {});
// The same in a folder that outlives the test (a process started again finds its data there).
AppDatabase::Setup testDatabaseSetup(const QString& folder, Clock& clock, DatabaseFakes fakes = {});

class DatabaseTest : public ::testing::Test {
 protected:
  DatabaseTest()
      : clock(1'700'000'000'123),
        keys(std::make_shared<FakeKeyStore>()),
        emptying(std::make_shared<RecordingEmptying>()),
        media(std::make_shared<FakeMediaHooks>(dir.filePath("mediaroot"))) {}

  AppDatabase::Setup setup(int busyTimeoutMs = 5000) {
    AppDatabase::Setup s = testDatabaseSetup(dir, clock, {keys, emptying, media});
    s.busyTimeoutMs = busyTimeoutMs;
    return s;
  }

  AppDatabase& database(int busyTimeoutMs = 5000) {
    if (!db) db = std::make_unique<AppDatabase>(setup(busyTimeoutMs));
    return *db;
  }

  QString root() const { return dir.filePath("support"); }
  QString dbPath() const { return dir.filePath("support/chat_app.db"); }

  ravok::test::TempDir dir;
  ravok::test::FakeClock clock;
  std::shared_ptr<FakeKeyStore> keys;
  std::shared_ptr<RecordingEmptying> emptying;
  std::shared_ptr<FakeMediaHooks> media;
  std::unique_ptr<AppDatabase> db;
};

// Runs `sql` on its own connection to `path` (fixtures and outside readers).
inline void runSql(const QString& path, const QString& sql) {
  Connection c;
  c.open(path);
  c.executeScript(sql);
}

inline qint64 scalar(AppDatabase& db, QString sql) {
  return ravok::test::await(db.run([sql](Connection& c) {
    return c.selectFirst(sql, [](const Row& r) { return r.value<qint64>(0); }).value_or(-1);
  }));
}

}  // namespace ravok::storage::test
