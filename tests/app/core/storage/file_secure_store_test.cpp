/*
 * Checks a secret store that keeps its values in one encrypted file, and the sources its key can
 * come from. Calls are passed to a worker and answered as tasks; new content is written beside the
 * store and then renamed over it. Many tests write through one store, change the files or drop the
 * store, and open a fresh one on the same folder, as a restart would. A file or key that does not
 * fit must give an error and stay as it is, since starting over would lose the saved secrets.
 */
#include "core/storage/file_secure_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>

#include "core/base/log.h"
#include "support/private_bus.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"

// Readable QString values in failure messages.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace ravok::storage {
namespace {

const QString kSecret = QStringLiteral("s3cr3t-access-token-value");

// Keeps just the permission bits, without the file type that st_mode also carries. A file that
// cannot be examined gives -1, which equals no real mode, so a comparison with 0600 fails clearly.
int modeOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 0777);
}

// A file that cannot be opened reads like an empty one, so the tests that care whether a file is
// there ask for that separately.
QByteArray contentOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// A failed ASSERT leaves just this helper, not the test that called it. The content is flushed
// when the QFile is destroyed, so the new bytes are on disk once the function returns.
void replaceContent(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

class FileSecureStoreTest : public ::testing::Test {
 protected:
  // This folder is not made by the fixture; the store has to create it, which is why its mode can
  // be checked too.
  QString folder() const { return dir_.filePath(QStringLiteral("support")); }
  QString keyPath() const { return QDir(folder()).filePath(QString::fromLatin1(kSecureStoreKeyFileName)); }
  QString storePath() const { return QDir(folder()).filePath(QString::fromLatin1(kSecureStoreFileName)); }
  // Each call gives a new store with its own key source on the same two paths, so nothing but the
  // files carries over from one to the next.
  std::unique_ptr<FileSecureStore> openStore() {
    return std::make_unique<FileSecureStore>(folder(), std::make_unique<KeyFileSource>(keyPath()));
  }
  // The error text of a read through a fresh store, or empty when it succeeds.
  QString readError() {
    auto store = openStore();
    try {
      test::await(store->read(QStringLiteral("a")));
    } catch (const SecureStoreError& e) {
      return QString::fromUtf8(e.what());
    }
    return {};
  }

  test::TempDir dir_;
};

TEST_F(FileSecureStoreTest, KeepsValuesAcrossRestartsEncryptedAndOwnerOnly) {
  {
    auto store = openStore();
    EXPECT_EQ(test::await(store->read(QStringLiteral("a"))), std::nullopt);
    test::await(store->write(QStringLiteral("a"), kSecret));
    test::await(store->write(QStringLiteral("b"), QStringLiteral("two")));
    test::await(store->remove(QStringLiteral("b")));
    // Removing a name that was not stored is no error.
    test::await(store->remove(QStringLiteral("never-there")));
    EXPECT_EQ(test::await(store->read(QStringLiteral("a"))), kSecret);
  }
  auto reopened = openStore();
  EXPECT_EQ(test::await(reopened->read(QStringLiteral("a"))), kSecret);
  EXPECT_EQ(test::await(reopened->read(QStringLiteral("b"))), std::nullopt);

  EXPECT_EQ(modeOf(folder()), 0700);
  EXPECT_EQ(modeOf(storePath()), 0600);
  EXPECT_EQ(modeOf(keyPath()), 0600);
  EXPECT_FALSE(contentOf(storePath()).contains(kSecret.toUtf8()));
  // The names are encrypted along with the values: not even the quoted key of the entry may be
  // readable.
  EXPECT_FALSE(contentOf(storePath()).contains("\"a\""));
}

TEST_F(FileSecureStoreTest, CrashBetweenWriteAndRenameLeavesTheOldContent) {
  auto store = openStore();
  test::await(store->write(QStringLiteral("a"), QStringLiteral("old")));
  const QByteArray before = contentOf(storePath());

  // The hook runs on the worker once the temporary file is complete and before it replaces the
  // store. What it throws reaches the caller as a SecureStoreError.
  store->setBeforeRenameHook([] { throw std::runtime_error("crash before rename"); });
  EXPECT_THROW(test::await(store->write(QStringLiteral("a"), QStringLiteral("new"))), SecureStoreError);
  // The new content was complete on disk beside the store; the store itself is untouched.
  EXPECT_TRUE(QFileInfo::exists(storePath() + QStringLiteral(".tmp")));
  EXPECT_EQ(contentOf(storePath()), before);
  // The copy in memory must not run ahead of the file: the store whose write failed still answers
  // with the old value.
  EXPECT_EQ(test::await(store->read(QStringLiteral("a"))), QStringLiteral("old"));

  store.reset();
  auto restarted = openStore();
  EXPECT_EQ(test::await(restarted->read(QStringLiteral("a"))), QStringLiteral("old"));
  // The temporary file of the failed write is still there, and it must neither be read as the
  // store nor block this write.
  test::await(restarted->write(QStringLiteral("a"), QStringLiteral("newer")));
  EXPECT_EQ(test::await(openStore()->read(QStringLiteral("a"))), QStringLiteral("newer"));
}

// A core that stops with a read of its keys in flight frees the key manager that awaits it along
// with the store: the store must not resume that code once it has gone.
TEST_F(FileSecureStoreTest, ACallerStillWaitingWhenTheStoreGoesIsNeverAnswered) {
  auto store = openStore();
  test::await(store->write(QStringLiteral("a"), kSecret));
  int answered = 0;
  // A coroutine lambda reaches its captures through the lambda object, so both lambdas are named
  // and outlive their tasks. A temporary one would be gone when the task resumed.
  const auto reader = [&answered](FileSecureStore& s) -> QCoro::Task<void> {
    co_await s.read(QStringLiteral("a"));
    ++answered;
  };
  const auto writer = [&answered](FileSecureStore& s) -> QCoro::Task<void> {
    co_await s.write(QStringLiteral("a"), QStringLiteral("b"));
    ++answered;
  };
  // The worker is held inside the write, so that neither job is done before its caller waits.
  QSemaphore held;
  store->setBeforeRenameHook([&held] { held.acquire(); });
  // Both tasks run at once up to their co_await, so the write is queued before the read, and both
  // callers are waiting when the store goes.
  QCoro::Task<void> write = writer(*store);
  QCoro::Task<void> read = reader(*store);
  // This must come before the reset, which waits for the worker: with the hook still holding the
  // write, neither would ever end.
  held.release();
  store.reset();  // the worker ends both jobs; their answers go with the store
  // Keeps the event loop turning for a while, so that an answer still on its way would have time
  // to arrive and be counted.
  EXPECT_FALSE(test::waitUntil([&] { return answered > 0; }, 300));
  EXPECT_EQ(test::await(openStore()->read(QStringLiteral("a"))), QStringLiteral("b")) << "the write itself was done";
}

// Once the file is read, a read while the worker holds nothing is answered without a turn of the
// event loop; one behind a write in flight waits for it and sees what it wrote.
TEST_F(FileSecureStoreTest, AReadOfALoadedIdleStoreIsAnsweredAtOnceAndNeverOvertakesAWrite) {
  auto store = openStore();
  test::await(store->write(QStringLiteral("a"), QStringLiteral("one")));
  // Polled, because the store need not count as idle at the very moment the write is answered.
  ASSERT_TRUE(test::waitUntil([&] { return store->read(QStringLiteral("a")).isReady(); }, 2000));
  QCoro::Task<std::optional<QString>> known = store->read(QStringLiteral("a"));
  // Looks before awaiting, since await would also wait for an answer that comes later and so hide
  // the difference.
  ASSERT_TRUE(known.isReady());
  EXPECT_EQ(test::await(std::move(known)), QStringLiteral("one"));
  // Once the file is loaded, the absence of a name is known as well and needs no trip to the
  // worker.
  QCoro::Task<std::optional<QString>> missing = store->read(QStringLiteral("never-there"));
  ASSERT_TRUE(missing.isReady());
  EXPECT_EQ(test::await(std::move(missing)), std::nullopt);

  QSemaphore held;
  // Holds the write inside the worker, so that it is surely unfinished when the read behind it is
  // made.
  store->setBeforeRenameHook([&held] { held.acquire(); });
  QCoro::Task<void> write = store->write(QStringLiteral("a"), QStringLiteral("two"));
  QCoro::Task<std::optional<QString>> behind = store->read(QStringLiteral("a"));
  EXPECT_FALSE(behind.isReady()) << "a write is in flight";
  held.release();
  test::await(std::move(write));
  EXPECT_EQ(test::await(std::move(behind)), QStringLiteral("two"));
}

// A file that could not be read is never taken for an empty store: each read meets the failure (an
// answer in place would be "no value"). Whether a read is done when it returns tells nothing here: the
// worker can fail it before the caller looks.
TEST_F(FileSecureStoreTest, AFailedOpeningIsNeverAnsweredInPlace) {
  test::await(openStore()->write(QStringLiteral("a"), kSecret));
  QByteArray bytes = contentOf(storePath());
  // Changes one bit at the very end, so the start of the file still looks right and the opening
  // fails at the integrity check.
  bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 1);
  replaceContent(storePath(), bytes);
  auto store = openStore();
  // The second round matters: the first failure must not leave an empty set of values behind that
  // a later read takes for a loaded file.
  for (int i = 0; i < 2; ++i) {
    EXPECT_THROW(test::await(store->read(QStringLiteral("a"))), SecureStoreError);
  }
}

