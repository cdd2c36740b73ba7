#include "core/media/attachment_failure.h"

#include "core/media/file_types.h"

namespace ravok::media {

using network::LineLanguage;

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
  return {};
}

AttachmentTransferFailure::AttachmentTransferFailure(AttachmentProblem problem, AttachmentFailureKind kind,
                                                     QString fileName, qint64 limitBytes)
    : problem_(problem), kind_(kind), fileName_(std::move(fileName)), limitBytes_(limitBytes) {
  text_ = ("AttachmentTransferFailure: " + problemName(problem_)).toStdString();
}

AttachmentTransferFailure AttachmentTransferFailure::of(AttachmentProblem problem) {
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
  return problem_ == other.problem_ && kind_ == other.kind_ && fileName_ == other.fileName_ &&
         limitBytes_ == other.limitBytes_;
}

QString AttachmentTransferFailure::messageIn(LineLanguage language) const {
  const bool tr = language == LineLanguage::Turkish;
  switch (problem_) {
    case AttachmentProblem::tooLarge:
      return tooLargeLine(language, fileName_, limitBytes_);
    case AttachmentProblem::unreadableImage:
      return tr ? QStringLiteral("Bu görsel okunamadı.") : QStringLiteral("That image could not be read.");
    case AttachmentProblem::unavailable:
      return tr ? QStringLiteral("Bu dosya artık mevcut değil.") : QStringLiteral("This file is no longer available.");
    case AttachmentProblem::unopenable:
      return tr ? QStringLiteral("Bu dosya açılamadı.") : QStringLiteral("This file could not be opened.");
    case AttachmentProblem::photoUnopenable:
      return tr ? QStringLiteral("Bu fotoğraf açılamadı.") : QStringLiteral("This photo could not be opened.");
    case AttachmentProblem::stagingFull:
      return tr ? QStringLiteral("Gönderilmeyi bekleyen çok fazla medya var.")
                : QStringLiteral("There is too much media already waiting to be sent.");
    case AttachmentProblem::lowDisk:
      return tr ? QStringLiteral("Bu cihazda o dosyayı göndermek için yeterli boş alan yok.")
                : QStringLiteral("There is not enough free space on this device to send that file.");
    case AttachmentProblem::uploadExpired:
      return tr ? QStringLiteral("Yüklemenin süresi doldu. Tekrar gönder.")
                : QStringLiteral("Your upload expired. Send it again.");
    case AttachmentProblem::uploadGone:
      return tr ? QStringLiteral("Bu dosya artık gönderilmeyi beklemiyor.")
                : QStringLiteral("That file is no longer waiting to be sent.");
    case AttachmentProblem::uploadFailed:
      return tr ? QStringLiteral("Yükleme başlatılamadı.") : QStringLiteral("The upload could not start.");
  }
  return {};
}

}  // namespace ravok::media
