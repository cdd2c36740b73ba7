#include "core/storage/file_secure_store.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPromise>
#include <QStandardPaths>
#include <QThreadPool>
#include <atomic>
#include <coroutine>
#include <map>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "core/base/log.h"
#include "core/storage/storage_log.h"

namespace ravok::storage {
namespace {

constexpr std::size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// Magic and format version; also the associated data of the cipher, so neither can be swapped.
const QByteArray kHeader = QByteArrayLiteral("RVKS\x01");

static_assert(kKeyBytes == 32);

QString systemError(const char* what, const QString& path) {
  return QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(what), path, QString::fromLocal8Bit(std::strerror(errno)));
}

void wipe(QByteArray& bytes) {
  if (!bytes.isEmpty()) sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
  bytes.clear();
}

// The folder of the store and its key: the owner's only.
void ensurePrivateFolder(const QString& folder) {
  if (!QDir().mkpath(folder)) {
    throw SecureStoreError(QStringLiteral("could not create the folder %1").arg(folder).toStdString());
  }
  if (::chmod(QFile::encodeName(folder).constData(), 0700) != 0) {
    throw SecureStoreError(systemError("could not restrict the folder", folder).toStdString());
  }
}

// Writes `bytes` to `path` so that the path holds either its old content or all of the new:
// a temporary file beside it, flushed to disk, then renamed over it; the folder is flushed too.
void writeFileAtomically(const QString& path, const QByteArray& bytes, const std::function<void()>& beforeRename) {
  const QFileInfo info(path);
  ensurePrivateFolder(info.absolutePath());
  const QByteArray target = QFile::encodeName(path);
  const QByteArray temporary = target + ".tmp";
  const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw SecureStoreError(systemError("could not create", QFile::decodeName(temporary)).toStdString());
  bool ok = ::fchmod(fd, 0600) == 0;
  qsizetype done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += n;
  }
  ok = ok && ::fsync(fd) == 0;
  const QString failure = ok ? QString() : systemError("could not write", QFile::decodeName(temporary));
  ::close(fd);
  if (!ok) {
    ::unlink(temporary.constData());
    throw SecureStoreError(failure.toStdString());
  }
  if (beforeRename) beforeRename();
  if (::rename(temporary.constData(), target.constData()) != 0) {
    const QString error = systemError("could not replace", path);
    ::unlink(temporary.constData());
    throw SecureStoreError(error.toStdString());
  }
  const int dirFd = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

// The whole file, or nullopt when it does not exist.
std::optional<QByteArray> readWholeFile(const QString& path) {
  QFile file(path);
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) {
    throw SecureStoreError(QStringLiteral("could not open %1: %2").arg(path, file.errorString()).toStdString());
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    throw SecureStoreError(QStringLiteral("could not read %1: %2").arg(path, file.errorString()).toStdString());
  }
  return bytes;
}

QByteArray randomKey() {
  QByteArray key(static_cast<qsizetype>(kKeyBytes), Qt::Uninitialized);
  randombytes_buf(key.data(), kKeyBytes);
  return key;
}

QByteArray seal(const QByteArray& plaintext, const QByteArray& key) {
  QByteArray out = kHeader;
  out.resize(kHeader.size() + static_cast<qsizetype>(kNonceBytes + plaintext.size() + kTagBytes));
  auto* nonce = reinterpret_cast<unsigned char*>(out.data() + kHeader.size());
  randombytes_buf(nonce, kNonceBytes);
  unsigned long long written = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(
      nonce + kNonceBytes, &written, reinterpret_cast<const unsigned char*>(plaintext.constData()),
      static_cast<unsigned long long>(plaintext.size()), reinterpret_cast<const unsigned char*>(kHeader.constData()),
      static_cast<unsigned long long>(kHeader.size()), nullptr, nonce,
      reinterpret_cast<const unsigned char*>(key.constData()));
  out.resize(kHeader.size() + static_cast<qsizetype>(kNonceBytes + written));
  return out;
}

