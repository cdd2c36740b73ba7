#include "core/storage/app_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "core/storage/schema.h"
#include "core/storage/secure_store.h"
#include "core/storage/tables.h"

namespace ravok::storage {

namespace {

// What the worker hands back to the main thread (change reports, finished jobs), in the order it
// handed them. The main thread takes them a millisecond's worth per turn of its event loop and the
// rest from the next turn: a group of jobs ends all at once, and each resumes its caller. The share
// is small because it is not the only one: the socket hands frames over in such turns too, one pass
// of the loop runs a turn of each, and a timer or an input event that came during a pass waits up
// to two passes.
class HandBack {
 public:
  static constexpr qint64 kTurnNs = 1'000'000;

  // On the worker.
  static void post(const std::shared_ptr<HandBack>& self, AppDatabase* database, std::function<void()> item) {
    bool wake = false;
    {
      std::lock_guard lock(self->mutex_);
      self->items_.push_back(std::move(item));
      wake = !std::exchange(self->drainPosted_, true);
    }
    if (wake) wakeDrain(self, database);
  }

 private:
  static void wakeDrain(const std::shared_ptr<HandBack>& self, AppDatabase* database) {
    QMetaObject::invokeMethod(
        database, [self, database = QPointer<AppDatabase>(database)] { drain(self, database); }, Qt::QueuedConnection);
  }

  // On the main thread. An item may end the database itself (the rest then goes with it), or run
  // an event loop of its own (a wait in a test, a dialog): a drain is on its way whenever items
  // are left, so that such a loop gets them.
  static void drain(const std::shared_ptr<HandBack>& self, const QPointer<AppDatabase>& database) {
    QElapsedTimer turn;
    turn.start();
    {
      std::lock_guard lock(self->mutex_);
      self->drainPosted_ = false;
    }
    for (;;) {
      std::function<void()> item;
      bool wake = false;
      {
        std::lock_guard lock(self->mutex_);
        if (self->items_.empty()) return;
        if (turn.nsecsElapsed() < kTurnNs) {
          item = std::move(self->items_.front());
          self->items_.pop_front();
        }
        if (!self->items_.empty() || !item) wake = !std::exchange(self->drainPosted_, true);
      }
      if (wake) wakeDrain(self, database);
      if (!item) return;
      item();
      if (!database) return;
    }
  }

  std::mutex mutex_;
  std::deque<std::function<void()>> items_;
  bool drainPosted_ = false;
};

}  // namespace

// The thread that owns the connection and runs the jobs in the order they were sent.
class DatabaseWorker final : public QThread {
 public:
  explicit DatabaseWorker(AppDatabase* database) : database_(database) {
    setObjectName(QStringLiteral("database"));
    connection_.setReportSink([this, database](TableUpdates updates) {
      HandBack::post(handBack_, database,
                     [database, updates = std::move(updates)] { emit database->tablesUpdated(updates); });
    });
    Clock* clock = database->setup_.clock;
    connection_.setClock([clock] { return clock->nowMs(); });
  }

  ~DatabaseWorker() override { stop(); }

  void post(std::unique_ptr<detail::Job> job) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) throw DatabaseClosedError();
      queue_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

