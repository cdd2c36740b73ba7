/*
 * Checks the records and companions of the database tables against a real SQLite database:
 * defaults, required columns, NULLs, time resolution, and the JSON and text forms. Most tests
 * insert a companion, read it back as a record, and then often ask SQLite directly with scalar(),
 * so that two errors that cancel out in writing and reading still show. Work on the database goes
 * through run(), whose errors come out of await() in the test. The last test needs no database and
 * compares local time conversion with Qt's own across several time zones.
 */
#include <sqlite3.h>
#include <QJsonArray>
#include <QTimeZone>
#include <ctime>
#include <thread>
#include <tuple>

#include "core/storage/tables.h"
#include "support/database_fixture.h"

using namespace ravok::storage;
using namespace ravok::storage::test;
using ravok::test::await;

namespace {

// Takes times with or without milliseconds. A trailing Z makes the result UTC; text that cannot be
// parsed gives an invalid QDateTime.
QDateTime at(const char* iso) { return QDateTime::fromString(iso, Qt::ISODateWithMs); }

// The lambda holds copies of the companion and mode, so it does not depend on this call's
// parameters. Awaiting the run means that the row is stored on return, or that the error is thrown
// here.
template <typename Companion>
void insertRow(AppDatabase& db, Companion companion, InsertMode mode = InsertMode::Insert) {
  await(db.run([companion, mode](Connection& c) { c.insert(companion, mode); }));
}

// The tail is SQL that follows the SELECT, such as a WHERE or ORDER BY clause. Without an ORDER BY
// the row order is not promised, so tests with several rows should ask for one.
template <typename Record>
std::vector<Record> rowsOf(AppDatabase& db, QString tail = {}) {
  return await(db.run([tail](Connection& c) { return c.selectRows<Record>(tail); }));
}

}  // namespace

class TablesTest : public DatabaseTest {
 protected:
  void SetUp() override { await(database().open()); }
};

TEST_F(TablesTest, RecordsListTheColumnsOfTheirTablesInOrder) {
  for (const TableInfo* table : generatedTables()) {
    SCOPED_TRACE(table->name);
    const QString name = QString::fromUtf8(table->name);
    const auto columns = await(database().run([name](Connection& c) {
      return c.select(QString("PRAGMA table_info(\"%1\")").arg(name),
                      [](const Row& r) { return r.value<QString>("name"); });
    }));
    QStringList expected;
    for (const char* column : table->columns) expected << column;
    EXPECT_EQ(QStringList(columns.begin(), columns.end()), expected);
  }
  QStringList order;
  for (const TableInfo* table : generatedTables()) order << table->name;
  EXPECT_EQ(order, (QStringList{"messages", "message_reactions", "memories", "outbox", "conversations", "media_files",
                                "attachment_uploads", "friends", "friend_requests", "user_audio_prefs"}));
}

TEST_F(TablesTest, AMessageWithoutItsTimeGetsTheWritersMillisecondsAndNoAttachment) {
  insertRow(database(), MessagesCompanion::insert("m1", "c1", "u1", "hi", 0, 0));
  const auto rows = rowsOf<Message>(database());
  ASSERT_EQ(rows.size(), 1u);
  // The default time comes from the fixture's clock, so it can be compared exactly, to the
  // millisecond.
  EXPECT_EQ(rows[0].createdAt.toMSecsSinceEpoch(), clock.nowMs());
  EXPECT_EQ(rows[0].attachment, std::nullopt);
  // Counts in SQL as well, because the record alone would not show whether a real NULL was stored.
  EXPECT_EQ(scalar(database(), "SELECT count(*) FROM messages WHERE attachment IS NULL"), 1);

  // An empty attachment is an empty blob, not NULL.
  insertRow(database(), MessagesCompanion::insert("m2", "c1", "u1", "hi", 0, 0, {}, {}, std::optional(QByteArray())));
  EXPECT_EQ(scalar(database(), "SELECT count(*) FROM messages WHERE attachment IS NOT NULL"), 1);
  EXPECT_EQ(rowsOf<Message>(database(), "WHERE id = 'm2'")[0].attachment, QByteArray(""));
}

