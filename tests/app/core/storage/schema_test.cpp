/*
 * Checks that an older database file ends up with the same schema as a new one, either with its
 * rows kept (33 to 44) or after a wipe (32 and 20). writeOldFile builds today's schema and takes
 * it back step by step, runSql adds rows, openAndClose opens and so upgrades the file, and shapeOf
 * reduces the result to a map that can be compared with that of a fresh file. Other tests cover
 * failing upgrades, table constraints, quoting and the cost of inserts.
 */
#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>

#include "core/storage/schema.h"
#include "core/storage/tables.h"
#include "support/database_fixture.h"

using namespace ravok::storage;
using namespace ravok::storage::test;
using ravok::test::await;

namespace {

struct FixtureOptions {
  bool faceDirectoryHasDeleted = false;     // as some files of version 40 already have
  bool botSealsHaveWeeklyPrekeyId = false;  // as some files of version 43 already have
};

// Writes a file as the app of `version` (33 to 44) left it: today's schema taken back step by
// step, with every table that the upgrades add or change in its old shape.
void writeOldFile(const QString& path, int version, FixtureOptions options = {}) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  Connection c;
  c.open(path);
  // Set before BEGIN, since SQLite does not change this setting inside a transaction. It saves the
  // wait for the disk, which a file made for one test does not need.
  c.execute("PRAGMA synchronous = OFF");
  c.execute("BEGIN");
  schema::createSchema(c);
  QStringList sql;
  sql << "DROP INDEX message_reactions_waiting_idx";  // no version had it: files gain it on open
  // The conditions run from the newest version down and do not exclude each other: a file of 44
  // meets just this one, one of 33 nearly all of them.
  if (version < 45) sql << "DROP TABLE blocked_users";
  if (version < 44) {
    sql << "DROP TABLE opened_first_messages";
    if (!options.botSealsHaveWeeklyPrekeyId) sql << "ALTER TABLE opened_bot_seals DROP COLUMN weekly_prekey_id";
  }
  if (version < 43) sql << "DROP INDEX messages_reply_to_idx";
  if (version < 42) {
    // Built anew rather than altered: the old table has a nullable channel_id and lacks the
    // conversation and message columns that the upgrade has to fill in.
    sql << "DROP TABLE media_files"
        << "CREATE TABLE media_files (storage_key TEXT NOT NULL PRIMARY KEY, filename TEXT NOT NULL, "
           "size_bytes INTEGER NOT NULL, saved_at INTEGER NOT NULL, channel_id TEXT NULL, expires_at INTEGER NULL)";
  }
  if (version < 41 && !options.faceDirectoryHasDeleted) sql << "ALTER TABLE face_directory DROP COLUMN deleted";
  if (version < 40) {
    sql << "ALTER TABLE conversations DROP COLUMN read_at";
    // Only 39 has the table without this column; below 39 the whole table is dropped next.
    if (version == 39) sql << "ALTER TABLE message_reactions DROP COLUMN waiting_since";
  }
  if (version < 39) sql << "DROP TABLE message_reactions";
  if (version < 38) {
    sql << "ALTER TABLE conversations DROP COLUMN group_admin_id"
        << "ALTER TABLE server_channels DROP COLUMN moderators";
  }
  if (version < 37)
    sql << "ALTER TABLE messages DROP COLUMN deleted_by"
        << "ALTER TABLE messages DROP COLUMN quote_deleted";
  if (version < 36)
    sql << "ALTER TABLE messages DROP COLUMN edited_at"
        << "DROP TABLE held_changes";
  if (version < 35) {
    for (const char* col : {"reply_to", "quote_author_id", "quote_text", "quote_kind", "quote_file_name"}) {
      sql << QString("ALTER TABLE messages DROP COLUMN %1").arg(col);
    }
  }
  if (version < 34) {
    sql << "DROP TABLE device_high_water"
        << "DROP TABLE predate_conversations"
        << "DROP TABLE app_flags"
        << "DROP TABLE known_devices";
  }
  // The version is part of the transaction, so the file gets the old shape and the old number
  // together or not at all.
  sql << QString("PRAGMA user_version = %1").arg(version) << "COMMIT";
  c.executeScript(sql.join(";\n"));
}

