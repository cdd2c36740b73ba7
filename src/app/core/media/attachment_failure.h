#pragma once
// The one failure value of attachment uploads and downloads, with the line a user reads for it,
// the exception of a cancelled upload, the pause of downloads on a nearly full disk, and the
// finished upload that the send paths hand on.
//
// Plain values, usable on any thread.

#include <QList>
#include <QString>
#include <exception>
#include <string>

#include "chat/v1/envelope.pb.h"
#include "core/network/api_exception.h"
#include "core/network/attachment_api.h"
#include "core/values/attachment_problem.h"
#include "l10n/app_localizations.h"

namespace ravok::media {

using AttachmentProblem = ravok::AttachmentProblem;
using AttachmentFailureKind = ravok::AttachmentFailureKind;

// "tooLarge", "uploadGone", ...
QString problemName(AttachmentProblem problem);

class AttachmentTransferFailure : public std::exception {
 public:
  explicit AttachmentTransferFailure(AttachmentProblem problem,
                                     AttachmentFailureKind kind = AttachmentFailureKind::failed, QString fileName = {},
                                     qint64 limitBytes = 0);
  // The problem with the kind its tables give it: unavailable for `unavailable`, unreadable for
  // `unopenable` and `photoUnopenable`, failed for the rest.
  static AttachmentTransferFailure of(AttachmentProblem problem);
  static AttachmentTransferFailure tooLarge(QString fileName, qint64 limitBytes);

  AttachmentProblem problem() const { return problem_; }
  AttachmentFailureKind kind() const { return kind_; }
  const QString& fileName() const { return fileName_; }
  qint64 limitBytes() const { return limitBytes_; }

  // The user's line in the caller's language.
  QString messageIn(const l10n::AppLocalizations& texts) const;
  // "AttachmentTransferFailure: <problem name>"
  const char* what() const noexcept override { return text_.c_str(); }
  bool operator==(const AttachmentTransferFailure& other) const;

 private:
  AttachmentProblem problem_;
  AttachmentFailureKind kind_;
  QString fileName_;
  qint64 limitBytes_;
  std::string text_;
};

class AttachmentUploadCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "AttachmentUploadCancelled"; }
};

// A download would leave less than the free-space floor on the disk; views tell the user with a
// toast and leave the file undownloaded.
class DownloadPausedException : public std::exception {
 public:
  const char* what() const noexcept override { return "DownloadPausedException"; }
};

// A finished upload: the attachment with its storage key, blob key and expiry (and thumbnail
// when one went up), the service's attachment id ("" when none) and the uploaded parts.
struct StagedAttachment {
  chat::v1::Attachment attachment;
  QString attachmentId;
  QList<network::UploadedPart> parts;
};

}  // namespace ravok::media
