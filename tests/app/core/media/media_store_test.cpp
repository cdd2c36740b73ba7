// The media store on a real SQLite file and real folders.

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <sys/stat.h>

#include "chat/v1/envelope.pb.h"
#include "core/media/media_file_queries.h"
#include "core/media/media_store.h"
#include "core/storage/message_queries.h"
#include "support/database_fixture.h"
#include "support/fake_media_platform.h"
#include "support/kill_tally.h"

namespace ravok::media {
namespace {

using storage::Connection;
using storage::MediaFile;
using test::await;

// Pads the number to twelve digits, so uuid(42) ends in 000000000042. Keys of one surface
// therefore sort by their number, and for numbers below ten the last character is the number.
QString uuid(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }
QString dmKey(int n) { return "dm/" + uuid(n); }
QString comKey(int n) { return "com/" + uuid(n); }

// Gives only the permission bits, or -1 if the path can't be examined, so a missing file fails a
// comparison with a mode.
int modeOf(const QString& path) {
  struct stat info {};
  return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// A file that can't be opened and an empty file both give an empty array.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden files are listed too, so that unfinished writes under dotted names show up. The result is
// sorted because the iterator promises no order.
QStringList filesUnder(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
  out.sort();
  return out;
}

// The store is built on first use by store(), so a test can prepare folders, rows and files before
// one exists. The helpers read the database and the disk directly, which checks the store's
// effects without asking the store.
class MediaStoreTest : public storage::test::DatabaseTest {
 protected:
  MediaStoreTest() : platform(dir.filePath("support/media")) {}

  MediaStore& store() {
    if (!store_) store_ = std::make_unique<MediaStore>(database(), platform, clock);
    return *store_;
  }
  // A new instance over the same folders and database, as after a restart.
  MediaStore& restart() {
    // The new store is built before the assignment destroys the old one. References obtained
    // earlier from store() are dangling after this.
    store_ = std::make_unique<MediaStore>(database(), platform, clock);
    return *store_;
  }

  QString mediaRoot() const { return dir.filePath("support/media"); }
  QString openFolder() const { return dir.filePath("support/open"); }
  // The key must belong to the owner's surface: the place is dereferenced without a check.
  QString stored(const QString& key, const MediaOwner& owner) const {
    return QDir(mediaRoot()).filePath(*placeOf(key, owner));
  }

  // Waits for the save and lets its exception through, which the test of mismatched keys depends
  // on.
  QString save(const QByteArray& bytes, const MediaOwner& owner, const QString& key,
               std::optional<QDateTime> expires = std::nullopt) {
    return await(store().save(bytes, expires, QStringLiteral("photo.jpg"), owner, key));
  }

  // The order is by storage key first, so "com/" rows come before "dm/" rows. Tests that index the
  // result rely on this.
  std::vector<MediaFile> rows() {
    auto query = [](Connection& c) {
      return c.selectRows<MediaFile>("ORDER BY storage_key, conversation_id, message_id");
    };
    return await(database().run(std::move(query)));
  }

  // The attachment is stored in its serialized protobuf form, from which the adoption must read
  // both keys. A deleted message is inserted normally and then marked in the same database task,
  // so it still names its keys.
  void addMessage(const QString& id, const QString& conversationId, qint64 createdAtMs, const QString& storageKey,
                  const QString& thumbKey = {}, bool deleted = false) {
    chat::v1::Attachment attachment;
    attachment.set_storagekey(storageKey.toStdString());
    attachment.set_thumbstoragekey(thumbKey.toStdString());
    const std::string encoded = attachment.SerializeAsString();
    const auto message = storage::MessagesCompanion::insert(
        id, conversationId, "sender", "", 0, 1, QDateTime::fromMSecsSinceEpoch(createdAtMs, Qt::UTC), false,
        std::optional<QByteArray>(QByteArray::fromStdString(encoded)));
    auto insert = [message, deleted, id](Connection& c) {
      storage::insertMessage(c, message);
      if (deleted) c.execute("UPDATE messages SET deleted_by = 'author' WHERE id = ?", id);
    };
    await(database().run(std::move(insert)));
  }

  // Writes a row with an empty message id, the kind that the adoption of the flat layout has to
  // find an owner for.
  void addUnownedRow(const QString& key, const QString& conversationId, std::optional<QString> channelId = {}) {
    const auto row = storage::MediaFilesCompanion::insert(key, "old.jpg", 3, conversationId, QString(),
                                                          QDateTime::fromSecsSinceEpoch(1, Qt::UTC), channelId);
    auto insert = [row](Connection& c) { upsertMediaFile(c, row); };
    await(database().run(std::move(insert)));
  }

  test::FakeMediaPlatform platform;
  // Declared after the platform so that it is destroyed before it, since the store is built with
  // that platform.
  std::unique_ptr<MediaStore> store_;
};

TEST(MediaOwnerFolders, AreLengthPrefixedSha256Prefixes) {
  // The text is 2:dm, 2:c1 and 2:m1 run together. The lengths keep apart what plain joining would
  // mix up: "c1" with "m1" and "c" with "1m1" would both read c1m1. The first 16 digest bytes give
  // 32 hex digits.
  const QByteArray digest = QCryptographicHash::hash("2:dm2:c12:m1", QCryptographicHash::Sha256);
  EXPECT_EQ(ownerFolderOf(MediaOwner::direct("c1", "m1")), QString::fromLatin1(digest.left(16).toHex()));
  // The surface counts, a channel's messages share a folder, a direct message's do not; lengths
  // are UTF-16 units, so "é" is one.
  EXPECT_NE(ownerFolderOf(MediaOwner::channel("c1", "m1")), ownerFolderOf(MediaOwner::direct("c1", "m1")));
  EXPECT_EQ(ownerFolderOf(MediaOwner::channel("c1", "m1")), ownerFolderOf(MediaOwner::channel("c1", "m2")));
  EXPECT_NE(ownerFolderOf(MediaOwner::direct("c1", "m1")), ownerFolderOf(MediaOwner::direct("c1", "m2")));
  // The name has two UTF-16 units but three UTF-8 bytes, so a length taken after encoding would
  // give 3 and another folder. No message part follows, as this is a channel.
  const QByteArray accented =
      QCryptographicHash::hash(QStringLiteral("3:com2:\u00e9x").toUtf8(), QCryptographicHash::Sha256);
  EXPECT_EQ(ownerFolderOf(MediaOwner::channel(QStringLiteral("\u00e9x"), "m")),
            QString::fromLatin1(accented.left(16).toHex()));
}

TEST(MediaOwnerFolders, PlacesNeedAKeyOfTheOwnersSurface) {
  EXPECT_TRUE(placeOf(dmKey(1), MediaOwner::direct("c", "m")));
  EXPECT_FALSE(placeOf(comKey(1), MediaOwner::direct("c", "m")));
  EXPECT_FALSE(placeOf(dmKey(1), MediaOwner::channel("c", "m")));
  // The cases are capital hex digits, text that is no UUID, an extra path segment, an unknown
  // surface, no surface at all and an empty key.
  for (const QString& bad : {QStringLiteral("dm/ABCDEF00-0000-4000-8000-000000000001"), QStringLiteral("dm/x"),
                             "dm/" + uuid(1) + "/x", "xx/" + uuid(1), uuid(1), QString()}) {
    EXPECT_FALSE(parseStorageKey(bad)) << bad.toStdString();
  }
}

TEST_F(MediaStoreTest, SavesPrivatelyAndFindsWhatItSaved) {
  const MediaOwner owner = MediaOwner::direct("c1", "m1");
  const QDateTime expires = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
  const QString path = save("picture", owner, dmKey(1), expires);
  EXPECT_EQ(path, stored(dmKey(1), owner));
  // File and folders are open to their owner alone, whatever the umask of the test run would have
  // allowed.
  EXPECT_EQ(modeOf(path), 0600);
  EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700);
  EXPECT_EQ(modeOf(mediaRoot()), 0700);

  const std::vector<MediaFile> saved = rows();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].sizeBytes, 7);
  // The time is compared in whole seconds, so the milliseconds of the clock are dropped here as
  // well.
  EXPECT_EQ(saved[0].savedAt.toSecsSinceEpoch(), clock.nowMs() / 1000);
  EXPECT_EQ(saved[0].channelId, std::nullopt);
  EXPECT_EQ(saved[0].expiresAt, expires);
  EXPECT_EQ(await(store().bytes(dmKey(1), owner)), QByteArray("picture"));
  EXPECT_EQ(store().fileSync(dmKey(1), owner), path);
  // The message is part of a direct message's folder, so the same key under another message finds
  // nothing.
  EXPECT_EQ(store().fileSync(dmKey(1), MediaOwner::direct("c1", "m2")), std::nullopt);