TEST_F(FileSecureStoreTest, RefusesADamagedOrChangedFileAndLeavesIt) {
  {
    auto store = openStore();
    test::await(store->write(QStringLiteral("a"), kSecret));
  }
  const QByteArray good = contentOf(storePath());
  // The cases below use fixed positions up to byte 40 and cut bytes off the end, so the file must
  // be long enough for each to land in the part it is named after.
  ASSERT_GT(good.size(), 60);

  struct Case {
    const char* name;
    QByteArray bytes;
    const char* expected;
  };
  // Works on a copy of the good content, so each case has exactly one changed byte; XOR with 1 can
  // never give the same byte back.
  auto flipped = [&](int at) {
    QByteArray b = good;
    b[at] = static_cast<char>(b[at] ^ 0x01);
    return b;
  };
  // There are two stages of refusal. A wrong header or version, or too few bytes, is turned away
  // by form: the first 8 bytes alone are unchanged and still fail. What passes that is decrypted,
  // and there a change to the nonce, the ciphertext or the tag, or 5 bytes missing at the end,
  // fails the integrity check.
  const std::vector<Case> cases = {
      {"header byte", flipped(1), "not in a form"},
      {"version byte", flipped(4), "not in a form"},
      {"nonce byte", flipped(10), "integrity check"},
      {"ciphertext byte", flipped(40), "integrity check"},
      {"tag byte", flipped(static_cast<int>(good.size()) - 1), "integrity check"},
      {"cut short", good.left(good.size() - 5), "integrity check"},
      {"cut to the header", good.left(8), "not in a form"},
      {"empty", QByteArray(), "not in a form"},
      {"plain JSON", QByteArray("{\"a\":\"b\"}"), "not in a form"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    replaceContent(storePath(), c.bytes);
    EXPECT_TRUE(readError().contains(QString::fromLatin1(c.expected))) << readError().toStdString();
    // A write is refused too, and the file stays as it was for a later look.
    auto store = openStore();
    EXPECT_THROW(test::await(store->write(QStringLiteral("a"), QStringLiteral("x"))), SecureStoreError);
    EXPECT_EQ(contentOf(storePath()), c.bytes);
  }

  // With the good bytes back, the store opens again, so none of the refusals above changed the key
  // or left a lasting mark.
  replaceContent(storePath(), good);
  EXPECT_TRUE(readError().isEmpty());
}

TEST_F(FileSecureStoreTest, AnotherKeyOrALostKeyNeverMakesAFreshStore) {
  {
    auto store = openStore();
    test::await(store->write(QStringLiteral("a"), kSecret));
  }
  const QByteArray sealed = contentOf(storePath());

  QFile::remove(keyPath());
  // A store without its key must give an error. A key made in its place could not open the old
  // content, and the next write would then replace it.
  EXPECT_TRUE(readError().contains(QStringLiteral("missing")));
  EXPECT_FALSE(QFileInfo::exists(keyPath()));
  EXPECT_EQ(contentOf(storePath()), sealed);

  // Has the right length, so it is accepted as a key and fails only when the content is checked.
  // The 7-byte one after it is refused as a key file before that.
  replaceContent(keyPath(), QByteArray(32, 'k'));
  EXPECT_TRUE(readError().contains(QStringLiteral("integrity check")));
  replaceContent(keyPath(), QByteArray(7, 'k'));
  EXPECT_TRUE(readError().contains(QStringLiteral("key file")));
  EXPECT_EQ(contentOf(storePath()), sealed);
}

TEST_F(FileSecureStoreTest, NoValueOrKeyReachesTheLog) {
  QStringList lines;
  auto previous = log::setSink([&](const QString& line) { lines << line; });
  {
    auto store = openStore();
    test::await(store->write(QStringLiteral("auth_access_token"), kSecret));
    // Makes the next write fail, because an error path is where a value could slip into a message
    // or a log line.
    store->setBeforeRenameHook([] { throw std::runtime_error("disk full"); });
    try {
      test::await(store->write(QStringLiteral("auth_access_token"), kSecret + QStringLiteral("2")));
    } catch (const SecureStoreError& e) {
      // The second value begins with the first, so looking for kSecret finds either of them.
      EXPECT_FALSE(QString::fromUtf8(e.what()).contains(kSecret));
    }
  }
  log::setSink(previous);
  const QByteArray key = contentOf(keyPath());
  for (const auto& line : lines) {
    EXPECT_FALSE(line.contains(kSecret));
    EXPECT_FALSE(line.contains(QString::fromLatin1(key.toBase64())));
  }
}

// ---- where the key lives ----

bool mappedIntoThisProcess(const QByteArray& file) {
  // On Linux this file lists what is mapped into the process, with paths, so a loaded library
  // shows up by its file name. Where it cannot be read, the answer is false.
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(file);
}

// The platform's client opens libsecret (and GIO and libgcrypt behind it) at its first look-up, on
// the store's worker, not at the program's start. A bus without a Secret Service reads as
// unavailable, and storing there is refused.
TEST(PlatformSecretService, OpensLibsecretAtItsFirstLookUpAndReportsAMissingService) {
  ravok::test::PrivateBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  const QByteArray before = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  // Set before the first look-up, so that the client meets this private bus and not the session's
  // own, where a real keyring could answer.
  qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
  std::unique_ptr<SecretServiceClient> client = SecretServiceClient::platform();
  // This holds only while nothing earlier in the same process has opened the library, as the map
  // covers the whole process. A new test that loads it must not run before this one.
  EXPECT_FALSE(mappedIntoThisProcess("libsecret-1.so"));
  EXPECT_TRUE(std::holds_alternative<SecretServiceClient::Unavailable>(client->lookup()));
  EXPECT_TRUE(mappedIntoThisProcess("libsecret-1.so"));
  EXPECT_FALSE(client->store(QByteArray(32, 'k')));
  // qgetenv gives a null array for an unset variable and an empty one for a variable set to
  // nothing, so the environment is put back exactly as it was.
  if (before.isNull()) {
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  } else {
    qputenv("DBUS_SESSION_BUS_ADDRESS", before);
  }
}

// Stands in for the desktop's key service. The key lives in an optional owned by the test, because
// the key source takes ownership of the client and the test still has to see afterwards what was
// stored.
class FakeSecretService final : public SecretServiceClient {
 public:
  enum class Mode { Answers, Unavailable, RefusesToStore };
  explicit FakeSecretService(Mode mode, std::optional<QByteArray>* held) : mode_(mode), held_(held) {}
  Lookup lookup() override {
    if (mode_ == Mode::Unavailable) return Unavailable{QStringLiteral("no bus")};
    // A service that refuses to store still answers look-ups, so it reports the key as absent and
    // the refusal shows up only in store.
    if (*held_) return **held_;
    return Absent{};
  }
  bool store(const QByteArray& key) override {
    if (mode_ != Mode::Answers) return false;
    *held_ = key;
    return true;
  }

 private:
  Mode mode_;
  std::optional<QByteArray>* held_;
};

TEST_F(FileSecureStoreTest, SecretServiceHoldsTheKeyWhenOneAnswers) {
  using Mode = FakeSecretService::Mode;
  struct Case {
    const char* name;
    Mode mode;
    bool serviceHasKey;
    bool keyFileExists;
    bool storeExists;
    // expected
    bool fails;
    bool keyInService;
    bool keyFileAfter;
  };
  // The rows follow one rule. A key found in the service or in the key file is used, and one from
  // the file is moved into a service that accepts it. With no key anywhere, a new one is made only
  // while no store exists, and it goes to the file when the service is unavailable or refuses it.
  // With a store present, a missing key is an error, and no new key may appear in either place.
  const std::vector<Case> cases = {
      {"service has the key", Mode::Answers, true, false, true, false, true, false},
      {"first start with a service", Mode::Answers, false, false, false, false, true, false},
      {"key file moves into the service", Mode::Answers, false, true, true, false, true, false},
      {"no service: key file made", Mode::Unavailable, false, false, false, false, false, true},
      {"no service: key file used", Mode::Unavailable, false, true, true, false, false, true},
      {"service keeps nothing: key file", Mode::RefusesToStore, false, false, false, false, false, true},
      {"service lost the key of a store", Mode::Answers, false, false, true, true, false, false},
      {"no service and no key file for a store", Mode::Unavailable, false, false, true, true, false, false},
  };
  const QByteArray existing(32, 'e');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears away the key file of the case before, as all of them share one folder.
    QDir(folder()).removeRecursively();
    std::optional<QByteArray> held;
    if (c.serviceHasKey) held = existing;
    KeyFileSource keyFile(keyPath());
    if (c.keyFileExists) keyFile.writeKey(existing);
    SecretServiceKeySource source(std::make_unique<FakeSecretService>(c.mode, &held), keyPath());
    QByteArray key;
    if (c.fails) {
      EXPECT_THROW(source.obtainKey(c.storeExists), SecureStoreError);
    } else {
      key = source.obtainKey(c.storeExists);
      EXPECT_EQ(key.size(), 32);
      // An existing key must come back unchanged, since a store may already be sealed with it; a
      // new key can be checked only for its length.
      if (c.serviceHasKey || c.keyFileExists) {
        EXPECT_EQ(key, existing);
      }
    }
    // When the service had the key from the start, both sides are false and nothing is tested
    // here; the next check covers that case. Otherwise this compares whether a key has newly
    // arrived in the service.
    EXPECT_EQ(held.has_value() && !c.serviceHasKey, c.keyInService && !c.serviceHasKey);
    if (c.keyInService) {
      EXPECT_EQ(held, key);
    }
    // After a move the file must be gone, so that the key is not left in two places.
    EXPECT_EQ(keyFile.exists(), c.keyFileAfter);
    if (c.keyFileAfter) {
      EXPECT_EQ(keyFile.readKey(), key);
    }
  }
}

}  // namespace
}  // namespace ravok::storage