  // Lets the jobs already sent run, then ends the thread.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      if (stopping_ && !isRunning()) return;
      stopping_ = true;
    }
    wake_.notify_one();
    wait();
  }

 protected:
  void run() override {
    for (;;) {
      std::unique_ptr<detail::Job> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) break;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      if (job->grouped() && connection_.isOpen() && connection_.transactionDepth() == 0) {
        runGroup(std::move(job));
        continue;
      }
      job->run(connection_);
      connection_.flushReports();
      handBack(std::move(job));
    }
    connection_.close();
  }

 private:
  // Jobs in a group; more wait for the next one.
  static constexpr std::size_t kGroupLimit = 128;

  // Handed over, not shared: the job and what its query captured are destroyed on the main thread
  // once it has finished, never here while the main thread may still use them.
  void handBack(std::unique_ptr<detail::Job> job) {
    std::shared_ptr<detail::Job> done(std::move(job));
    HandBack::post(handBack_, database_, [done = std::move(done)] { done->finish(); });
  }

  // The next job when it is a grouped one.
  std::unique_ptr<detail::Job> nextGrouped() {
    std::lock_guard lock(mutex_);
    if (queue_.empty() || !queue_.front()->grouped()) return nullptr;
    std::unique_ptr<detail::Job> job = std::move(queue_.front());
    queue_.pop_front();
    return job;
  }

  // Runs `first` and the grouped jobs queued behind it in one shared transaction.
  void runGroup(std::unique_ptr<detail::Job> first) {
    try {
      connection_.beginShared();
    } catch (...) {
      // Busy, or worse: the job runs alone, with its own retries.
      first->run(connection_);
      connection_.flushReports();
      handBack(std::move(first));
      return;
    }
    std::vector<std::unique_ptr<detail::Job>> group;
    group.push_back(std::move(first));
    group.back()->run(connection_);
    while (!connection_.inAutocommit() && group.size() < kGroupLimit) {
      std::unique_ptr<detail::Job> next = nextGrouped();
      if (!next) break;
      next->run(connection_);
      group.push_back(std::move(next));
    }
    // SQLite may have rolled the shared transaction back by itself: what ran in it is gone.
    const bool stood = !connection_.inAutocommit();
    std::exception_ptr lost;
    try {
      connection_.commitShared();
    } catch (...) {
      lost = std::current_exception();
    }
    if (!stood) lost = std::make_exception_ptr(std::runtime_error("the shared transaction was rolled back"));
    if (lost) {
      for (const auto& job : group) job->lose(lost);
    }
    connection_.flushReports();
    for (auto& job : group) handBack(std::move(job));
  }

  AppDatabase* database_;
  std::shared_ptr<HandBack> handBack_ = std::make_shared<HandBack>();
  Connection connection_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::unique_ptr<detail::Job>> queue_;
  bool stopping_ = false;
};

namespace detail {

void WatchBase::onUpdates(const TableUpdates& updates) {
  if (cancelled) return;
  for (const auto& u : updates) {
    if (tables.contains(u.table)) {
      trigger();
      return;
    }
  }
}

void WatchBase::trigger() {
  if (cancelled) return;
  if (running) {
    dirty = true;
    return;
  }
  start();
}

}  // namespace detail

void WatchHandle::cancel() {
  if (!watch_) return;
  watch_->cancelled = true;
  QObject::disconnect(watch_->connection);
  watch_.reset();
}

namespace {

// SQLite's temporary files go to the platform's temporary folder. The setting is global to the
// library and may only change while no connection is open, so it is made once.
void setSqliteTemporaryFolder(const QString& folder) {
  static std::once_flag once;
  std::call_once(once, [&] {
    if (!folder.isEmpty() && !sqlite3_temp_directory) {
      sqlite3_temp_directory = sqlite3_mprintf("%s", QFile::encodeName(folder).constData());
    }
  });
}

// The file holds private key material: owner-only, created so before SQLite first opens it. The
// "-wal" and "-shm" files that SQLite makes take the database file's permissions.
void makeFilesPrivate(const QString& file) {
  const QByteArray path = QFile::encodeName(file);
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    throw std::runtime_error("cannot create the database file " + file.toStdString() + ": " + std::strerror(errno));
  }
  ::fchmod(fd, 0600);
  ::close(fd);
  for (const char* suffix : {"-wal", "-shm"}) {
    const QByteArray side = path + suffix;
    ::chmod(side.constData(), 0600);  // missing files are fine
  }
}

}  // namespace

AppDatabase::AppDatabase(Setup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)), root_(setup_.folders.sharedStorageRoot()) {
  // Before the worker starts: it reads local times by the row.
  loadLocalZoneOnce();
}

AppDatabase::~AppDatabase() { stopWorker(); }

QString AppDatabase::filePath() const { return databaseFile(root_); }