  // A fresh store knows no root until something resolved it.
  EXPECT_EQ(restart().fileSync(dmKey(1), owner), std::nullopt);
  // Makes the new store resolve its root, after which the synchronous lookup can answer.
  await(store().ensureReady());
  EXPECT_EQ(store().fileSync(dmKey(1), owner), path);

  // Saving again replaces the file and its row.
  save("newer picture", owner, dmKey(1));
  EXPECT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].sizeBytes, 13);
}

TEST_F(MediaStoreTest, AKeyOfAnotherSurfaceStoresNothing) {
  for (const QString& key : {comKey(1), QStringLiteral("dm/not-a-uuid")}) {
    try {
      save("x", MediaOwner::direct("c1", "m1"), key);
      ADD_FAILURE() << key.toStdString() << " was stored";
    } catch (const std::invalid_argument& error) {
      // The message names the surface that the owner requires, not the one found in the key.
      EXPECT_STREQ(error.what(), "storageKey: not a storage key of dm/");
    }
  }
  // The filter leaves out other files that live under the support folder and looks at media paths
  // alone.
  EXPECT_TRUE(filesUnder(dir.filePath("support")).filter("media/").isEmpty());
  EXPECT_TRUE(rows().empty());
  // A lookup with a mismatched key gives no file, whereas a save with it throws.
  EXPECT_EQ(await(store().file(comKey(1), MediaOwner::direct("c1", "m1"))), std::nullopt);
}

