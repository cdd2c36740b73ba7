#pragma once
// Files of the media folders: written whole or not at all, readable by this user only. A write
// goes to a hidden temporary file beside the target (".<name>.<random>.part", mode 0600), is flushed
// to disk and renamed over the target, so a crash or a kill at any moment leaves either no file,
// the previous file or the whole new one under the target's name. (Folders are made 0700 by
// storage::createPrivateFolder.)
// The functions block: call them on a worker (see offThread) for large files. Failures throw
// std::runtime_error (or std::filesystem::filesystem_error for folders).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QThread>
#include <QThreadPool>
#include <functional>
#include <optional>
#include <type_traits>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QFuture>
#include <QPromise>

namespace ravok::media {

// Writes `bytes` to `path` atomically (see above). The parent folder must exist.
void writeFileAtomically(const QString& path, const QByteArray& bytes);
// The same for content that `fill` writes into the open temporary file; a failure it throws
// leaves nothing behind.
void writeFileAtomicallyWith(const QString& path, const std::function<void(QFile&)>& fill);
// Its two halves, for content that is ready before it may take its place: the new file written
// through `fill`, flushed and closed under its unfinished name beside `path` (its path, which the
// caller removes when it is not put in place); and putting it in place (the unfinished file is
// removed when that fails).
QString writeUnfinishedFileWith(const QString& path, const std::function<void(QFile&)>& fill);
void putInPlace(const QString& unfinished, const QString& path);

// Copies the file `source` to `target` atomically, in chunks. `privateFile` false gives the file
// the user's default permissions instead of 0600 (a copy saved where the user chose).
void copyFileAtomically(const QString& source, const QString& target, bool privateFile = true);

// The whole file; throws when it cannot be opened or read.
QByteArray readWholeFile(const QString& path);
// The whole file, or none without reading it all when it holds more than `maxBytes`.
std::optional<QByteArray> readFileAtMost(const QString& path, qint64 maxBytes);

// True for the name of a temporary file that a write left behind (a crash or a kill mid-write).
bool isUnfinishedWrite(const QString& fileName);

// The workers for blocking file work of the media layer.
QThreadPool& fileWorkers();

namespace detail {
// Runs `work()` where `launch` starts the job it is given, and resumes the caller on its own thread
// with the result, or with the failure that `work` threw.
template <typename F, typename Launch>
auto awaitElsewhere(F work, Launch launch) -> QCoro::Task<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  using Value = std::conditional_t<std::is_void_v<R>, int, R>;
  auto promise = std::make_shared<QPromise<Value>>();
  QFuture<Value> future = promise->future();
  promise->start();
  launch([promise, work = std::move(work)]() mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        work();
        promise->addResult(0);
      } else {
        promise->addResult(work());
      }
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  if constexpr (std::is_void_v<R>) {
    co_await future;
  } else {
    co_return co_await future;
  }
}
}  // namespace detail

// Runs `work()` on a file worker (see awaitElsewhere).
template <typename F>
auto offThread(F work) {
  return detail::awaitElsewhere(std::move(work), [](auto job) { fileWorkers().start(std::move(job)); });
}

// Runs `work()` on a new thread of its own, for long streams, which must not hold a pooled worker.
template <typename F>
auto onOwnThread(F work) {
  return detail::awaitElsewhere(std::move(work), [](auto job) {
    QThread* thread = QThread::create(std::move(job));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
  });
}

}  // namespace ravok::media