// Columns (name, type, not null, default, key position) of every table, and every index.
std::map<QString, QStringList> shapeOf(const QString& path) {
  Connection c;
  c.open(path);
  std::map<QString, QStringList> shape;
  const auto tables = c.select("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name",
                               [](const Row& r) { return r.value<QString>(0); });
  for (const QString& table : tables) {
    // One entry per column, such as "storage_key TEXT 1 - 1" for a NOT NULL text key without a
    // default.
    QStringList columns;
    c.forEach(QString("PRAGMA table_info(\"%1\")").arg(table), [&](const Row& r) {
      columns << QString("%1 %2 %3 %4 %5")
                     .arg(r.value<QString>("name"), r.value<QString>("type"))
                     .arg(r.value<qint64>("notnull"))
                     .arg(r.value<std::optional<QString>>("dflt_value").value_or("-"))
                     .arg(r.value<qint64>("pk"));
    });
    // Columns added by an upgrade stand at the end of their table, while a new file may have them
    // elsewhere; sorting leaves position out of the comparison.
    columns.sort();
    shape[table] = columns;
  }
  // Indexes that SQLite makes itself for keys have no SQL and are left out. The others are
  // compared by their text, so an index of the right name with another definition counts as
  // different.
  c.forEach("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL",
            [&](const Row& r) { shape["index " + r.value<QString>(0)] = QStringList{r.value<QString>(1)}; });
  return shape;
}

}  // namespace

class SchemaTest : public DatabaseTest {
 protected:
  // Opening runs the upgrade. Closing and dropping the object leaves the file free to be replaced
  // or read through a plain Connection.
  void openAndClose() {
    await(database().open());
    await(database().close());
    db.reset();
  }
  QString freshPath() { return dir.filePath("fresh/chat_app.db"); }
  // The shape to compare with comes from createSchema alone, in a folder of its own, so no upgrade
  // step has a part in it.
  std::map<QString, QStringList> freshShape() {
    QDir().mkpath(dir.filePath("fresh"));
    Connection c;
    c.open(freshPath());
    schema::createSchema(c);
    c.close();
    return shapeOf(freshPath());
  }
};

TEST_F(SchemaTest, CreatingTheSchemaTwiceChangesNothing) {
  const auto once = freshShape();
  Connection c;
  c.open(freshPath());
  const auto sqlBefore = c.select("SELECT sql FROM sqlite_master ORDER BY name",
                                  [](const Row& r) { return r.value<std::optional<QString>>(0); });
  schema::createSchema(c);
  EXPECT_EQ(c.select("SELECT sql FROM sqlite_master ORDER BY name",
                     [](const Row& r) { return r.value<std::optional<QString>>(0); }),
            sqlBefore);
  c.close();
  EXPECT_EQ(shapeOf(freshPath()), once);
}