TEST_F(MediaStoreTest, AChannelFileStaysWhileAnotherMessageNeedsIt) {
  const MediaOwner first = MediaOwner::channel("ch", "m1");
  const MediaOwner second = MediaOwner::channel("ch", "m2");
  const QString path = save("shared", first, comKey(1));
  // Both messages lead to the same channel folder and so to one file, but the database holds a row
  // for each of them.
  save("shared", second, comKey(1));
  ASSERT_EQ(rows().size(), 2u);
  EXPECT_EQ(rows()[0].channelId, QStringLiteral("ch"));
  // Whoever shows a file hears it go: once, as it goes, and only when it does.
  QStringList gone;
  Subscription hearing = store().whenFileGone([&](const QString& file) {
    EXPECT_FALSE(QFileInfo::exists(file));
    gone << file;
  });

  // The second row still needs the file, so this takes away the first row alone and the listener
  // hears nothing.
  await(store().remove(comKey(1), first));
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].messageId, QStringLiteral("m2"));
  EXPECT_TRUE(QFileInfo::exists(path));
  EXPECT_TRUE(gone.isEmpty());

  await(store().remove(comKey(1), second));
  EXPECT_TRUE(rows().empty());
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).absolutePath()));  // the emptied owner folder goes too
  EXPECT_EQ(gone, QStringList{path});
}

TEST_F(MediaStoreTest, OpenedCopiesAreMadeOnceWhileTheirLengthMatches) {
  const MediaOwner owner = MediaOwner::direct("c1", "m1");
  save("0123456789", owner, dmKey(1));
  // The name comes from outside: the directory part and the colon are dropped, which turns it into
  // report1.pdf inside the owner's folder under "open".
  const std::optional<QString> copy = store().openableFileSync("../report:1.pdf", owner, dmKey(1));
  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, QDir(openFolder()).filePath(*placeOf(dmKey(1), owner) + "/report1.pdf"));
  EXPECT_EQ(modeOf(*copy), 0600);
  EXPECT_TRUE(platform.marked.contains(*copy));

  // Same length: handed back as it is (the altered bytes prove that nothing copied over them).
  QFile altered(*copy);
  ASSERT_TRUE(altered.open(QIODevice::WriteOnly));
  // Ten bytes, as many as the stored file has, so the length check finds nothing to renew.
  altered.write("ABCDEFGHIJ");
  altered.close();
  EXPECT_EQ(store().openableFileSync("../report:1.pdf", owner, dmKey(1)), copy);
  EXPECT_EQ(readAll(*copy), QByteArray("ABCDEFGHIJ"));

  // Another length: copied again.
  save("0123", owner, dmKey(1));
  EXPECT_EQ(store().openableFileSync("report1.pdf", owner, dmKey(1)), copy);
  EXPECT_EQ(readAll(*copy), QByteArray("0123"));
  EXPECT_EQ(store().openableFileSync("x.pdf", owner, dmKey(2)), std::nullopt);
}

