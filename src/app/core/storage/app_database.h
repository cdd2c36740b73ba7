#pragma once
// The app's one local database. All SQL runs on one worker thread that holds the one connection;
// the main thread sends jobs there and awaits their results, so it never waits on SQLite.
//
// A query method is written once, as a synchronous function of the connection:
//
//   std::vector<Message> latestMessages(Connection& db, QString conversationId, int limit);
//
// Inside a transaction body it is a plain call; from the main thread it is a job:
//
//   auto query = [id](Connection& db) { return latestMessages(db, id, 50); };
//   auto rows = co_await database.run(std::move(query));
//   auto body = [=](Connection& db) { db.insert(message); db.insert(outboxRow); };
//   co_await database.transaction(std::move(body));
//
// The lambdas are named locals on purpose: g++ 12 destroys a capturing lambda temporary twice
// when it sits in a co_await expression.
//
// Jobs run one at a time in the order they were sent; a transaction body runs whole, so other
// jobs wait until it has ended. A transaction opened inside a running body is a savepoint. Change
// reports made during a job reach `tablesUpdated` (and the watch queries) on the main thread when
// its outermost transaction ends, committed or rolled back, and before the job's caller resumes.
//
// Grouped jobs (runGrouped, groupedTransaction) that wait in line one right behind the other share
// one transaction and its one commit, each still all or nothing as a savepoint of it; their callers
// resume once the shared commit has ended, and all of them fail when it fails. A stream of small
// writes then waits for the disk once per group instead of once per write. Nothing waits to fill
// a group: it holds what was already queued.

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/base/shared_flight.h"
#include "core/base/task.h"
#include "core/storage/database_hooks.h"
#include "core/storage/sql.h"
#include "core/storage/storage_log.h"
#include "core/storage/storage_paths.h"

namespace ravok::storage {

class AppDatabase;
class DatabaseWorker;

// Any use of the database after close().
class DatabaseClosedError : public std::runtime_error {
 public:
  DatabaseClosedError() : std::runtime_error("the database is closed") {}
};

namespace detail {

class Job {
 public:
  explicit Job(bool grouped) : grouped_(grouped) {}
  virtual ~Job() = default;
  // On the worker.
  virtual void run(Connection& connection) = 0;
  // On the worker, after run(): the shared commit of its group failed with `error`, so a job that
  // succeeded reports that failure instead (one that failed keeps its own).
  virtual void lose(std::exception_ptr error) = 0;
  // On the main thread, after run().
  virtual void finish() = 0;
  bool grouped() const { return grouped_; }

 private:
  bool grouped_;
};

template <typename R>
struct Outcome {
  std::optional<std::conditional_t<std::is_void_v<R>, std::monostate, R>> value;
  std::exception_ptr error;

  template <typename F>
  void capture(F& fn, Connection& connection) {
    try {
      if constexpr (std::is_void_v<R>) {
        fn(connection);
        value.emplace();
      } else {
        value.emplace(fn(connection));
      }
    } catch (...) {
      error = std::current_exception();
    }
  }
};

template <typename R, typename F>
class ResumingJob final : public Job {
 public:
  ResumingJob(F fn, Outcome<R>* out, std::coroutine_handle<> waiter, bool grouped)
      : Job(grouped), fn_(std::move(fn)), out_(out), waiter_(waiter) {}
  void run(Connection& connection) override { out_->capture(fn_, connection); }
  void lose(std::exception_ptr error) override {
    if (out_->error) return;
    out_->value.reset();
    out_->error = std::move(error);
  }
  void finish() override { waiter_.resume(); }

 private:
  F fn_;
  Outcome<R>* out_;
  std::coroutine_handle<> waiter_;
};

// Awaits one job. Use as a named local moved into co_await.
template <typename R, typename F>
struct JobAwaiter {
  AppDatabase* database;
  F fn;
  Outcome<R> outcome;
  bool grouped = false;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter);
  R await_resume() {
    if (outcome.error) std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<R>) return std::move(*outcome.value);
  }
};

class WatchBase {
 public:
  virtual ~WatchBase() = default;
  void onUpdates(const TableUpdates& updates);
  // Runs the query now, or once more after the running query when one is under way.
  void trigger();

  QSet<QString> tables;
  // Set on the main thread, read on the worker too: a cancelled watch skips its queued query.
  std::atomic<bool> cancelled = false;
  bool running = false;
  bool dirty = false;
  QMetaObject::Connection connection;

 protected:
  virtual void start() = 0;
};

}  // namespace detail