TEST_F(SchemaTest, RawTablesKeepTheirConstraints) {
  await(database().open());
  auto refused = [&](const char* sql) {
    return await(database().run([sql](Connection& c) {
      try {
        c.execute(sql);
        return false;
      } catch (const SqliteError& e) {
        return e.resultCode() == SQLITE_CONSTRAINT;
      }
    }));
  };
  // Values three and four form one group, five and six another: filling both is refused, filling
  // neither is refused, and filling the second alone is accepted.
  EXPECT_TRUE(refused("INSERT INTO skipped_message_keys VALUES ('u', 1, x'01', x'02', 's', x'03', 1, x'04', 0)"));
  EXPECT_TRUE(refused("INSERT INTO skipped_message_keys VALUES ('u', 1, NULL, NULL, NULL, NULL, 1, x'04', 0)"));
  EXPECT_FALSE(refused("INSERT INTO skipped_message_keys VALUES ('u', 1, NULL, NULL, 's', x'03', 1, x'04', 0)"));

  const char* session =
      "INSERT INTO ratchet_sessions VALUES ('u', 1, %1, %2, x'00', x'00', x'00', NULL, NULL, 0, "
      "NULL, 0, 0, x'00', NULL, 0)";
  auto sessionSql = [&](const char* base, int active) { return QString(session).arg(base).arg(active).toUtf8(); };
  // The byte array behind the pointer lives until the end of the statement, which is enough
  // because refused waits for its job.
  EXPECT_FALSE(refused(sessionSql("x'01'", 1).constData()));
  // A second active row beside x'01' is refused, while the two inactive ones below may stand next
  // to it.
  EXPECT_TRUE(refused(sessionSql("x'02'", 1).constData()));
  EXPECT_FALSE(refused(sessionSql("x'03'", 0).constData()));
  EXPECT_FALSE(refused(sessionSql("x'04'", 0).constData()));

  const char* key = "INSERT INTO sender_keys VALUES ('s', 'u', 1, %1, x'00', 0, x'00', NULL, 0, 0, %2)";
  EXPECT_FALSE(refused(QString(key).arg("x'01'", "NULL").toUtf8().constData()));
  // Here a null in the last column plays the part of the active flag: a second one is refused, and
  // a row with 5 there is accepted.
  EXPECT_TRUE(refused(QString(key).arg("x'02'", "NULL").toUtf8().constData()));
  EXPECT_FALSE(refused(QString(key).arg("x'03'", "5").toUtf8().constData()));

  EXPECT_FALSE(refused("INSERT INTO avatar_cache (id, hash) VALUES ('u1', 'h')"));
  EXPECT_EQ(scalar(database(), "SELECT count(*) FROM avatar_cache WHERE kind = 'user'"), 1);

  const qint64 nowSeconds = QDateTime::currentSecsSinceEpoch();
  EXPECT_FALSE(refused("INSERT INTO memories (id, conversation_id, content_encrypted) VALUES ('m', 'c', x'00')"));
  EXPECT_NEAR(scalar(database(), "SELECT created_at FROM memories"), nowSeconds, 5);
}

TEST_F(SchemaTest, EveryOldVersionUpgradesToTheShapeOfANewFile) {
  const auto expected = freshShape();
  for (int version = 33; version <= 44; ++version) {
    SCOPED_TRACE(version);
    QFile::remove(dbPath());
    writeOldFile(dbPath(), version);
    // Names only columns that a file of 33 already has, so one statement fits every version in the
    // loop.
    runSql(dbPath(),
           "INSERT INTO messages (id, conversation_id, sender_id, content, msg_type, is_memory, unreadable, "
           "forwarded, created_at, status) VALUES ('m1', 'c1', 'u1', 'hello', 0, 0, 0, 0, 1700000000123, 2)");
    openAndClose();
    EXPECT_EQ(shapeOf(dbPath()), expected);

    await(database().open());
    const auto rows = await(database().run([](Connection& c) { return c.selectRows<Message>("WHERE id = 'm1'"); }));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].content, "hello");
    EXPECT_FALSE(rows[0].quoteDeleted);
    EXPECT_EQ(rows[0].replyTo, std::nullopt);
    EXPECT_EQ(rows[0].createdAt.toMSecsSinceEpoch(), 1700000000123);
    EXPECT_EQ(scalar(database(), "PRAGMA user_version"), 45);
    await(database().close());
    db.reset();
  }
}

TEST_F(SchemaTest, Version39GainsWaitingSinceAndReadAt) {
  writeOldFile(dbPath(), 39);
  runSql(dbPath(), "INSERT INTO message_reactions VALUES ('m1', 'u1', 'x', 5, 1)");
  openAndClose();
  Connection c;
  c.open(dbPath());
  // Two levels of optional: the outer one says that a row was found, the inner one whether its
  // column holds a value. The expected result is a row with a null.
  EXPECT_EQ(c.selectFirst("SELECT waiting_since FROM message_reactions",
                          [](const Row& r) { return r.value<std::optional<qint64>>(0); }),
            std::optional<std::optional<qint64>>(std::optional<qint64>()));
  EXPECT_EQ(c.selectFirst("SELECT count(*) FROM pragma_table_info('conversations') WHERE name = 'read_at'",
                          [](const Row& r) { return r.value<qint64>(0); }),
            1);
}

