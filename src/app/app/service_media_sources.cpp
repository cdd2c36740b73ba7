/*
 * Lets message sync use the media room through sync's own ports. Face calls go straight to the
 * face directory, with arguments reordered or split where the two sides differ. Most attachment
 * calls are wrapped in a closure and run by translating, which awaits the media task and turns its
 * failures into sync's through syncFailureOf. The adapters keep only references, so the media
 * objects must outlive them and the tasks still running.
 */
#include "app/service_media_sources.h"

#include <type_traits>

#include "core/media/attachment_wire.h"

namespace ravok::app {
namespace {

// The closure keeps its own copy of the failure, so its line can still be made, in whatever texts
// are passed then, after the caught exception is gone.
sync::AttachmentTransferFailure syncTransferFailure(const media::AttachmentTransferFailure& f) {
  return sync::AttachmentTransferFailure(f.problem(), f.kind(), f.fileName(), f.limitBytes(),
                                         [f](const l10n::AppLocalizations& texts) { return f.messageIn(texts); });
}

// The task of `call`, its failures read as sync reads them.
template <typename T, typename Call>
QCoro::Task<T> translating(Call call) {
  // Set only when the call fails: success returns from inside the try block, so the code after it
  // has an exception to rethrow and never a null pointer.
  std::exception_ptr error;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await call();
      co_return;
    } else {
      co_return co_await call();
    }
  } catch (...) {
    error = std::current_exception();
  }
  std::rethrow_exception(syncFailureOf(error));
}

}  // namespace

QCoro::Task<void> MediaFaceDirectory::markDeleted(QString userId) { return faces_.markDeleted(std::move(userId)); }

QCoro::Task<void> MediaFaceDirectory::upsertStamped(network::FaceKind kind, QString id, std::optional<QString> stamp,
                                                    std::optional<QString> username,
                                                    std::optional<QString> displayName) {
  // The media directory takes the display name before the username, the reverse of this port. Both
  // have the same type, so a mix-up would compile and store the names swapped.
  return faces_.upsertStamped(kind, std::move(id), std::move(stamp), std::move(displayName), std::move(username));
}

QCoro::Task<void> MediaFaceDirectory::upsertManyStamped(network::FaceKind kind, std::vector<sync::StampedFace> faces,
                                                        std::optional<qint64> unlessWrittenSince) {
  std::vector<std::pair<QString, std::optional<QString>>> stamps;
  QHash<QString, media::PersonNames> names;
  for (const sync::StampedFace& face : faces) {
    stamps.emplace_back(face.id, face.stamp);
    // A face with neither name gets a stamp pair but no names entry. For a face a with only a
    // stamp and a face b with a username, stamps has two pairs and names holds b alone. If an id
    // repeats, both pairs stay, but the last entry with a name wins.
    if (face.displayName || face.username) names.insert(face.id, media::PersonNames{face.displayName, face.username});
  }
  co_await faces_.upsertManyStamped(kind, std::move(stamps), std::move(names), unlessWrittenSince);
}

QCoro::Task<void> MediaFaceDirectory::setOwnNames(QString userId, std::optional<QString> displayName,
                                                  std::optional<QString> username) {
  return faces_.setOwnNames(std::move(userId), std::move(displayName), std::move(username));
}

QCoro::Task<void> MediaFaceDirectory::upsertMembers(QList<network::ConversationMember> members) {
  return faces_.upsertMembers(std::move(members));
}

QCoro::Task<bool> MediaFaceDirectory::isDeleted(QString userId) { return faces_.isDeleted(std::move(userId)); }

QCoro::Task<bool> MediaFaceDirectory::askDeleted(QString userId) { return faces_.askDeleted(std::move(userId)); }

std::exception_ptr syncFailureOf(const std::exception_ptr& error) {
  try {
    // Throwing it again lets the handlers pick by type, so the pointer must not be null. An error
    // of another type is returned as the same pointer, keeping its type and content.
    std::rethrow_exception(error);
  } catch (const media::AttachmentTransferFailure& f) {
    return std::make_exception_ptr(syncTransferFailure(f));
  } catch (const media::AttachmentUploadCancelled&) {
    return std::make_exception_ptr(sync::AttachmentUploadCancelled());
  } catch (...) {
    return error;
  }
}