// Keeps a watch query alive; destroying or cancelling it stops the watch. Move-only.
class WatchHandle {
 public:
  WatchHandle() = default;
  explicit WatchHandle(std::shared_ptr<detail::WatchBase> watch) : watch_(std::move(watch)) {}
  WatchHandle(WatchHandle&&) noexcept = default;
  WatchHandle& operator=(WatchHandle&& other) noexcept {
    if (this != &other) {
      cancel();
      watch_ = std::move(other.watch_);
    }
    return *this;
  }
  ~WatchHandle() { cancel(); }
  void cancel();
  bool isActive() const { return watch_ && !watch_->cancelled; }

 private:
  std::shared_ptr<detail::WatchBase> watch_;
};

enum class WatchMode {
  EveryRun,  // every result, also one equal to the last
  Distinct,  // a result equal to the last one delivered is dropped
};

class AppDatabase : public QObject {
  Q_OBJECT

 public:
  struct Setup {
    // Where the storage root lies and where older data may sit.
    PlatformFolders folders;
    std::shared_ptr<KeyMaterialStore> keys;
    std::shared_ptr<FolderEmptying> emptying;
    std::shared_ptr<MediaPlatformHooks> media;
    // Fills times that the writer supplies (messages.created_at); read on the worker.
    Clock* clock = &Clock::system();
    // How long a statement waits for another connection's lock before SQLite reports busy.
    int busyTimeoutMs = 5000;
  };

  // Builds the database object; nothing is opened or touched until the first statement.
  explicit AppDatabase(Setup setup, QObject* parent = nullptr);
  ~AppDatabase() override;

  QString storageRoot() const { return root_; }
  QString filePath() const;
  // The folders of the account's files outside the database (the pick-up box, cached pictures, the
  // media store's files, staging and opened copies): an upgrade's wipe and every erasure empty them.
  QStringList accountFileFolders() const { return upgradeWipeFolders(); }

  // Completes when the connection is open: older data moved, the file created or upgraded.
  QCoro::Task<void> open();
  // A truncating WAL checkpoint; false when readers or writers kept it from completing.
  QCoro::Task<bool> checkpoint();
  // Closes the connection after the jobs already sent and ends the worker. Later use fails with
  // DatabaseClosedError.
  QCoro::Task<void> close();

  // Raised by one after each completed erasure of local data; services that cache table contents
  // drop their caches when it differs from the value they saw last.
  int erasureCount() const { return erasureCount_; }
  void raiseErasureCount() { ++erasureCount_; }

  // Trims a text; null when it is null or blank.
  static std::optional<QString> blankToNull(const std::optional<QString>& text);

  // One job: `query(Connection&)` runs on the worker (outside any transaction unless it opens
  // one); the task gives its result or rethrows its failure.
  // Sending a job from inside a job throws std::logic_error at once: inside a body, call the
  // query on its Connection instead.
  template <typename F>
  auto run(F query) -> QCoro::Task<std::invoke_result_t<F&, Connection&>> {
    refuseOnWorker();
    return runWhenOpen(std::move(query));
  }

  // Runs `body(Connection&)` in one transaction: committed when it returns, rolled back when it
  // throws (the failure reaches the caller).
  template <typename F>
  auto transaction(F body) {
    return run([body = std::move(body)](Connection& c) mutable { return c.transaction(body); });
  }

  // As transaction(), rerun from the start while SQLite reports busy, at most five attempts.
  template <typename F>
  auto rerunnableTransaction(F body) {
    return run([body = std::move(body)](Connection& c) mutable { return c.rerunnableTransaction(body); });
  }

  // As run() and rerunnableTransaction(), as grouped jobs: committed together with the grouped
  // jobs queued right before and after them (see above). A grouped job must not change settings
  // that hold only outside a transaction (PRAGMAs, checkpoints).
  template <typename F>
  auto runGrouped(F query) -> QCoro::Task<std::invoke_result_t<F&, Connection&>> {
    refuseOnWorker();
    return runWhenOpen(std::move(query), true);
  }
  template <typename F>
  auto groupedTransaction(F body) {
    return runGrouped([body = std::move(body)](Connection& c) mutable { return c.rerunnableTransaction(body); });
  }

  // A watch query: runs `query` now and again after every change report that names one of
  // `tables`, one run at a time (reports during a run cause one more run). Results go to
  // `onResult` on the main thread, failures to `onError` (logged when there is none). The query
  // runs on the worker and may still be running when the handle goes: capture by value.
  template <typename F>
  WatchHandle watch(QStringList tables, F query,
                    std::function<void(const std::invoke_result_t<F&, Connection&>&)> onResult,
                    std::function<void(std::exception_ptr)> onError = {}, WatchMode mode = WatchMode::EveryRun);

 signals:
  // The tables changed by a job or transaction that has just ended.
  void tablesUpdated(const ravok::storage::TableUpdates& updates);

 private:
  template <typename R, typename F>
  friend struct detail::JobAwaiter;
  friend class DatabaseWorker;

  enum class State { Idle, Opening, Open, Failed, Closed };