TEST_F(MediaStoreTest, AFileDeletedBehindTheStoresBackDropsItsRow) {
  const MediaOwner owner = MediaOwner::direct("c1", "m1");
  // Deletes the file directly on disk, so the row stays behind until a lookup notices.
  QFile::remove(save("gone", owner, dmKey(1)));
  // Has the same key but another owner: the clean-up must go by owner and leave this row alone.
  save("kept", MediaOwner::direct("c1", "m2"), dmKey(1));
  EXPECT_EQ(await(store().file(dmKey(1), owner)), std::nullopt);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].messageId, QStringLiteral("m2"));
}

TEST_F(MediaStoreTest, ChannelRowsMoveToTheServicesIdAndAreListedOnce) {
  save("aa", MediaOwner::channel("ch", "client-1"), comKey(1));
  save("bbbb", MediaOwner::direct("c", "m"), dmKey(2));
  // Changes the message id of the row from client-1 to 42. The file can stay where it is because a
  // channel's folder does not depend on the message.
  await(store().channelMessageStored("ch", "client-1", "42"));
  ASSERT_EQ(rows().size(), 2u);
  EXPECT_EQ(rows()[0].messageId, QStringLiteral("42"));
  EXPECT_TRUE(store().fileSync(comKey(1), MediaOwner::channel("ch", "42")));

  // Saved again under the client id (a late download): one row each, one line on the page.
  save("aa", MediaOwner::channel("ch", "client-1"), comKey(1));
  // The rows are those of client-1, of 42 and of the direct message. The first two share one file,
  // so the page below lists two entries, with 4 bytes before 2.
  EXPECT_EQ(rows().size(), 3u);
  const std::vector<MediaFile> page = await(store().allFiles());
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0].storageKey, dmKey(2));  // largest first
  EXPECT_EQ(page[1].storageKey, comKey(1));

  // The move onto an existing row replaces it.
  await(store().channelMessageStored("ch", "client-1", "42"));
  EXPECT_EQ(rows().size(), 2u);
}

TEST_F(MediaStoreTest, ChannelUpkeepRemovesWhatNothingNamesAnyMore) {
  const QString one = save("1", MediaOwner::channel("ch", "m1"), comKey(1));
  const QString two = save("2", MediaOwner::channel("ch", "m2"), comKey(2));
  const QString other = save("3", MediaOwner::channel("other", "m3"), comKey(3));
  // The last argument says whether the set of named keys is complete. With false, comKey(2) is
  // missing from the set but its file stays; with true, the same call deletes it.
  await(store().reconcileChannel({comKey(1)}, "ch", false));
  EXPECT_TRUE(QFileInfo::exists(two));  // an incomplete set proves nothing
  await(store().reconcileChannel({comKey(1)}, "ch", true));
  EXPECT_TRUE(QFileInfo::exists(one));
  EXPECT_FALSE(QFileInfo::exists(two));
  // An empty list removes nothing, so it is not read as "no channel is left".
  await(store().pruneMediaOfChannels({}));
  EXPECT_EQ(rows().size(), 2u);
  // The list names the channels to clear, not those to keep: "ch" loses its file and "other" keeps
  // its own.
  await(store().pruneMediaOfChannels({"ch"}));
  EXPECT_FALSE(QFileInfo::exists(one));
  EXPECT_TRUE(QFileInfo::exists(other));
  ASSERT_EQ(rows().size(), 1u);

  // A row of no storage key only loses itself.
  addUnownedRow("legacy", "c");
  await(store().removeFile(rows()[0]));
  EXPECT_EQ(rows().size(), 1u);
}