TEST_F(TablesTest, ADuplicateIdIsRefusedAndNothingIsReplaced) {
  insertRow(database(), MessagesCompanion::insert("m1", "c1", "u1", "first", 0, 0));
  try {
    insertRow(database(), MessagesCompanion::insert("m1", "c1", "u1", "second", 0, 0));
    // Reached only if the second insert succeeds. Without it the test would pass when no error is
    // thrown.
    ADD_FAILURE() << "no error";
  } catch (const SqliteError& e) {
    // The extended code tells a clash of primary keys from other broken constraints, for which the
    // basic code is the same.
    EXPECT_EQ(e.extendedCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
  }
  EXPECT_EQ(rowsOf<Message>(database())[0].content, "first");
}

TEST_F(TablesTest, InsertsWithoutRequiredColumnsAreRefusedBeforeAnySql) {
  MessagesCompanion noStatus = MessagesCompanion::insert("m1", "c1", "u1", "hi", 0, 0);
  // insert() fills every required slot, so one has to be emptied by hand to reach the check.
  noStatus.status = Value<qint64>::absent();
  EXPECT_THROW(insertRow(database(), noStatus), InvalidDataError);
  ConversationsCompanion noParticipant;
  noParticipant.id = QString("c1");
  EXPECT_THROW(insertRow(database(), noParticipant), InvalidDataError);
  // A time that is given but invalid is refused. It is not treated as left out, which would have
  // stored the default time.
  MessagesCompanion badTime = MessagesCompanion::insert("m1", "c1", "u1", "hi", 0, 0, QDateTime());
  EXPECT_THROW(insertRow(database(), badTime), InvalidDataError);
  EXPECT_TRUE(rowsOf<Message>(database()).empty());
}

TEST_F(TablesTest, ConversationDefaultsAndSecondResolutionOfTheLastMessageTime) {
  insertRow(database(), ConversationsCompanion::insert("c1", "u2"));
  const auto rows = rowsOf<Conversation>(database());
  ASSERT_EQ(rows.size(), 1u);
  // Only the id and the participant were given, so these values are defaults: zero counts, the
  // type direct, and null for the rest.
  EXPECT_EQ(rows[0].unreadCount, 0);
  EXPECT_EQ(rows[0].convType, "direct");
  EXPECT_EQ(rows[0].memberCount, 0);
  EXPECT_EQ(rows[0].participantName, std::nullopt);
  EXPECT_EQ(rows[0].lastMessageAt, std::nullopt);
  EXPECT_EQ(rows[0].readAt, std::nullopt);
  EXPECT_EQ(scalar(database(),
                   "SELECT count(*) FROM conversations WHERE participant_name IS NULL AND "
                   "member_ids_json IS NULL AND group_name IS NULL AND group_admin_id IS NULL"),
            1);

  // The 999 milliseconds tell the two tables apart: conversations keep whole seconds, messages
  // keep milliseconds. Rounding to the nearest second would give 12:00:01 instead of 12:00:00.
  const QDateTime noon = at("2024-03-01T12:00:00.999Z");
  ConversationsCompanion touch;
  touch.lastMessageAt = std::optional(noon);
  await(database().run([touch](Connection& c) { c.update(touch, "id = ?", "c1"); }));
  insertRow(database(), MessagesCompanion::insert("m1", "c1", "u1", "hi", 0, 0, noon));
  EXPECT_EQ(rowsOf<Conversation>(database())[0].lastMessageAt, at("2024-03-01T12:00:00.000Z"));
  EXPECT_EQ(rowsOf<Message>(database())[0].createdAt, noon);
  EXPECT_EQ(scalar(database(), "SELECT last_message_at FROM conversations"), noon.toMSecsSinceEpoch() / 1000);
  // Before the epoch a time still rounds down to its second.
  touch.lastMessageAt = std::optional(QDateTime::fromMSecsSinceEpoch(-1500));
  await(database().run([touch](Connection& c) { c.update(touch, "id = ?", "c1"); }));
  // -1500 ms is -1.5 s, which rounds down to -2. Plain integer division would cut it to -1, a
  // second too late.
  EXPECT_EQ(scalar(database(), "SELECT last_message_at FROM conversations"), -2);
}

TEST_F(TablesTest, AbsentSlotsKeepStoredValuesAndPresentNullsClearThem) {
  MessagesCompanion reply =
      MessagesCompanion::insert("m1", "c1", "u1", "hi", 0, 0)
          .copyWith(QString("m0"), QString("u2"), QString("quoted"), qint64(1), QString("a.png"), false);
  insertRow(database(), reply);
  // Only the three slots set below are written by the update. The quote fields stay absent, so
  // they must keep the values of the reply.
  MessagesCompanion tombstone;
  tombstone.deletedBy = std::optional(MessageDeletedBy::author);
  tombstone.content = QString("");
  // This makes the slot present with a null in it, which clears the column. An absent slot would
  // leave m0 in place.
  tombstone.replyTo = std::nullopt;
  await(database().run([tombstone](Connection& c) { c.update(tombstone, "id = ?", "m1"); }));
  const Message m = rowsOf<Message>(database())[0];
  EXPECT_EQ(m.deletedBy, MessageDeletedBy::author);
  EXPECT_EQ(m.replyTo, std::nullopt);
  EXPECT_EQ(m.quoteText, QString("quoted"));
  EXPECT_EQ(m.quoteKind, 1);
  EXPECT_EQ(scalar(database(), "SELECT count(*) FROM messages WHERE deleted_by = 'author'"), 1);

  // Raw SQL gets past the typed companion and stores a word that the enum does not have. Reading
  // such a row must fail, not fall back to some value.
  await(database().run([](Connection& c) { c.execute("UPDATE messages SET deleted_by = 'nobody'"); }));
  EXPECT_THROW(rowsOf<Message>(database()), InvalidDataError);
}

TEST_F(TablesTest, RowsMapByAliasedColumnNames) {
  insertRow(database(), MessagesCompanion::insert("m1", "c1", "u1", "hi", 0, 2));
  const auto rows = await(database().run([](Connection& c) {
    // The row offers an id three times: as m.id, as id from m.* and as 'x'. With the prefix m the
    // aliased one must be taken. The status has no prefixed alias here, so it has to be found
    // under its plain name.
    return c.select(
        "SELECT m.id AS \"m.id\", m.conversation_id AS \"m.conversation_id\", m.*, 'x' AS id "
        "FROM messages m",
        [](const Row& r) { return Message::fromRow(r, "m"); });
  }));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, "m1");
  EXPECT_EQ(rows[0].status, 2);
  // A NULL where the column may hold none is an error.
  EXPECT_THROW(await(database().run([](Connection& c) {
                 // Two columns are called id, and the NULL one stands before the real one from
                 // m.*, so it is the one that the lookup by name meets.
                 return c.select("SELECT NULL AS id, m.* FROM messages m",
                                 [](const Row& r) { return Message::fromRow(r); });
               })),
               InvalidDataError);
}