QByteArray unseal(const QByteArray& sealed, const QByteArray& key, const QString& path) {
  const qsizetype minimum = kHeader.size() + static_cast<qsizetype>(kNonceBytes + kTagBytes);
  if (sealed.size() < minimum || !sealed.startsWith(kHeader)) {
    throw SecureStoreError(
        QStringLiteral("the secure store file %1 is not in a form this app writes (damaged or changed); it was "
                       "left as it is")
            .arg(path)
            .toStdString());
  }
  const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData() + kHeader.size());
  const auto* cipher = nonce + kNonceBytes;
  const auto cipherLength = static_cast<unsigned long long>(sealed.size() - kHeader.size()) - kNonceBytes;
  QByteArray plain(static_cast<qsizetype>(cipherLength - kTagBytes), Qt::Uninitialized);
  unsigned long long plainLength = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          reinterpret_cast<unsigned char*>(plain.data()), &plainLength, nullptr, cipher, cipherLength,
          reinterpret_cast<const unsigned char*>(kHeader.constData()), static_cast<unsigned long long>(kHeader.size()),
          nonce, reinterpret_cast<const unsigned char*>(key.constData())) != 0) {
    throw SecureStoreError(
        QStringLiteral("the secure store file %1 failed its integrity check (damaged, changed, or sealed with "
                       "another key); it was left as it is")
            .arg(path)
            .toStdString());
  }
  plain.resize(static_cast<qsizetype>(plainLength));
  return plain;
}

using Entries = std::map<QString, QString>;

QByteArray encodeEntries(const Entries& entries) {
  QJsonObject object;
  for (const auto& [key, value] : entries) object.insert(key, value);
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

Entries decodeEntries(const QByteArray& plain, const QString& path) {
  const QJsonDocument doc = QJsonDocument::fromJson(plain);
  Entries entries;
  bool ok = doc.isObject();
  if (ok) {
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end() && ok; ++it) {
      ok = it.value().isString();
      if (ok) entries.emplace(it.key(), it.value().toString());
    }
  }
  if (!ok) {
    throw SecureStoreError(
        QStringLiteral("the secure store file %1 holds content this app does not read").arg(path).toStdString());
  }
  return entries;
}

}  // namespace

QString defaultSecureStoreFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

// ---- key file ----

bool KeyFileSource::exists() const { return QFileInfo::exists(path_); }