QCoro::Task<chat::v1::Attachment> MediaAttachments::describe(QString fileName, QByteArray bytes) {
  // The closure holds copies, and translating takes it by value, so the arguments live in that
  // coroutine until the media task is done.
  return translating<chat::v1::Attachment>([this, fileName, bytes] { return sender_.describe(fileName, bytes); });
}

QCoro::Task<void> MediaAttachments::requireRoomFor(qint64 size) {
  return translating<void>([this, size] { return uploads_.requireRoomFor(size); });
}

QCoro::Task<QString> MediaAttachments::stage(QString conversationId, chat::v1::Attachment described, QString messageId,
                                             QByteArray bytes, QString surface, std::optional<QString> serverId) {
  return translating<QString>([=, this] {
    // The upload manager takes the server id before the surface, the reverse of this port's order.
    return uploads_.stage(conversationId, described, messageId, media::PlainSource::held(bytes), serverId, surface);
  });
}

QCoro::Task<chat::v1::Attachment> MediaAttachments::run(QString uploadId) {
  return translating<chat::v1::Attachment>([this, uploadId] { return uploads_.run(uploadId); });
}

QCoro::Task<QJsonObject> MediaAttachments::carryForChannel(QString uploadId) {
  return translating<QJsonObject>([this, uploadId] { return carriedWire(uploadId); });
}

QCoro::Task<QJsonObject> MediaAttachments::carriedWire(QString uploadId) {
  const media::StagedAttachment staged = co_await uploads_.carry(std::move(uploadId));
  co_return media::channelAttachmentWire(staged);
}

QCoro::Task<void> MediaAttachments::complete(QString uploadId) {
  return translating<void>([this, uploadId] { return uploads_.complete(uploadId); });
}

QCoro::Task<void> MediaAttachments::cancel(QString uploadId) {
  return translating<void>([this, uploadId] { return uploads_.cancel(uploadId); });
}

QCoro::Task<std::optional<sync::PendingUpload>> MediaAttachments::forMessage(QString messageId) {
  return translating<std::optional<sync::PendingUpload>>([this, messageId] { return pendingFor(messageId); });
}

QCoro::Task<std::optional<sync::PendingUpload>> MediaAttachments::pendingFor(QString messageId) {
  const std::optional<storage::AttachmentUpload> row = co_await uploads_.forMessage(std::move(messageId));
  // A message without an upload row is a normal answer, not a failure.
  if (!row) co_return std::nullopt;
  const sync::PendingUpload pending{row->blobId, row->conversationId};
  co_return std::optional<sync::PendingUpload>(pending);
}

QCoro::Task<chat::v1::Attachment> MediaAttachments::copyForForward(chat::v1::Attachment attachment) {
  return translating<chat::v1::Attachment>([this, attachment] { return uploads_.copyForForward(attachment); });
}

QCoro::Task<void> MediaAttachments::sweep() { co_await uploads_.sweep(); }

QCoro::Task<QStringList> MediaAttachments::pendingMessageIds() {
  const std::vector<storage::AttachmentUpload> rows = co_await uploads_.pending();
  QStringList ids;
  for (const storage::AttachmentUpload& row : rows) ids << row.messageId;
  co_return ids;
}

sync::AttachmentTransferFailure MediaAttachments::uploadGone() const {
  // Built from the problem alone and returned, not thrown, so the caller decides when to raise it.
  return syncTransferFailure(media::AttachmentTransferFailure::of(media::AttachmentProblem::uploadGone));
}

QCoro::Task<void> MediaAttachments::remove(QString storageKey, sync::MediaOwner owner) {
  media::MediaOwner mediaOwner{owner.surface, owner.conversationId, owner.messageId};
  return translating<void>([this, storageKey, mediaOwner] { return store_.remove(storageKey, mediaOwner); });
}

}  // namespace ravok::app