TEST_F(TablesTest, MediaFilesKeyByStorageKeyConversationAndMessage) {
  insertRow(database(), MediaFilesCompanion::insert("k1", "a.png", 10));
  // The same storage key again, but for another conversation and message, so this is a second row
  // and no conflict.
  insertRow(database(), MediaFilesCompanion::insert("k1", "a.png", 10, QString("c1"), QString("m1")));
  auto rows = rowsOf<MediaFile>(database(), "ORDER BY rowid");
  ASSERT_EQ(rows.size(), 2u);
  // Ids left out are stored as empty text. SQLite treats NULLs in a unique key as different from
  // each other, so NULL ids would let the same entry in twice.
  EXPECT_EQ(rows[0].conversationId, "");
  EXPECT_EQ(rows[0].messageId, "");
  // This default follows the system clock, not the fixture's, hence the tolerance of five seconds.
  EXPECT_NEAR(rows[0].savedAt.toSecsSinceEpoch(), QDateTime::currentSecsSinceEpoch(), 5);

  // Saving again upserts: one row with the later values.
  const QDateTime later = at("2030-01-01T00:00:00Z");
  insertRow(
      database(),
      MediaFilesCompanion::insert("k1", "b.png", 20, QString("c1"), QString("m1"), later, std::nullopt, std::nullopt),
      InsertMode::Upsert);
  // The filter leaves out the first row, which has an empty message id. A count of one shows that
  // the upsert changed the k1, c1, m1 row and added none.
  rows = rowsOf<MediaFile>(database(), "WHERE message_id = 'm1'");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].filename, "b.png");
  EXPECT_EQ(rows[0].savedAt, later);

  // A record inserted as it is: its null columns take their defaults.
  const MediaFile copy = rows[0].copyWith("c2", "m2");
  insertRow(database(), MediaFilesCompanion::fromRecord(copy));
  EXPECT_EQ(rowsOf<MediaFile>(database(), "WHERE conversation_id = 'c2'").at(0), copy);
  EXPECT_FALSE(MediaFilesCompanion::fromRecord(copy).channelId.present());
}

