/*
 * Fetches attachment thumbnails in batches and answers each request with a stored file or with
 * none. load looks in the store first, then queues the request in pending_ by storage key and
 * owner and schedules one flush. flush hands the whole queue to fetch, which asks for the download
 * grants together; fetchOne downloads each blob once, and answerWaiter decrypts and saves it for
 * each owner. pending_ and flushScheduled_ have no lock, so load belongs on the loader's own
 * thread, where flush runs.
 */
#include "core/media/thumbnail_loader.h"

#include <QDateTime>
#include <QFuture>
#include <QUrl>

#include <qcoro/qcorofuture.h>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/crypto/attachment_blob.h"
#include "core/crypto/secret_bytes.h"
#include "core/media/media_log.h"
#include "core/network/api_exception.h"

namespace ravok::media {

namespace {

// The sender pads a thumbnail with zero bytes.
QByteArray withoutPadding(QByteArray plain) {
  // Works on the decrypted bytes and cannot tell padding from content: zero bytes that end the
  // content itself go too.
  qsizetype end = plain.size();
  while (end > 0 && plain[end - 1] == '\0') --end;
  plain.truncate(end);
  return plain;
}

std::optional<QDateTime> windowCloses(const chat::v1::Attachment& attachment) {
  // A value below 1 means that no expiry is known; others are seconds since the epoch in UTC.
  if (attachment.expiresat() < 1) return std::nullopt;
  return QDateTime::fromSecsSinceEpoch(attachment.expiresat(), Qt::UTC);
}

}  // namespace

void ThumbnailLoader::Answer::give(std::optional<QString> file) {
  // The first answer wins. This lets fetch offer none to every waiter at its end without
  // disturbing those already served.
  if (given) return;
  given = true;
  promise.addResult(std::move(file));
  promise.finish();
}

ThumbnailLoader::ThumbnailLoader(network::AttachmentApi& api, BlobTransport& transport, MediaStore& store,
                                 QObject* parent)
    : QObject(parent), api_(api), transport_(transport), store_(store) {}

QCoro::Task<std::optional<QString>> ThumbnailLoader::load(chat::v1::Attachment attachment, MediaOwner owner) {
  const QString key = QString::fromStdString(attachment.thumbstoragekey());
  if (key.isEmpty()) co_return std::nullopt;
  if (std::optional<QString> stored = store_.fileSync(key, owner)) co_return stored;

  // Requests group by key, then by owner: two calls by one owner and one by another for the same
  // key make one entry with two waiters, so one download and two saves. A repeated call by the
  // same owner shares the first call's answer, and its own attachment is not used.
  auto entry = std::find_if(pending_.begin(), pending_.end(), [&key](const Entry& e) { return e.storageKey == key; });
  if (entry == pending_.end()) entry = pending_.insert(pending_.end(), Entry{key, {}});
  auto waiter = std::find_if(entry->waiters.begin(), entry->waiters.end(),
                             [&owner](const Waiter& w) { return w.owner == owner; });
  if (waiter == entry->waiters.end()) {
    auto answer = std::make_shared<Answer>();
    answer->promise.start();
    waiter = entry->waiters.insert(entry->waiters.end(), Waiter{owner, std::move(attachment), answer});
  }
  QFuture<std::optional<QString>> future = waiter->answer->promise.future();
  if (!flushScheduled_) {
    flushScheduled_ = true;
    // Everything asked for until the event loop turns joins this batch.
    QMetaObject::invokeMethod(this, &ThumbnailLoader::flush, Qt::QueuedConnection);
  }
  co_return co_await future;
}

void ThumbnailLoader::flush() {
  // Reset before the batch starts, so a request made while it runs schedules a flush of its own.
  // The queue is emptied as well, so a key already being downloaded starts a new entry.
  flushScheduled_ = false;
  if (pending_.empty()) return;
  runDetached(QStringLiteral("thumbnail batch"), fetch(std::exchange(pending_, {})));
}

QCoro::Task<void> ThumbnailLoader::fetch(Batch batch) {
  QStringList keys;
  for (const Entry& entry : batch) keys << entry.storageKey;
  QList<network::GrantedBlob> grants;
  bool eachAlone = false;
  bool failed = false;
  try {
    grants = co_await api_.grant(keys);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    const std::optional<network::ApiException> refusal = network::apiExceptionOf(error);
    // One expired thumbnail refuses the whole batch: ask for each key alone so the others arrive.
    eachAlone = batch.size() > 1 && refusal && refusal->code() == QLatin1String("ATTACHMENT_UNAVAILABLE");
    failed = true;
    if (!eachAlone) log::failure(logCategory(), QStringLiteral("thumbnail grants"), describeException(error));
  }

  // QCoro tasks start as soon as they are created, so the downloads run side by side and the loop
  // further down only waits for them all.
  std::vector<QCoro::Task<void>> running;
  if (eachAlone) {
    // The copied entry shares its answers with this batch through their pointers, so what the
    // inner fetch gives reaches the same callers.
    for (Entry& entry : batch) running.push_back(fetch(Batch{entry}));
  } else if (!failed) {
    QHash<QString, QString> urls;
    // Grants are matched by storage key, so neither their order nor a missing one can pair a key
    // with the wrong address.
    for (const network::GrantedBlob& grant : grants) urls.insert(grant.storageKey, grant.url);
    for (Entry& entry : batch) {
      const auto url = urls.contains(entry.storageKey) ? std::optional(urls.value(entry.storageKey)) : std::nullopt;
      running.push_back(fetchOne(entry, url));
    }
  }
  for (auto& task : running) co_await std::move(task);
  // Reaches the waiters whose grant or download failed; without it their callers would wait
  // forever.
  for (const Entry& entry : batch) {
    for (const Waiter& waiter : entry.waiters) waiter.answer->give(std::nullopt);
  }
}

QCoro::Task<void> ThumbnailLoader::fetchOne(Entry entry, std::optional<QString> url) {
  if (!url) co_return;  // no grant: the batch answers none
  QByteArray blob;
  try {
    blob = co_await transport_.get(QUrl(*url));
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("thumbnail download"), describeException(std::current_exception()));
    co_return;
  }
  std::vector<QCoro::Task<void>> running;
  // Each waiter decrypts with the key of its own attachment, so one owner's failure leaves the
  // others' answers untouched.
  for (const Waiter& waiter : entry.waiters) running.push_back(answerWaiter(entry.storageKey, waiter, blob));
  for (auto& task : running) co_await std::move(task);
}

QCoro::Task<void> ThumbnailLoader::answerWaiter(QString storageKey, Waiter waiter, QByteArray blob) {
  std::optional<QString> file;
  try {
    // The reference stays valid across the awaits because the coroutine holds its own copy of the
    // waiter.
    const std::string& key = waiter.attachment.thumbkey();
    crypto::SecretBytes secret =
        crypto::SecretBytes::copyOf(crypto::ByteView(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()));
    const QByteArray plain = withoutPadding(co_await crypto::decryptAttachmentBlob(blob, std::move(secret)));
    // Saved under the storage key and owner that load looks up, so that a later request can be met
    // from the store.
    file = co_await store_.save(plain, windowCloses(waiter.attachment),
                                QString::fromStdString(waiter.attachment.filename()), waiter.owner, storageKey);
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("thumbnail"), describeException(std::current_exception()));
  }
  // Given after the catch, so a failure answers none at once and does not wait for the rest of the
  // batch.
  waiter.answer->give(std::move(file));
}

}  // namespace ravok::media