TEST_F(MediaStoreTest, ARestartSweepsOpenedCopiesOfRemovedFiles) {
  const MediaOwner kept = MediaOwner::direct("c", "m1");
  const MediaOwner removed = MediaOwner::direct("c", "m2");
  save("kept", kept, dmKey(1));
  const QString removedFile = save("removed", removed, dmKey(2));
  const QString keptCopy = *store().openableFileSync("a.txt", kept, dmKey(1));
  const QString removedCopy = *store().openableFileSync("b.txt", removed, dmKey(2));
  // Going around the store leaves the opened copy without a stored file, which is what the sweep
  // looks for.
  QFile::remove(removedFile);
  QDir().mkpath(openFolder() + "/dm/empty/folder");

  // The sweep belongs to the start-up of a store, so it takes a new instance to run it. It also
  // clears emptied folders, including the nested ones made above.
  await(restart().ensureReady());
  EXPECT_TRUE(QFileInfo::exists(keptCopy));
  EXPECT_FALSE(QFileInfo::exists(removedCopy));
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(removedCopy).absolutePath()));
  EXPECT_FALSE(QFileInfo::exists(openFolder() + "/dm/empty"));
  EXPECT_EQ(filesUnder(openFolder()), QStringList{QDir(openFolder()).relativeFilePath(keptCopy)});
}