TEST_F(TablesTest, AStagedUploadStartsWithTheDefaults) {
  const QDateTime staged = at("2024-05-01T10:00:00Z");
  insertRow(database(),
            AttachmentUploadsCompanion::insert("b1", "m1", "c1", QByteArray(32, 'k'), "desc", 100,
                                               staged.addSecs(23 * 3600), QString("dm"), std::nullopt, staged));
  const auto rows = rowsOf<AttachmentUpload>(database());
  ASSERT_EQ(rows.size(), 1u);
  const AttachmentUpload& u = rows[0];
  EXPECT_EQ(u.partSize, 0);
  EXPECT_EQ(u.partsJson, "[]");
  EXPECT_EQ(u.attachmentId, std::nullopt);
  EXPECT_EQ(u.storageKey, std::nullopt);
  EXPECT_EQ(u.uploadId, std::nullopt);
  EXPECT_EQ(u.mintExpiresAt, std::nullopt);
  EXPECT_EQ(u.committedExpiresAt, std::nullopt);
  // The deadline was given as 23 hours after the staging time: 10:00 on 1 May plus 23 hours is
  // 09:00 on 2 May.
  EXPECT_EQ(u.deadlineAt, at("2024-05-02T09:00:00Z"));
  EXPECT_EQ(u.blobKey, QByteArray(32, 'k'));
}

TEST_F(TablesTest, SecondsDefaultsOfOutboxRequestsAndTheOtherTables) {
  insertRow(database(), OutboxCompanion::insert("o1", "c1", "sealed", "[\"u2\"]"));
  insertRow(database(), FriendRequestsCompanion::insert("u2", "in"));
  UserAudioPrefsCompanion pref;
  pref.userId = QString("u3");
  insertRow(database(), pref);
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  // scalar() returns the number as stored, so this also proves the unit: a time in milliseconds
  // would be about a thousand times too large.
  EXPECT_NEAR(scalar(database(), "SELECT queued_at FROM outbox"), now, 5);
  EXPECT_NEAR(scalar(database(), "SELECT created_at FROM friend_requests"), now, 5);
  EXPECT_EQ(rowsOf<OutboxData>(database())[0].retryCount, 0);
  const auto prefs = rowsOf<UserAudioPref>(database());
  EXPECT_EQ(prefs[0].volume, 1.0);
  EXPECT_FALSE(prefs[0].muted);
}

TEST_F(TablesTest, TextAndJsonForms) {
  MessageReaction r;
  r.messageId = "m1";
  r.reactorId = "u1";
  r.emoji = "👍";
  r.serverTs = QDateTime::fromMSecsSinceEpoch(1700000000123);
  r.reacted = true;
  const QJsonObject json = r.toJson();
  EXPECT_EQ(json["serverTs"].toInteger(), 1700000000123);
  // A missing key would read as undefined, for which isNull() is false, so this also shows that
  // the key is written.
  EXPECT_TRUE(json["waitingSince"].isNull());
  EXPECT_EQ(json["reacted"].toBool(), true);
  // Start and end are compared separately, so that the text form of the time between them does not
  // matter.
  EXPECT_TRUE(r.toString().startsWith("MessageReaction(messageId: m1, reactorId: u1, emoji: 👍, serverTs: "));
  EXPECT_TRUE(r.toString().endsWith("reacted: true, waitingSince: null)"));

  OutboxData o;
  // The length is passed because the bytes are data, not text. In JSON they become an array of
  // numbers, one per byte.
  o.ciphertext = QByteArray("\x01\x02", 2);
  EXPECT_EQ(o.toJson()["ciphertext"].toArray(), (QJsonArray{1, 2}));
  EXPECT_TRUE(OutboxCompanion::insert("o1", "c1", "x", "[]")
                  .toString()
                  .endsWith("retryCount: Value.absent(), queuedAt: Value.absent(), rowid: Value.absent())"));

  MessageReaction same = r;
  EXPECT_EQ(same, r);
  // Equal records must have equal hashes, or a QHash or QSet would hold the same record twice.
  EXPECT_EQ(qHash(same), qHash(r));
  // The only difference is now a time of 1 ms after the epoch against none, which must be enough
  // to make the records unequal.
  same.waitingSince = QDateTime::fromMSecsSinceEpoch(1);
  EXPECT_NE(same, r);
}