std::optional<QString> AppDatabase::blankToNull(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

QCoro::Task<void> AppDatabase::open() {
  return run([](Connection& c) { c.execute("SELECT 1"); });
}

QCoro::Task<bool> AppDatabase::checkpoint() {
  return run([](Connection& c) {
    const auto busy = c.selectFirst("PRAGMA wal_checkpoint(TRUNCATE)",
                                    [](const Row& r) { return r.value<qint64>(QStringLiteral("busy")); });
    return busy.value_or(1) == 0;
  });
}

QCoro::Task<void> AppDatabase::close() {
  if (state_ == State::Opening) {
    try {
      co_await ensureOpen();
    } catch (...) {
      // Closing a database that failed to open only ends its worker.
    }
  }
  if (state_ == State::Closed) co_return;
  if (worker_) {
    auto closeConnection = [](Connection& c) { c.close(); };
    co_await submit(std::move(closeConnection));
  }
  stopWorker();
  state_ = State::Closed;
}

void AppDatabase::refuseOnWorker() const {
  if (worker_ && QThread::currentThread() == worker_.get()) {
    throw std::logic_error("a database job was sent from inside a job; call the query on the Connection instead");
  }
}

void AppDatabase::enqueue(std::unique_ptr<detail::Job> job) {
  if (!worker_ || state_ == State::Closed) throw DatabaseClosedError();
  worker_->post(std::move(job));
}

void AppDatabase::stopWorker() {
  if (worker_) worker_->stop();
}

QCoro::Task<void> AppDatabase::ensureOpen() {
  if (state_ == State::Idle || state_ == State::Opening) {
    state_ = State::Opening;
    co_await opening_.run([this] { return runOpening(); });
  }
  if (state_ == State::Failed) std::rethrow_exception(openError_);
  if (state_ == State::Closed) throw DatabaseClosedError();
}

QCoro::Task<void> AppDatabase::runOpening() {
  try {
    co_await openSteps();
    state_ = State::Open;
  } catch (...) {
    openError_ = std::current_exception();
    state_ = State::Failed;
  }
}

QCoro::Task<void> AppDatabase::openSteps() {
  setSqliteTemporaryFolder(setup_.folders.temporary);
  moveSharedStorageOutOfDocuments(setup_.folders);
  const QString file = filePath();
  const QString folder = QFileInfo(file).absolutePath();
  createPrivateFolder(folder);
  try {
    co_await setup_.media->excludeFromBackup(folder);
  } catch (...) {
    // Keeping the folder out of backups is best effort.
  }
  makeFilesPrivate(file);

  worker_ = std::make_unique<DatabaseWorker>(this);
  worker_->start();
  const int busyTimeout = setup_.busyTimeoutMs;
  auto openAndMigrate = [file, busyTimeout](Connection& c) {
    c.open(file);
    schema::configure(c, busyTimeout);
    return schema::migrate(c);
  };
  const auto migration = co_await submit(std::move(openAndMigrate));
  if (migration.wipePending) {
    // The tables are empty again; what belonged to the old data goes before the file is marked.
    for (const QString& key : schema::upgradeWipeKeys()) co_await setup_.keys->deleteKey(key);
    co_await setup_.emptying->empty(upgradeWipeFolders());
    auto markCurrent = [](Connection& c) { schema::setUserVersion(c, schema::kVersion); };
    co_await submit(std::move(markCurrent));
  }
}

QStringList AppDatabase::upgradeWipeFolders() const {
  QStringList folders;
  const QString pickup = setup_.media->pickupBoxFolder();
  if (!pickup.isEmpty()) folders << pickup;
  folders << QDir(root_).filePath(QStringLiteral("avatars"));
  folders << setup_.media->mediaStoreFolders();
  return folders;
}

std::unique_ptr<AppDatabase> openAppDatabase() {
  AppDatabase::Setup setup;
  setup.folders = PlatformFolders::current();
  setup.keys = std::make_shared<SecureStoreKeyMaterial>(appSecureStore());
  setup.emptying = std::make_shared<DiskFolderEmptying>();
  setup.media = std::make_shared<DesktopMediaPlatformHooks>(
      setup.folders.environment.value(QStringLiteral("LOCALAPPDATA")), setup.folders.applicationSupport);
  return std::make_unique<AppDatabase>(std::move(setup));
}

}  // namespace ravok::storage