  template <typename F>
  auto runWhenOpen(F query, bool grouped = false) -> QCoro::Task<std::invoke_result_t<F&, Connection&>> {
    if (state_ != State::Open) co_await ensureOpen();
    co_return co_await submit(std::move(query), grouped);
  }

  // Awaits a job without waiting for the open (the opening itself uses it).
  template <typename F>
  auto submit(F fn, bool grouped = false) -> QCoro::Task<std::invoke_result_t<F&, Connection&>> {
    using R = std::invoke_result_t<F&, Connection&>;
    detail::JobAwaiter<R, F> awaiter{this, std::move(fn), {}, grouped};
    if constexpr (std::is_void_v<R>) {
      co_await std::move(awaiter);
    } else {
      co_return co_await std::move(awaiter);
    }
  }

  void refuseOnWorker() const;
  QCoro::Task<void> ensureOpen();
  QCoro::Task<void> runOpening();
  QCoro::Task<void> openSteps();
  QStringList upgradeWipeFolders() const;
  void enqueue(std::unique_ptr<detail::Job> job);
  void stopWorker();

  Setup setup_;
  QString root_;
  State state_ = State::Idle;
  std::exception_ptr openError_;
  // The one opening; statements sent meanwhile join it and go out in the order they were sent.
  SharedFlight<void> opening_;
  std::unique_ptr<DatabaseWorker> worker_;
  int erasureCount_ = 0;
};

// The production database over the platform's folders, the app's secure key store and the
// desktop hooks. Opens nothing yet.
std::unique_ptr<AppDatabase> openAppDatabase();

// --- templates ---

template <typename R, typename F>
void detail::JobAwaiter<R, F>::await_suspend(std::coroutine_handle<> waiter) {
  database->enqueue(std::make_unique<ResumingJob<R, F>>(std::move(fn), &outcome, waiter, grouped));
}

namespace detail {

struct WatchCancelled {};

template <typename R>
class Watch final : public WatchBase, public std::enable_shared_from_this<Watch<R>> {
 public:
  Watch(AppDatabase* database, std::function<R(Connection&)> query, std::function<void(const R&)> onResult,
        std::function<void(std::exception_ptr)> onError, WatchMode mode)
      : database_(database),
        query_(std::move(query)),
        onResult_(std::move(onResult)),
        onError_(std::move(onError)),
        mode_(mode) {}

 protected:
  void start() override {
    running = true;
    runDetached(QStringLiteral("watch query"), loop(this->shared_from_this()));
  }

 private:
  static QCoro::Task<void> loop(std::shared_ptr<Watch> self) {
    do {
      self->dirty = false;
      std::optional<R> result;
      std::exception_ptr error;
      try {
        auto query = [self](Connection& c) {
          if (self->cancelled) throw WatchCancelled();
          return self->query_(c);
        };
        auto job = self->database_->run(std::move(query));
        result.emplace(co_await std::move(job));
      } catch (...) {
        error = std::current_exception();
      }
      if (self->cancelled) co_return;
      if (error) {
        if (self->onError_) {
          self->onError_(error);
        } else {
          log::failure(logCategory(), QStringLiteral("watch query"), describeException(error));
        }
      } else if (!self->isRepeat(*result)) {
        if constexpr (std::equality_comparable<R>) {
          if (self->mode_ == WatchMode::Distinct) self->last_ = *result;
        }
        self->onResult_(*result);
      }
    } while (self->dirty && !self->cancelled);
    self->running = false;
  }

  bool isRepeat(const R& result) const {
    if constexpr (std::equality_comparable<R>) {
      return mode_ == WatchMode::Distinct && last_ && *last_ == result;
    } else {
      return false;
    }
  }

  AppDatabase* database_;
  std::function<R(Connection&)> query_;
  std::function<void(const R&)> onResult_;
  std::function<void(std::exception_ptr)> onError_;
  WatchMode mode_;
  std::optional<R> last_;
};

}  // namespace detail

template <typename F>
WatchHandle AppDatabase::watch(QStringList tables, F query,
                               std::function<void(const std::invoke_result_t<F&, Connection&>&)> onResult,
                               std::function<void(std::exception_ptr)> onError, WatchMode mode) {
  using R = std::invoke_result_t<F&, Connection&>;
  auto watch =
      std::make_shared<detail::Watch<R>>(this, std::move(query), std::move(onResult), std::move(onError), mode);
  watch->tables = QSet<QString>(tables.begin(), tables.end());
  std::weak_ptr<detail::WatchBase> weak = watch;
  watch->connection = connect(this, &AppDatabase::tablesUpdated, this, [weak](const TableUpdates& updates) {
    if (auto w = weak.lock()) w->onUpdates(updates);
  });
  watch->trigger();
  return WatchHandle(watch);
}

}  // namespace ravok::storage