TEST_F(TablesTest, ValuesAreReadInTheFormAskedForAndOnlyANullIsNone) {
  // Every value that could stand for a NULL (0, 0.0, an empty text or blob) beside a NULL.
  const auto rows = await(database().run([](Connection& c) {
    c.execute("CREATE TABLE probe (n INTEGER, r REAL, t TEXT, b BLOB)");
    c.execute("INSERT INTO probe VALUES (0, 0.0, '', X''), (NULL, NULL, NULL, NULL), (7, 2.5, 'same', X'01')");
    c.execute("INSERT INTO probe VALUES (8, 1.0, 'same', X'02'), (9, 1.0, 'other', X'03')");
    // The checks below go by row number, so the order of insertion is asked for explicitly. Row 0
    // holds the zeros and empties, row 1 the NULLs, and rows 2 to 4 the ordinary values.
    return c.select("SELECT n, r, t, b FROM probe ORDER BY rowid", [](const Row& r) {
      return std::make_tuple(r.value<std::optional<qint64>>(0), r.value<std::optional<double>>(1),
                             r.value<std::optional<QString>>(2), r.value<std::optional<QByteArray>>(3));
    });
  }));
  ASSERT_EQ(rows.size(), 5u);
  // QString and QByteArray treat null and empty as equal, so what this row proves is that each
  // optional holds a value.
  EXPECT_EQ(rows[0], std::make_tuple(std::optional<qint64>(0), std::optional<double>(0.0),
                                     std::optional<QString>(QString()), std::optional<QByteArray>(QByteArray())));
  // The condition is false only if all four optionals are empty, so one stray value fails the
  // check.
  EXPECT_FALSE(std::get<0>(rows[1]) || std::get<1>(rows[1]) || std::get<2>(rows[1]) || std::get<3>(rows[1]));
  // A text that repeats from row to row reads the same, and so does the one after it.
  EXPECT_EQ(std::get<2>(rows[2]), QStringLiteral("same"));
  EXPECT_EQ(std::get<2>(rows[3]), QStringLiteral("same"));
  EXPECT_EQ(std::get<2>(rows[4]), QStringLiteral("other"));
  EXPECT_EQ(std::get<3>(rows[4]), QByteArray("\x03"));
  // A NULL where a value must be is refused, whatever the form asked for.
  for (const char* column : {"n", "r", "t", "b"}) {
    // Only the second row has a NULL in n, and its other columns are NULL too. A column name
    // cannot be a bound parameter, so it is put into the text.
    const QString sql = QStringLiteral("SELECT %1 FROM probe WHERE n IS NULL").arg(QLatin1String(column));
    EXPECT_THROW(await(database().run([sql](Connection& c) {
                   c.forEach(sql, [](const Row& r) {
                     r.value<qint64>(0);
                     r.value<double>(0);
                     r.value<QString>(0);
                     r.value<QByteArray>(0);
                   });
                 })),
                 InvalidDataError)
        << column;
  }
}

