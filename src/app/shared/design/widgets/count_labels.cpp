/*
 * Formats counts: the badge text stops at "99+", while the spoken label keeps the exact number,
 * such as 250.
 */
#include "shared/design/widgets/count_labels.h"

namespace ravok::design {

QString countBadgeText(int count) { return count >= 100 ? QStringLiteral("99+") : QString::number(count); }

QString destinationSpokenLabel(const QString& label, int count) {
  if (count <= 0) return label;
  return label + QStringLiteral(", ") + QString::number(count) + QStringLiteral(" unread");
}

}  // namespace ravok::design