std::optional<QByteArray> KeyFileSource::readKey() const {
  auto bytes = readWholeFile(path_);
  if (!bytes) return std::nullopt;
  // A key file that others could read is made private again; the key itself stays valid.
  struct stat st {};
  const QByteArray native = QFile::encodeName(path_);
  if (::stat(native.constData(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(native.constData(), 0600);
  if (bytes->size() != static_cast<qsizetype>(kKeyBytes)) {
    wipe(*bytes);
    throw SecureStoreError(QStringLiteral("the secure store's key file %1 is damaged").arg(path_).toStdString());
  }
  return bytes;
}

void KeyFileSource::writeKey(const QByteArray& key) const { writeFileAtomically(path_, key, {}); }

void KeyFileSource::removeFile() const { QFile::remove(path_); }

QByteArray KeyFileSource::obtainKey(bool storeExists) {
  if (auto key = readKey()) return *key;
  if (storeExists) {
    throw SecureStoreError(QStringLiteral("the secure store's key file %1 is missing; the store file was left as it is")
                               .arg(path_)
                               .toStdString());
  }
  QByteArray key = randomKey();
  writeKey(key);
  return key;
}

// ---- Secret Service ----

SecretServiceKeySource::SecretServiceKeySource(std::unique_ptr<SecretServiceClient> service, QString keyFilePath)
    : service_(std::move(service)), keyFile_(std::move(keyFilePath)) {}

QByteArray SecretServiceKeySource::obtainKey(bool storeExists) {
  auto found = service_->lookup();
  if (auto* key = std::get_if<QByteArray>(&found)) {
    if (key->size() != static_cast<qsizetype>(kKeyBytes)) {
      wipe(*key);
      throw SecureStoreError("the secure store's key in the Secret Service is damaged");
    }
    return *key;
  }
  if (auto* unavailable = std::get_if<SecretServiceClient::Unavailable>(&found)) {
    log::debug(logCategory(),
               QStringLiteral("secure store: no Secret Service (%1); using the key file").arg(unavailable->reason));
    return keyFile_.obtainKey(storeExists);
  }
  // The service answers and holds no key: move a key file of earlier runs into it, or make a key.
  if (auto key = keyFile_.readKey()) {
    if (service_->store(*key)) {
      keyFile_.removeFile();
      log::debug(logCategory(), QStringLiteral("secure store: key moved from the key file to the Secret Service"));
    }
    return *key;
  }
  if (storeExists) {
    throw SecureStoreError(
        "the secure store's key is missing from the Secret Service; the store file was left as it is");
  }
  QByteArray key = randomKey();
  if (!service_->store(key)) {
    log::debug(logCategory(),
               QStringLiteral("secure store: the Secret Service did not keep the key; using the key file"));
    keyFile_.writeKey(key);
  }
  return key;
}

// ---- the store ----

struct FileSecureStore::Impl {
  QString path;
  std::unique_ptr<StoreKeySource> keys;
  QMutex hookMutex;
  std::function<void()> beforeRename;
  QByteArray key;
  // The file's content once read. The worker changes it; a read in place looks at it only while the
  // worker holds no job, under the mutex all the same.
  QMutex entriesMutex;
  std::optional<Entries> entries;
  // Jobs handed to the worker and not yet answered.
  std::atomic<int> jobs = 0;

  ~Impl() { wipe(key); }

  void ensureLoaded() {
    if (hasEntries()) return;
    const bool exists = QFileInfo::exists(path);
    if (key.isEmpty()) key = keys->obtainKey(exists);
    auto sealed = readWholeFile(path);
    if (!sealed) {
      setEntries({});
      return;
    }
    QByteArray plain = unseal(*sealed, key, path);
    Entries loaded = decodeEntries(plain, path);
    wipe(plain);
    setEntries(std::move(loaded));
  }

  bool hasEntries() {
    QMutexLocker lock(&entriesMutex);
    return entries.has_value();
  }
  // A copy of the content (worker only, once loaded).
  Entries current() {
    QMutexLocker lock(&entriesMutex);
    return *entries;
  }
  void setEntries(Entries next) {
    QMutexLocker lock(&entriesMutex);
    entries = std::move(next);
  }

  // The value of `key` when the worker is idle and the file has been read; nothing otherwise.
  std::optional<std::optional<QString>> readInPlace(const QString& key) {
    if (jobs.load(std::memory_order_acquire) != 0) return std::nullopt;
    QMutexLocker lock(&entriesMutex);
    if (!entries) return std::nullopt;
    const auto it = entries->find(key);
    if (it == entries->end()) return std::optional<QString>();
    return std::optional<QString>(it->second);
  }

  void save(Entries next) {
    std::function<void()> hook;
    {
      QMutexLocker lock(&hookMutex);
      hook = beforeRename;
    }
    QByteArray plain = encodeEntries(next);
    const QByteArray sealed = seal(plain, key);
    wipe(plain);
    writeFileAtomically(path, sealed, hook);
    setEntries(std::move(next));
  }
};

namespace {

struct Outcome {
  std::optional<QString> value;
  std::optional<QString> error;
};

using Job = std::function<std::optional<QString>(FileSecureStore::Impl&)>;

QFuture<Outcome> submit(QThreadPool& pool, std::shared_ptr<FileSecureStore::Impl> impl, Job job) {
  auto promise = std::make_shared<QPromise<Outcome>>();
  QFuture<Outcome> future = promise->future();
  promise->start();
  impl->jobs.fetch_add(1, std::memory_order_relaxed);
  pool.start([impl = std::move(impl), promise, job = std::move(job)] {
    Outcome outcome;
    try {
      outcome.value = job(*impl);
    } catch (const std::exception& e) {
      outcome.error = QString::fromUtf8(e.what());
    } catch (...) {
      outcome.error = QStringLiteral("unknown error");
    }
    promise->addResult(std::move(outcome));
    promise->finish();
    // Only once answered: a read in place never overtakes the answer of a job before it.
    impl->jobs.fetch_sub(1, std::memory_order_release);
  });
  return future;
}

// The caller waits for its job's outcome through the store's own context: a store that goes
// answers no caller still waiting. Such a caller is code of the objects that went with the store
// (a core's key manager and sessions, reading the own identity as it stopped); resumed, it would
// run on in their freed memory.
class Answer {
 public:
  Answer(QObject& context, QFuture<Outcome> future) : context_(context), future_(std::move(future)) {}
  bool await_ready() const { return future_.isFinished(); }
  void await_suspend(std::coroutine_handle<> caller) {
    auto* watcher = new QFutureWatcher<Outcome>;
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    QObject::connect(watcher, &QFutureWatcherBase::finished, &context_, [caller] { caller.resume(); });
    watcher->setFuture(future_);
  }
  Outcome await_resume() const { return future_.result(); }

 private:
  QObject& context_;
  QFuture<Outcome> future_;
};

QCoro::Task<std::optional<QString>> awaitOutcome(QObject& context, QFuture<Outcome> future) {
  Answer answer(context, std::move(future));
  Outcome outcome = co_await std::move(answer);
  if (outcome.error) throw SecureStoreError(outcome.error->toStdString());
  co_return std::move(outcome.value);
}

QCoro::Task<void> discardValue(QCoro::Task<std::optional<QString>> task) { co_await std::move(task); }

QCoro::Task<std::optional<QString>> ready(std::optional<QString> value) { co_return value; }

}  // namespace

// One worker thread per store, so its file operations run in submission order.
static QThreadPool* makeWorker() {
  auto* pool = new QThreadPool;
  pool->setMaxThreadCount(1);
  pool->setExpiryTimeout(-1);
  return pool;
}

FileSecureStore::FileSecureStore(QString folder, std::unique_ptr<StoreKeySource> keys)
    : impl_(std::make_shared<Impl>()), answers_(std::make_unique<QObject>()) {
  if (sodium_init() < 0) throw SecureStoreError("libsodium could not be initialised");
  impl_->path = QDir(folder).filePath(QString::fromLatin1(kSecureStoreFileName));
  impl_->keys = std::move(keys);
  worker_.reset(makeWorker());
}

// The worker ends its jobs first; the answers' context goes after it, and with it every answer
// not yet taken.
FileSecureStore::~FileSecureStore() { worker_->waitForDone(); }

std::shared_ptr<FileSecureStore> FileSecureStore::openDefault() {
  const QString folder = defaultSecureStoreFolder();
  auto keys = std::make_unique<SecretServiceKeySource>(
      SecretServiceClient::platform(), QDir(folder).filePath(QString::fromLatin1(kSecureStoreKeyFileName)));
  return std::make_shared<FileSecureStore>(folder, std::move(keys));
}

QString FileSecureStore::filePath() const { return impl_->path; }

void FileSecureStore::setBeforeRenameHook(std::function<void()> hook) {
  QMutexLocker lock(&impl_->hookMutex);
  impl_->beforeRename = std::move(hook);
}

QCoro::Task<std::optional<QString>> FileSecureStore::read(QString key) {
  // Without a turn of the event loop: a start reads tens of values, and each waited for this
  // thread to be free before its caller went on.
  if (std::optional<std::optional<QString>> known = impl_->readInPlace(key)) return ready(std::move(*known));
  return awaitOutcome(*answers_, submit(*worker_, impl_, [key](Impl& impl) -> std::optional<QString> {
    impl.ensureLoaded();
    QMutexLocker lock(&impl.entriesMutex);
    const auto it = impl.entries->find(key);
    if (it == impl.entries->end()) return std::nullopt;
    return it->second;
  }));
}

QCoro::Task<void> FileSecureStore::write(QString key, QString value) {
  auto outcome = awaitOutcome(*answers_, submit(*worker_, impl_, [key, value](Impl& impl) -> std::optional<QString> {
    impl.ensureLoaded();
    Entries next = impl.current();
    const auto it = next.find(key);
    if (it != next.end() && it->second == value) return std::nullopt;
    next[key] = value;
    impl.save(std::move(next));
    return std::nullopt;
  }));
  return discardValue(std::move(outcome));
}

QCoro::Task<void> FileSecureStore::remove(QString key) {
  auto outcome = awaitOutcome(*answers_, submit(*worker_, impl_, [key](Impl& impl) -> std::optional<QString> {
    impl.ensureLoaded();
    Entries next = impl.current();
    if (!next.contains(key)) return std::nullopt;
    next.erase(key);
    impl.save(std::move(next));
    return std::nullopt;
  }));
  return discardValue(std::move(outcome));
}

}  // namespace ravok::storage
