/*
 * Builds the failure value of attachment transfers and turns its problem into two texts: a fixed
 * name, used in what(), and a line from the translations. The factories choose the kind, so
 * callers need not pair problem and kind themselves. A new problem needs a case in both
 * problemName and messageIn, which have no default and would otherwise return an empty string;
 * of() has one and would give it the kind `failed`.
 */
#include "core/media/attachment_failure.h"

#include "core/media/file_types.h"

namespace ravok::media {

QString problemName(AttachmentProblem problem) {
  switch (problem) {
    case AttachmentProblem::tooLarge:
      return QStringLiteral("tooLarge");
    case AttachmentProblem::unreadableImage:
      return QStringLiteral("unreadableImage");
    case AttachmentProblem::unavailable:
      return QStringLiteral("unavailable");
    case AttachmentProblem::unopenable:
      return QStringLiteral("unopenable");
    case AttachmentProblem::photoUnopenable:
      return QStringLiteral("photoUnopenable");
    case AttachmentProblem::stagingFull:
      return QStringLiteral("stagingFull");
    case AttachmentProblem::lowDisk:
      return QStringLiteral("lowDisk");
    case AttachmentProblem::uploadExpired:
      return QStringLiteral("uploadExpired");
    case AttachmentProblem::uploadGone:
      return QStringLiteral("uploadGone");
    case AttachmentProblem::uploadFailed:
      return QStringLiteral("uploadFailed");
  }
  // Reached only by a value without a case above; the empty result keeps the function defined for
  // it.
  return {};
}

AttachmentTransferFailure::AttachmentTransferFailure(AttachmentProblem problem, AttachmentFailureKind kind,
                                                     QString fileName, qint64 limitBytes)
    : problem_(problem), kind_(kind), fileName_(std::move(fileName)), limitBytes_(limitBytes) {
  // Built once and kept, because what() is noexcept and returns a pointer into this string, which
  // has to outlive the call. The file name is left out of it.
  text_ = ("AttachmentTransferFailure: " + problemName(problem_)).toStdString();
}

AttachmentTransferFailure AttachmentTransferFailure::of(AttachmentProblem problem) {
  // File name and limit stay empty and 0 on this path. A failure made with
  // of(AttachmentProblem::tooLarge) would therefore have nothing to put in its message; tooLarge()
  // is the factory for that problem.
  switch (problem) {
    case AttachmentProblem::unavailable:
      return AttachmentTransferFailure(problem, AttachmentFailureKind::unavailable);
    case AttachmentProblem::unopenable:
    case AttachmentProblem::photoUnopenable:
      return AttachmentTransferFailure(problem, AttachmentFailureKind::unreadable);
    default:
      return AttachmentTransferFailure(problem);
  }
}

AttachmentTransferFailure AttachmentTransferFailure::tooLarge(QString fileName, qint64 limitBytes) {
  return AttachmentTransferFailure(AttachmentProblem::tooLarge, AttachmentFailureKind::failed, std::move(fileName),
                                   limitBytes);
}

bool AttachmentTransferFailure::operator==(const AttachmentTransferFailure& other) const {
  // text_ is not compared because it follows from problem_ alone. Two tooLarge failures for
  // different files are unequal although their what() texts match.
  return problem_ == other.problem_ && kind_ == other.kind_ && fileName_ == other.fileName_ &&
         limitBytes_ == other.limitBytes_;
}

QString AttachmentTransferFailure::messageIn(const l10n::AppLocalizations& texts) const {
  switch (problem_) {
    case AttachmentProblem::tooLarge:
      // The one line built from this failure's own values; the other cases look up a fixed text by
      // key.
      return tooLargeLine(texts, fileName_, limitBytes_);
    case AttachmentProblem::unreadableImage:
      return texts.text("attachmentUnreadableImage");
    case AttachmentProblem::unavailable:
      return texts.text("attachmentUnavailable");
    case AttachmentProblem::unopenable:
      return texts.text("attachmentUnopenable");
    case AttachmentProblem::photoUnopenable:
      return texts.text("attachmentPhotoUnopenable");
    case AttachmentProblem::stagingFull:
      return texts.text("attachmentStagingFull");
    case AttachmentProblem::lowDisk:
      return texts.text("attachmentLowDisk");
    case AttachmentProblem::uploadExpired:
      return texts.text("attachmentUploadExpired");
    case AttachmentProblem::uploadGone:
      return texts.text("attachmentUploadGone");
    case AttachmentProblem::uploadFailed:
      return texts.text("attachmentUploadFailed");
  }
  return {};
}

}  // namespace ravok::media
