#pragma once
// The media room's face directory, attachment sender, upload manager and store adapted to the
// ports that message sync owns: sync stores what the service says of people (stamps, names,
// deleted accounts) through the first, and sends attachments through the others.
//
// Main thread. Failures: the media room's transfer failures become sync's, keeping their
// problem, kind, file name, limit and the media room's own line; a cancelled upload stays
// cancelled; every other error passes through unchanged.

#include <exception>

#include "core/media/attachment_sender.h"
#include "core/media/attachment_upload_manager.h"
#include "core/media/face_directory.h"
#include "core/media/media_store.h"
#include "core/sync/attachment_ports.h"
#include "core/sync/sync_ports.h"
#include "core/sync/upload_resumer.h"

namespace ravok::app {

class MediaFaceDirectory final : public sync::FaceDirectory {
 public:
  explicit MediaFaceDirectory(media::FaceDirectory& faces) : faces_(faces) {}
  QCoro::Task<void> markDeleted(QString userId) override;
  QCoro::Task<void> upsertStamped(network::FaceKind kind, QString id, std::optional<QString> stamp,
                                  std::optional<QString> username, std::optional<QString> displayName) override;
  QCoro::Task<void> upsertMembers(QList<network::ConversationMember> members) override;
  QCoro::Task<bool> isDeleted(QString userId) override;
  QCoro::Task<bool> askDeleted(QString userId) override;
  qint64 writeGeneration() const override { return faces_.writeGeneration(); }
  QCoro::Task<void> upsertManyStamped(network::FaceKind kind, std::vector<sync::StampedFace> faces,
                                      std::optional<qint64> unlessWrittenSince) override;
  QCoro::Task<void> setOwnNames(QString userId, std::optional<QString> displayName,
                                std::optional<QString> username) override;
  QCoro::Task<void> upsertNames(QString userId, std::optional<QString> displayName,
                                std::optional<QString> username) override {
    return faces_.upsertNames(std::move(userId), std::move(displayName), std::move(username));
  }
  QCoro::Task<void> lookUpNow(QStringList userIds) override { return faces_.lookUpNow(std::move(userIds)); }
  QCoro::Task<void> expireStaleLookups() override { return faces_.expireStaleLookups(); }

 private:
  media::FaceDirectory& faces_;
};

class MediaAvatarPictures final : public sync::AvatarPictures {
 public:
  explicit MediaAvatarPictures(media::AvatarCache& avatars) : avatars_(avatars) {}
  QCoro::Task<void> prune(network::FaceKind kind, QSet<QString> keep) override {
    return avatars_.prune(kind, std::move(keep));
  }

 private:
  media::AvatarCache& avatars_;
};

// A media failure as sync reads it (see above); any other error unchanged.
std::exception_ptr syncFailureOf(const std::exception_ptr& error);

class MediaAttachments final : public sync::AttachmentSender,
                               public sync::AttachmentUploadManager,
                               public sync::UnfinishedUploads,
                               public sync::MediaStore {
 public:
  MediaAttachments(media::AttachmentSender& sender, media::AttachmentUploadManager& uploads, media::MediaStore& store)
      : sender_(sender), uploads_(uploads), store_(store) {}

  QCoro::Task<chat::v1::Attachment> describe(QString fileName, QByteArray bytes) override;
  QCoro::Task<void> requireRoomFor(qint64 size) override;
  // The bytes are staged as held in memory.
  QCoro::Task<QString> stage(QString conversationId, chat::v1::Attachment described, QString messageId,
                             QByteArray bytes, QString surface, std::optional<QString> serverId) override;
  QCoro::Task<chat::v1::Attachment> run(QString uploadId) override;
  QCoro::Task<QJsonObject> carryForChannel(QString uploadId) override;
  QCoro::Task<void> complete(QString uploadId) override;
  QCoro::Task<void> cancel(QString uploadId) override;
  QCoro::Task<std::optional<sync::PendingUpload>> forMessage(QString messageId) override;
  QCoro::Task<chat::v1::Attachment> copyForForward(chat::v1::Attachment attachment) override;
  sync::AttachmentTransferFailure uploadGone() const override;
  QCoro::Task<void> sweep() override;
  QCoro::Task<QStringList> pendingMessageIds() override;
  QCoro::Task<void> remove(QString storageKey, sync::MediaOwner owner) override;
  QCoro::Task<void> pruneMediaOfChannels(QSet<QString> channelIds) override {
    return store_.pruneMediaOfChannels(std::move(channelIds));
  }

 private:
  QCoro::Task<QJsonObject> carriedWire(QString uploadId);
  QCoro::Task<std::optional<sync::PendingUpload>> pendingFor(QString messageId);

  media::AttachmentSender& sender_;
  media::AttachmentUploadManager& uploads_;
  media::MediaStore& store_;
};

}  // namespace ravok::app
