#pragma once
// Texts of count badges and shell destinations.
//
// Pure, any thread.

#include <QString>

namespace ravok::design {

// The count in decimal digits up to 99, "99+" from 100.
QString countBadgeText(int count);

// What a screen reader hears for a destination: the label alone without a count, else the label,
// ", ", the count and " unread" (the same in every language).
QString destinationSpokenLabel(const QString& label, int count);

}  // namespace ravok::design