TEST_F(SchemaTest, ColumnsThatAlreadyExistAreLeftAlone) {
  // If the step added the column without looking, SQLite would refuse the duplicate name; if it
  // made the column anew, the stored 1 would be lost.
  writeOldFile(dbPath(), 40, {.faceDirectoryHasDeleted = true, .botSealsHaveWeeklyPrekeyId = false});
  runSql(dbPath(), "INSERT INTO face_directory (kind, id, source, deleted) VALUES ('user', 'u1', 'api', 1)");
  openAndClose();
  Connection c;
  c.open(dbPath());
  EXPECT_EQ(c.selectFirst("SELECT deleted FROM face_directory", [](const Row& r) { return r.value<qint64>(0); }), 1);
  c.close();

  QFile::remove(dbPath());
  writeOldFile(dbPath(), 43, {.faceDirectoryHasDeleted = false, .botSealsHaveWeeklyPrekeyId = true});
  runSql(dbPath(), "INSERT INTO opened_bot_seals VALUES (x'01', 10, 7)");
  openAndClose();
  c.open(dbPath());
  EXPECT_EQ(
      c.selectFirst("SELECT weekly_prekey_id FROM opened_bot_seals", [](const Row& r) { return r.value<qint64>(0); }),
      7);
  for (const char* table : {"opened_first_messages", "blocked_users"}) {
    EXPECT_EQ(c.selectFirst(
                  "SELECT count(*) FROM sqlite_master WHERE name = ?", [](const Row& r) { return r.value<qint64>(0); },
                  table),
              1)
        << table;
  }
}

TEST_F(SchemaTest, MediaFilesRebuildKeepsRowsAndIndexes) {
  writeOldFile(dbPath(), 41);
  // The index is made on the old table, as dropping a table drops its indexes and the rebuild has
  // to bring it back. k1 and k2 show both cases of channel_id: null becomes an empty conversation
  // id, c1 becomes conversation c1.
  runSql(dbPath(),
         "CREATE INDEX media_files_channel_idx ON media_files (channel_id);"
         "INSERT INTO media_files VALUES ('k1', 'a.png', 10, 1700000000, NULL, NULL);"
         "INSERT INTO media_files VALUES ('k2', 'b.png', 20, 1700000001, 'c1', 1800000000);");
  openAndClose();
  await(database().open());
  const auto rows =
      await(database().run([](Connection& c) { return c.selectRows<MediaFile>("ORDER BY storage_key"); }));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].conversationId, "");
  EXPECT_EQ(rows[0].messageId, "");
  EXPECT_EQ(rows[0].channelId, std::nullopt);
  EXPECT_EQ(rows[1].conversationId, "c1");
  EXPECT_EQ(rows[1].messageId, "");
  EXPECT_EQ(rows[1].sizeBytes, 20);
  EXPECT_EQ(rows[1].savedAt.toSecsSinceEpoch(), 1700000001);
  EXPECT_EQ(rows[1].expiresAt->toSecsSinceEpoch(), 1800000000);
  EXPECT_EQ(scalar(database(), "SELECT count(*) FROM sqlite_master WHERE name = 'media_files_channel_idx'"), 1);
  EXPECT_EQ(scalar(database(), "SELECT count(*) FROM sqlite_master WHERE name = 'tmp_for_copy_media_files'"), 0);
}

