#pragma once
// The check of a downloaded installer against its feed item: its size must be the item's length
// (a file of another size is refused without its signature being computed) and the item's Ed25519
// signature must verify over the whole file with the release key. The file is read and verified
// on a worker thread of its own, so the event loop goes on meanwhile; the file is mapped, not copied,
// so even a large installer takes no memory of its own.
//
// Called from the main thread; resumes there. A file that cannot be opened or mapped fails the task
// with a std::runtime_error naming the reason.

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/update/update_feed.h"

namespace ravok::update {

// The same check, synchronously on the calling thread.
bool installerFileVerifies(const QString& file, const FeedItem& item, const QString& publicKeyBase64);

QCoro::Task<bool> installerVerifies(QString file, FeedItem item, QString publicKeyBase64);

}  // namespace ravok::update