// Texts that take turns from row to row (two senders, a few, more than are kept, each new, with
// NULLs and lookalikes between) read back as stored, whatever the statement kept of the rows before.
TEST_F(TablesTest, TextsTakingTurnsReadBackAsStored) {
  // Each inner list is the content of one column, top to bottom. The last one mixes NULL, empty
  // text and near matches: xx and xé have the same number of characters and the same first one, so
  // comparing only those would confuse them.
  const std::vector<std::vector<std::optional<QString>>> columns = {
      {"ann", "bob", "ann", "bob", "ann", "bob", "ann", "bob"},
      {"a", "b", "c", "a", "b", "c", "a", "b", "c", "c", "a"},
      {"p", "q", "r", "s", "t", "u", "p", "q", "r", "s", "t", "u", "p"},
      {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "1", "2"},
      {"x", std::nullopt, "x", "", "x", "xx", "x\u00e9", "x\u00e9", std::nullopt, "x"},
  };
  for (const auto& texts : columns) {
    const auto read = await(database().run([texts](Connection& c) {
      // Each list uses the same table name, so the table of the round before has to go first.
      c.execute("DROP TABLE IF EXISTS turns");
      c.execute("CREATE TABLE turns (t TEXT)");
      for (const std::optional<QString>& t : texts) {
        if (t) {
          c.execute("INSERT INTO turns VALUES (?)", *t);
        } else {
          c.execute("INSERT INTO turns VALUES (NULL)");
        }
      }
      return c.select("SELECT t FROM turns ORDER BY rowid",
                      [](const Row& r) { return r.value<std::optional<QString>>(0); });
    }));
    // Compares the whole list, NULLs included, and names the failing list by its first text.
    EXPECT_EQ(read, texts) << qPrintable(texts.front().value_or("NULL"));
  }
}

// Read times against QDateTime's own local conversion, in zones whose offset changes (Lord Howe's by
// half an hour), every few minutes around their changes and at moments across the years. Each zone
// on a thread of its own: the offsets are kept per thread.
TEST(LocalTimes, ReadTimesHaveTheZonesDateTimeAndOffsetAcrossItsChanges) {
  const QByteArray saved = qgetenv("TZ");
  for (const char* zone : {"Europe/Berlin", "America/St_Johns", "Australia/Lord_Howe", "UTC"}) {
    // TZ sets the local zone for the whole process, and tzset() makes the C library read it again.
    // Both happen before the reader thread starts.
    qputenv("TZ", zone);
    tzset();
    std::vector<qint64> moments;
    const QTimeZone named(zone);
    // The named zone supplies its own changes, whatever TZ says. UTC has none, so it gets only the
    // wide sweep below.
    for (QTimeZone::OffsetData change : named.transitions(at("2023-01-01T00:00:00Z"), at("2025-01-01T00:00:00Z"))) {
      const qint64 ms = change.atUtc.toMSecsSinceEpoch();
      // Covers 13 hours on each side of a change in steps of 7 minutes and 13 ms, which makes 223
      // moments per change. The extra 13 ms keep them off whole seconds and minutes.
      for (qint64 step = -13 * 3600'000; step <= 13 * 3600'000; step += 7 * 60'000 + 13) moments.push_back(ms + step);
    }
    // Runs from 1906 to 2096 in steps of 37 days and 12.345 seconds, so season and time of day
    // shift from step to step. The negative values cover times before the epoch.
    for (qint64 ms = -2'000'000'000'000; ms < 4'000'000'000'000; ms += 86'400'000LL * 37 + 12'345)
      moments.push_back(ms);
    int differences = 0;
    std::thread reader([&] {
      for (const qint64 ms : moments) {
        const QDateTime expected = QDateTime::fromMSecsSinceEpoch(ms);
        const QDateTime read = localTimeAt(ms);
        // Two QDateTimes are equal when they mean the same instant, even with different offsets.
        // Date, time and offset are therefore compared one by one.
        if (read != expected || read.date() != expected.date() || read.time() != expected.time() ||
            read.offsetFromUtc() != expected.offsetFromUtc()) {
          // Each difference is counted, but only the first four are printed, so a wrong zone does
          // not flood the log.
          if (++differences < 5) ADD_FAILURE() << zone << " at " << ms << ": " << read.toString().toStdString();
        }
      }
    });
    // The counter is read only after the join, so it needs no lock.
    reader.join();
    EXPECT_EQ(differences, 0) << zone << " over " << moments.size() << " moments";
  }
  qputenv("TZ", saved);
  // qgetenv() gives an empty array for an unset variable too, so TZ is removed again in that case.
  // Left set but empty, it could select UTC instead of the system's zone for later tests.
  if (saved.isEmpty()) qunsetenv("TZ");
  tzset();
}
