/*
 * Builds the failure of an attachment transfer, picks its user line and compares two of them.
 */
#include "core/sync/attachment_ports.h"

namespace ravok::sync {

AttachmentTransferFailure::AttachmentTransferFailure(AttachmentProblem problem, AttachmentFailureKind kind,
                                                     QString text, qint64 size, Line line)
    : problem_(problem),
      kind_(kind),
      text_(std::move(text)),
      size_(size),
      line_(std::move(line)),
      what_("AttachmentTransferFailure: " + std::to_string(static_cast<int>(problem))) {}

QString AttachmentTransferFailure::messageIn(const l10n::AppLocalizations& texts) const {
  // Calling an empty std::function would throw, so the general line covers that case.
  return line_ ? line_(texts) : network::somethingWentWrongLine(texts);
}

bool AttachmentTransferFailure::operator==(const AttachmentTransferFailure& other) const {
  // The line is left out because two std::function objects cannot be compared.
  return problem_ == other.problem_ && kind_ == other.kind_ && text_ == other.text_ && size_ == other.size_;
}

}  // namespace ravok::sync
