#include "core/session/local_data_eraser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/session/session_log.h"
#include "core/storage/store_keys.h"

namespace ravok::session {
namespace {

using storage::session_keys::erasePending;

// The mark's value when no refused refresh began the erasure, as every mark read before the mark
// carried a code.
const QString kNoRefusal = QStringLiteral("1");

// A further step as a task of its own: one that fails before it starts fails as a step.
QCoro::Task<void> runLeftover(std::function<QCoro::Task<void>()> run) { co_await run(); }

QCoro::Task<void> clearDrafts(storage::DraftStore* drafts) {
  if (drafts) drafts->clear();
  co_return;
}

}  // namespace

namespace {

// The names of the entries of `folder` that could not be removed.
QStringList removeEntriesOf(const QString& folder) {
  QDir dir(folder);
  QStringList left;
  if (!dir.exists()) return left;
  const QFileInfoList entries =
      dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    // A link goes as a link: what it points at is not the account's.
    const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.absoluteFilePath()).removeRecursively()
                                                             : QFile::remove(entry.absoluteFilePath());
    if (!removed) left << entry.fileName();
  }
  return left;
}

}  // namespace

QCoro::Task<void> emptyFolder(QString folder) {
  // A pool thread removes the files: a media folder can hold thousands.
  auto promise = std::make_shared<QPromise<QStringList>>();
  promise->start();
  QFuture<QStringList> future = promise->future();
  QThreadPool::globalInstance()->start([promise, folder] {
    promise->addResult(removeEntriesOf(folder));
    promise->finish();
  });
  const QStringList left = co_await future;
  if (!left.isEmpty()) throw std::runtime_error("could not remove " + std::to_string(left.size()) + " entries");
}

ErasureIncomplete::ErasureIncomplete(const QStringList& failedSteps)
    : std::runtime_error("erasing the local data did not finish: " +
                         failedSteps.join(QStringLiteral(", ")).toStdString()),
      failedSteps_(failedSteps) {}

LocalDataEraser::LocalDataEraser(storage::AppDatabase& database, storage::TokenStorage& tokens,
                                 storage::DraftStore* drafts, crypto::DeviceKeyManager& keys, PickupBox* pickupBox,
                                 ShownNotifications& shown, storage::SecureStore& marks)
    : database_(database),
      tokens_(tokens),
      drafts_(drafts),
      keys_(keys),
      pickupBox_(pickupBox),
      shown_(shown),
      marks_(marks) {}

QCoro::Task<void> LocalDataEraser::erase(EraseOptions options) { return eraseMarked(options, kNoRefusal); }

QCoro::Task<void> LocalDataEraser::eraseMarked(EraseOptions options, QString mark) {
  // A run that spares the device keys is no erasure for a caller that wants them gone (nor the
  // reverse): such a caller waits for it to end and runs its own.
  if (runs_.inFlight() && runKeepsDeviceKeys_ != options.keepDeviceKeys) {
    try {
      co_await runs_.join();
    } catch (...) {
    }
  }
  std::exception_ptr failure;
  try {
    // Named: g++ 12 destroys a capturing closure twice when it is a temporary beside co_await.
    auto start = [this, keep = options.keepDeviceKeys, mark] {
      runKeepsDeviceKeys_ = keep;
      return wipe(keep, mark);
    };
    co_await runs_.run(std::move(start));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!options.keepHeldLinks) {
    QStringList failed;
    co_await step(QStringLiteral("pending invite"), tokens_.setPendingInviteToken(std::nullopt), failed);
    co_await step(QStringLiteral("pending add link"), tokens_.setPendingAddLink(std::nullopt), failed);
    if (!failure && !failed.isEmpty()) failure = std::make_exception_ptr(ErasureIncomplete(failed));
  }
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> LocalDataEraser::wipe(bool keepDeviceKeys, QString mark) {
  QStringList failed;
  // The mark goes first, so that even an erasure cut short by the end of the process is finished
  // later; without it the steps still run.
  QCoro::Task<void> marking = marks_.write(erasePending, std::move(mark));
  co_await step(QStringLiteral("mark"), std::move(marking), failed);
  co_await step(QStringLiteral("shown notifications"), shown_.clearAll(), failed);
  co_await step(QStringLiteral("drafts"), clearDrafts(drafts_), failed);
  co_await step(
      QStringLiteral("database"),
      storage::wipeLocalData(database_, keepDeviceKeys ? storage::DevicePrekeys::keep : storage::DevicePrekeys::erase),
      failed);
  if (!keepDeviceKeys) co_await step(QStringLiteral("device keys"), keys_.erase(), failed);
  if (pickupBox_) co_await step(QStringLiteral("pick-up box"), pickupBox_->empty(), failed);
  co_await step(QStringLiteral("owner marker"), tokens_.clearOwnerMarker(), failed);
  // The account's mirrored choices: the next account would otherwise be shown (and not send) them.
  co_await step(QStringLiteral("appear offline"), marks_.remove(storage::setting_keys::appearOffline), failed);
  co_await step(QStringLiteral("avatar visibility"), marks_.remove(storage::setting_keys::avatarVisibility), failed);
  for (const LeftoverStep& leftover : leftovers_) co_await step(leftover.name, runLeftover(leftover.run), failed);
  failed.removeAll(QStringLiteral("mark"));
  if (!failed.isEmpty()) throw ErasureIncomplete(failed);
  co_await marks_.remove(erasePending);
}

QCoro::Task<void> LocalDataEraser::step(QString name, QCoro::Task<void> work, QStringList& failed) {
  try {
    co_await std::move(work);
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("erasing the %1").arg(name),
                 describeException(std::current_exception()));
    failed << name;
  }
}

QCoro::Task<void> LocalDataEraser::applyRefreshDenial(std::optional<QString> code) {
  if (code == QStringLiteral("DEVICE_REVOKED")) {
    QCoro::Task<void> erasing = eraseMarked(EraseOptions(), *code);
    co_await std::move(erasing);
    co_return;
  }
  try {
    co_await shown_.clearAll();
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("clearing the shown notifications"),
                 describeException(std::current_exception()));
  }
}

QCoro::Task<std::optional<FinishedErasure>> LocalDataEraser::finishPending() {
  const std::optional<QString> mark = co_await marks_.read(erasePending);
  if (!mark) co_return std::optional<FinishedErasure>();
  log::debug(logCategory(), QStringLiteral("finishing an erasure of the local data that did not end"));
  EraseOptions options;
  options.keepHeldLinks = true;
  // The finishing run keeps the code in the mark, in case it is cut short too.
  QCoro::Task<void> finishing = eraseMarked(options, *mark);
  co_await std::move(finishing);
  FinishedErasure finished;
  if (!mark->isEmpty() && *mark != kNoRefusal) finished.refusal = *mark;
  co_return std::optional<FinishedErasure>(finished);
}

}  // namespace ravok::session