TEST_F(SchemaTest, Version33KeepsItsDataAndNewerFilesAreMarkedCurrent) {
  writeOldFile(dbPath(), 33);
  runSql(dbPath(), "INSERT INTO servers VALUES ('s1', 'Guild', 'owner', 1, NULL)");
  openAndClose();
  EXPECT_TRUE(keys->deleted.isEmpty());
  EXPECT_TRUE(emptying->calls.isEmpty());
  Connection c;
  c.open(dbPath());
  EXPECT_EQ(c.selectFirst("SELECT name FROM servers", [](const Row& r) { return r.value<QString>(0); }),
            QString("Guild"));
  // 46 is one above the current version. Such a file opens, keeps a table the app does not know,
  // and gets 45 written into it.
  c.executeScript("PRAGMA user_version = 46; CREATE TABLE from_the_future (x); INSERT INTO from_the_future VALUES (1)");
  c.close();

  openAndClose();
  c.open(dbPath());
  EXPECT_EQ(c.selectFirst("PRAGMA user_version", [](const Row& r) { return r.value<qint64>(0); }), 45);
  EXPECT_EQ(c.selectFirst("SELECT x FROM from_the_future", [](const Row& r) { return r.value<qint64>(0); }), 1);
  EXPECT_EQ(c.selectFirst("SELECT count(*) FROM servers", [](const Row& r) { return r.value<qint64>(0); }), 1);
}

