#pragma once
// Thumbnails of received attachments: fetched, decrypted and stored when a tile asks for one that
// the media store does not hold yet. Every request made in one turn of the event loop goes into one
// grant request; the downloads of a batch run at the same time, and each thumbnail is decrypted on
// a worker of its own. The stored files are the only cache.
// Threads: the main thread. Failures: none reach the caller: every failure answers none, for the
// tile to show its placeholder; one key or one owner failing never fails the others.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "chat/v1/envelope.pb.h"
#include "core/media/blob_transport.h"
#include "core/media/media_store.h"
#include "core/network/attachment_api.h"

namespace ravok::media {

class ThumbnailLoader final : public QObject {
  Q_OBJECT
 public:
  ThumbnailLoader(network::AttachmentApi& api, BlobTransport& transport, MediaStore& store, QObject* parent = nullptr);

  // The stored thumbnail of the attachment for this owner, fetched when missing; none when the
  // attachment has no thumbnail or it cannot be had.
  QCoro::Task<std::optional<QString>> load(chat::v1::Attachment attachment, MediaOwner owner);

 private:
  struct Answer {
    QPromise<std::optional<QString>> promise;
    bool given = false;
    void give(std::optional<QString> file);
  };
  struct Waiter {
    MediaOwner owner;
    chat::v1::Attachment attachment;  // the first that asked for this owner
    std::shared_ptr<Answer> answer;
  };
  struct Entry {
    QString storageKey;
    std::vector<Waiter> waiters;  // one per owner
  };
  using Batch = std::vector<Entry>;

  void flush();
  QCoro::Task<void> fetch(Batch batch);
  QCoro::Task<void> fetchOne(Entry entry, std::optional<QString> url);
  QCoro::Task<void> answerWaiter(QString storageKey, Waiter waiter, QByteArray blob);

  network::AttachmentApi& api_;
  BlobTransport& transport_;
  MediaStore& store_;
  Batch pending_;
  bool flushScheduled_ = false;
};

}  // namespace ravok::media
