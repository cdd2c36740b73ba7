#pragma once
// What message sync needs of the media subsystem's attachments: describing an outgoing file,
// staging, uploading, completing and cancelling its upload, copying a stored blob for a forward,
// and removing a deleted message's files from the media store. Sync owns these interfaces and
// their values; the composition adapts the media room's providers to them (and turns the media
// room's failures into the failure below).
//
// Main thread. Failures: AttachmentTransferFailure for a refused or failed transfer (it carries
// the media subsystem's own user line), AttachmentUploadCancelled for a cancelled upload, other
// errors unchanged.

#include <QByteArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "chat/v1/envelope.pb.h"
#include "core/network/api_exception.h"
#include "core/values/attachment_problem.h"

namespace ravok::sync {

using AttachmentProblem = ravok::AttachmentProblem;
using AttachmentFailureKind = ravok::AttachmentFailureKind;

class AttachmentTransferFailure : public std::exception {
 public:
  using Line = std::function<QString(const l10n::AppLocalizations&)>;

  // `line` is the media subsystem's line for it.
  AttachmentTransferFailure(AttachmentProblem problem, AttachmentFailureKind kind, QString text, qint64 size,
                            Line line);

  AttachmentProblem problem() const { return problem_; }
  AttachmentFailureKind kind() const { return kind_; }
  const QString& text() const { return text_; }
  qint64 size() const { return size_; }
  QString messageIn(const l10n::AppLocalizations& texts) const;
  const char* what() const noexcept override { return what_.c_str(); }
  // Problem, kind, text and size; the line follows from them.
  bool operator==(const AttachmentTransferFailure& other) const;

 private:
  AttachmentProblem problem_;
  AttachmentFailureKind kind_;
  QString text_;
  qint64 size_;
  Line line_;
  std::string what_;
};

class AttachmentUploadCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "AttachmentUploadCancelled"; }
};

// Who a stored file belongs to: surface "dm" with the conversation and message ids.
struct MediaOwner {
  QString conversationId;
  QString messageId;
  QString surface = QStringLiteral("dm");
  bool operator==(const MediaOwner&) const = default;
};

class AttachmentSender {
 public:
  virtual ~AttachmentSender() = default;
  // The description of an outgoing file; AttachmentTransferFailure when it is refused.
  virtual QCoro::Task<chat::v1::Attachment> describe(QString fileName, QByteArray bytes) = 0;
};

// An upload the manager keeps for a message.
struct PendingUpload {
  QString uploadId;
  QString conversationId;
};

class AttachmentUploadManager {
 public:
  virtual ~AttachmentUploadManager() = default;
  // AttachmentTransferFailure when `size` more bytes cannot be staged.
  virtual QCoro::Task<void> requireRoomFor(qint64 size) = 0;
  // Encrypts and stages the bytes under new keys and records the upload; its id.
  virtual QCoro::Task<QString> stage(QString conversationId, chat::v1::Attachment described, QString messageId,
                                     QByteArray bytes, QString surface, std::optional<QString> serverId) = 0;
  // Uploads in its turn; the final attachment with its storage keys. AttachmentUploadCancelled
  // for an upload that was cancelled.
  virtual QCoro::Task<chat::v1::Attachment> run(QString uploadId) = 0;
  // Uploads in its turn; the "attachment" object of a "channel_send" frame.
  virtual QCoro::Task<QJsonObject> carryForChannel(QString uploadId) = 0;
  // Discards the staged blob and the upload's row.
  virtual QCoro::Task<void> complete(QString uploadId) = 0;
  // Marks the upload cancelled, abandons it and removes its staged file.
  virtual QCoro::Task<void> cancel(QString uploadId) = 0;
  virtual QCoro::Task<std::optional<PendingUpload>> forMessage(QString messageId) = 0;
  // The service copies the stored blob (and its thumbnail); the clone with the new storage keys.
  virtual QCoro::Task<chat::v1::Attachment> copyForForward(chat::v1::Attachment attachment) = 0;
  // The failure of a message whose upload is gone, with its own line.
  virtual AttachmentTransferFailure uploadGone() const = 0;
};

class MediaStore {
 public:
  virtual ~MediaStore() = default;
  // Deletes the file and its row when the key has a place for that owner; otherwise nothing.
  virtual QCoro::Task<void> remove(QString storageKey, MediaOwner owner) = 0;
  // Removes the files of messages in those channels.
  virtual QCoro::Task<void> pruneMediaOfChannels(QSet<QString> channelIds) = 0;
};

}  // namespace ravok::sync