TEST_F(SchemaTest, Version32IsWipedWithItsKeysAndFolders) {
  writeOldFile(dbPath(), 33);
  // writeOldFile reaches back to 33 at most, so a file of that shape is given the number 32
  // afterwards. The two odd tables test the quoting of names during the wipe: one has a quote
  // inside, and the other is named like the part before that quote.
  runSql(dbPath(),
         "INSERT INTO servers VALUES ('s1', 'Guild', 'owner', 1, NULL);"
         "CREATE TABLE \"odd\"\"name\" (x); INSERT INTO \"odd\"\"name\" VALUES (1);"
         "CREATE TABLE \"odd\" (y);"
         "PRAGMA user_version = 32;");
  const QString avatars = root() + "/avatars";
  const QStringList mediaFolders = media->mediaStoreFolders();
  for (const QString& folder : QStringList{avatars} + mediaFolders) {
    // A file one level down, so that emptying has to go deeper than the folder's own entries.
    QDir().mkpath(folder + "/sub");
    QFile f(folder + "/sub/file");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  openAndClose();

  EXPECT_EQ(keys->deleted, schema::upgradeWipeKeys());
  EXPECT_EQ(keys->deleted.size(), 19);
  ASSERT_EQ(emptying->calls.size(), 1);
  EXPECT_EQ(emptying->calls[0], QStringList{avatars} + mediaFolders);
  for (const QString& folder : QStringList{avatars} + mediaFolders) {
    EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    EXPECT_TRUE(QDir(folder).isEmpty()) << folder.toStdString();
  }
  Connection c;
  c.open(dbPath());
  EXPECT_EQ(c.selectFirst("PRAGMA user_version", [](const Row& r) { return r.value<qint64>(0); }), 45);
  EXPECT_EQ(c.selectFirst("SELECT count(*) FROM servers", [](const Row& r) { return r.value<qint64>(0); }), 0);
  EXPECT_EQ(c.selectFirst("SELECT count(*) FROM sqlite_master WHERE name LIKE 'odd%'",
                          [](const Row& r) { return r.value<qint64>(0); }),
            0);
  c.close();
  EXPECT_EQ(shapeOf(dbPath()), freshShape());
}

TEST_F(SchemaTest, AFailedWipeLeavesTheVersionToWipeAgain) {
  writeOldFile(dbPath(), 33);
  runSql(dbPath(), "PRAGMA user_version = 20");
  // Deleting this key fails, which stops the wipe with 6 deletions recorded instead of 19.
  keys->failOn = "owner_marker";
  EXPECT_ANY_THROW(await(database().open()));
  db.reset();
  EXPECT_EQ(keys->deleted.size(), 6);
  Connection c;
  c.open(dbPath());
  // The version is still 20, so the next opening again takes the file for one to be wiped and
  // starts over with all 19 keys.
  EXPECT_EQ(c.selectFirst("PRAGMA user_version", [](const Row& r) { return r.value<qint64>(0); }), 20);
  c.close();

  keys->failOn.clear();
  keys->deleted.clear();
  openAndClose();
  EXPECT_EQ(keys->deleted.size(), 19);
}

TEST_F(SchemaTest, AFailingUpgradeStepLeavesTheFileAsItWas) {
  writeOldFile(dbPath(), 37);
  runSql(dbPath(), "DROP TABLE server_channels");  // the step to 38 alters it
  // Whatever was done before the failing statement has to be undone as well: a column added on the
  // way to 38 would show in the shape, a raised number in user_version.
  const auto before = shapeOf(dbPath());
  EXPECT_ANY_THROW(await(database().open()));
  db.reset();
  EXPECT_EQ(shapeOf(dbPath()), before);
  Connection c;
  c.open(dbPath());
  EXPECT_EQ(c.selectFirst("PRAGMA user_version", [](const Row& r) { return r.value<qint64>(0); }), 37);
}

TEST(SchemaQuoting, IdentifiersAreQuotedWithInnerQuotesDoubled) {
  EXPECT_EQ(schema::quoteIdentifier("plain"), "\"plain\"");
  EXPECT_EQ(schema::quoteIdentifier("a\"b"), "\"a\"\"b\"");
  // With the inner quote doubled, the name cannot end early: everything up to the last quote stays
  // one identifier.
  EXPECT_EQ(schema::quoteIdentifier("x\"; DROP TABLE y; --"), "\"x\"\"; DROP TABLE y; --\"");
}

TEST_F(SchemaTest, FilesMissingAnIndexOrWithAnOlderReceiptIndexGetTheCurrentOnOpenAndKeepTheirVersion) {
  const auto expected = freshShape();
  // Same name, other definition: creating the index only if the name is missing would keep this
  // one.
  const QString older =
      "DROP INDEX messages_receipt_idx; CREATE INDEX messages_receipt_idx ON messages "
      "(conversation_id, sender_id, status, created_at) WHERE status IN (0, 1, 2)";
  // 44 goes through an upgrade, while 45 is current already, so the index has to be put right on
  // opening and not by a version step alone.
  for (int version : {44, 45}) {
    for (const QString& change :
         {QString("DROP INDEX messages_receipt_idx"), older, QString("DROP INDEX consumed_messages_at_idx")}) {
      SCOPED_TRACE(testing::Message() << version << ": " << change.toStdString());
      QFile::remove(dbPath());
      writeOldFile(dbPath(), version);
      runSql(dbPath(), change);
      openAndClose();
      EXPECT_EQ(shapeOf(dbPath()), expected);
      Connection c;
      c.open(dbPath());
      EXPECT_EQ(c.selectFirst("PRAGMA user_version", [](const Row& r) { return r.value<qint64>(0); }), 45);
    }
  }
}

TEST_F(SchemaTest, NoInsertBuildsATemporaryTablePerRow) {
  // A partial index term or a CHECK with a list of three or more values makes SQLite fill a temporary
  // table on every insert, which costs more than an index: no table of the schema may have one.
  QDir().mkpath(QFileInfo(dbPath()).absolutePath());
  Connection c;
  c.open(dbPath());
  schema::createSchema(c);
  const auto tables = c.select("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'",
                               [](const Row& r) { return r.value<QString>(0); });
  // Guards the loop below, which would pass without checking anything if the list came back empty.
  ASSERT_GT(tables.size(), 30u);
  for (const QString& table : tables) {
    int temporary = 0;
    // EXPLAIN lists the instructions without running them, so no row is written and missing NOT
    // NULL values do not matter. DEFAULT VALUES fits a table without naming its columns.
    c.forEach(QString("EXPLAIN INSERT INTO %1 DEFAULT VALUES").arg(schema::quoteIdentifier(table)), [&](const Row& r) {
      if (r.value<QString>("opcode") == "OpenEphemeral") ++temporary;
    });
    EXPECT_EQ(temporary, 0) << table.toStdString();
  }
}