TEST_F(MediaStoreTest, AdoptsTheFlatLayoutOnce) {
  QDir().mkpath(mediaRoot());
  // In the flat layout a file lies directly in the media root under its bare UUID, without surface
  // or owner folder.
  const auto flat = [this](int n, const QByteArray& bytes) {
    QFile file(QDir(mediaRoot()).filePath(uuid(n)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  };
  // 1: named by a deleted message first, then by two messages, the earlier one wins.
  flat(1, "one");
  addUnownedRow(dmKey(1), "c-old");
  addMessage("deleted", "c-del", 100, dmKey(1), {}, true);
  addMessage("later", "c-b", 300, dmKey(1));
  // Inserted last but created at 200, before the 300 of the other live message, so the creation
  // time decides and not the order of insertion. The deleted message at 100 does not count.
  addMessage("earlier", "c-a", 200, dmKey(1));
  // 2: a thumbnail key that no message names.
  flat(2, "two");
  addUnownedRow(dmKey(2), "c-x");
  // 3: a thumbnail named by a message.
  flat(3, "three");
  addUnownedRow(dmKey(3), "c-y");
  // Names key 3 as its thumbnail and key 9 as its file, so the adoption must search both fields.
  // The row moves from c-y to c-t.
  addMessage("thumbs", "c-t", 400, dmKey(9), dmKey(3));
  // 4: a channel file, under its channel.
  flat(4, "four");
  addUnownedRow(comKey(4), "conv", QStringLiteral("ch"));
  // 5: a row without a flat file is none of the adoption's business.
  addUnownedRow(dmKey(5), "c-z");
  // A plain file that no row names stays where it is.
  flat(6, "six");

  await(store().ensureReady());
  EXPECT_TRUE(store().fileSync(dmKey(1), MediaOwner::direct("c-a", "earlier")));
  // Without a message to own it, the file goes to the folder of the empty owner, while its row
  // keeps the conversation c-x.
  EXPECT_TRUE(QFileInfo::exists(stored(dmKey(2), MediaOwner::direct("", ""))));
  EXPECT_TRUE(store().fileSync(dmKey(3), MediaOwner::direct("c-t", "thumbs")));
  // Any message id works here because a channel's place ignores it; the row still has an empty
  // message id.
  EXPECT_TRUE(store().fileSync(comKey(4), MediaOwner::channel("ch", "anything")));
  EXPECT_TRUE(QFileInfo::exists(QDir(mediaRoot()).filePath(uuid(6))));

  QStringList owners;
  for (const MediaFile& row : rows())
    owners << row.storageKey.right(1) + ":" + row.conversationId + "/" + row.messageId;
  // Key 4 comes first because "com/" sorts before "dm/". Row 5 had no flat file and is unchanged.
  EXPECT_EQ(owners, (QStringList{"4:conv/", "1:c-a/earlier", "2:c-x/", "3:c-t/thumbs", "5:c-z/"}));
  EXPECT_EQ(modeOf(QFileInfo(stored(dmKey(1), MediaOwner::direct("c-a", "earlier"))).absolutePath()), 0700);
}

TEST_F(MediaStoreTest, StagesCiphertextUnderPlainNames) {
  await(store().stage("blob-1", "cipher"));
  await(store().stage("blob-2", "text"));
  EXPECT_EQ(modeOf(dir.filePath("support/staging/blob-1")), 0600);
  EXPECT_EQ(await(store().stagedBytes("blob-1")), QByteArray("cipher"));
  EXPECT_EQ(await(store().stagedBytes("blob-3")), std::nullopt);
  // What an interrupted write left is no staged upload, and start-up removes it.
  QFile leftover(dir.filePath("support/staging/.blob-3.0123456789abcdef.part"));
  ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  leftover.close();
  // Read before the leftover is deleted, so the listing itself has to pass over dotted names.
  QStringList ids = await(store().stagedIds());
  ids.sort();
  EXPECT_EQ(ids, (QStringList{"blob-1", "blob-2"}));
  await(store().ensureReady());
  EXPECT_FALSE(leftover.exists());

  await(store().discardStaged("blob-1"));
  // Discarding an id that is already gone is no error.
  await(store().discardStaged("blob-1"));
  EXPECT_EQ(await(store().stagedIds()), QStringList{"blob-2"});
  // An id becomes a file name, so one that leaves the folder, an empty one and a dotted one are
  // refused. Dotted names are kept for unfinished writes.
  for (const QString& bad : {QStringLiteral("../escape"), QStringLiteral(""), QStringLiteral(".hidden")}) {
    EXPECT_THROW(await(store().stage(bad, "x")), std::invalid_argument) << bad.toStdString();
  }
}

// A writer killed at random moments leaves, under every stored name, nothing or the whole file.
TEST_F(MediaStoreTest, AKilledWriterLeavesNoHalfFile) {
  const QString writer = QCoreApplication::applicationDirPath() + "/media_store_writer";
  ASSERT_TRUE(QFileInfo::exists(writer)) << writer.toStdString();
  // The fixed seed gives the same sequence of save numbers and delays on each run of the test.
  QRandomGenerator random(1217);
  int started = 0;
  ravok::test::KillTally kills;
  // The six writers work in the same folder one after another, so later ones start among the
  // remains of earlier kills.
  for (int run = 0; run < 6; ++run) {
    QProcess child;
    child.start(writer, {dir.path()});
    ASSERT_TRUE(child.waitForStarted(5000));
    // The kill falls within a random save among the first three, at a random moment of it: counted
    // in saves rather than milliseconds, it lands in the same places however fast the writer runs
    // (several times slower under the sanitizers).
    const int kth = int(random.bounded(1, 4));
    QByteArray output;
    while (output.count("saving") < kth && child.waitForReadyRead(10000)) output += child.readAllStandardOutput();
    // Also catches a writer that went silent or died: the loop above ends after ten seconds
    // without output, and the count is then too low.
    ASSERT_GE(output.count("saving"), kth) << child.readAllStandardError().toStdString();
    QThread::msleep(random.bounded(0, 40));
    child.kill();
    child.waitForFinished(5000);
    // The writer announces each save before it begins: the kill fell in the last one announced.
    const int saves = int((output + child.readAllStandardOutput()).count("saving"));
    kills.record(QStringLiteral("in save %1").arg(saves));
    started += saves;
  }
  // Six runs with one save each would give 6, so more than that means at least one writer got past
  // its first save.
  EXPECT_GT(started, 6);

  int whole = 0;
  for (const QString& name : filesUnder(mediaRoot())) {
    const QString file = QFileInfo(name).fileName();
    if (file.startsWith('.')) continue;  // an unfinished write, invisible to every lookup
    const QByteArray bytes = readAll(QDir(mediaRoot()).filePath(name));
    ASSERT_EQ(bytes.size(), 3 << 20) << name.toStdString();
    // The content begins with the 36 characters of the file's own UUID, so a file under the wrong
    // name is noticed too.
    EXPECT_EQ(bytes.left(36), file.toLatin1());
    // After the name a single byte value fills the file. Counting that value over the whole file
    // must give the size less 36, so one differing byte in the fill, such as a gap of zeros,
    // fails.
    EXPECT_EQ(bytes.count(bytes.at(36)), bytes.size() - 36) << name.toStdString();
    ++whole;
  }
  // Without a finished file the loop above would have checked nothing and still passed.
  EXPECT_GT(whole, 0);
  await(store().ensureReady());
  // Start-up must have removed the unfinished writes. The listing includes hidden files, so a
  // leftover would be seen here.
  for (const QString& name : filesUnder(mediaRoot())) EXPECT_FALSE(QFileInfo(name).fileName().startsWith('.'));
}

}  // namespace
}  // namespace ravok::media
