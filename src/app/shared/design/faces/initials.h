#pragma once
// What a face shows without a picture: up to two initials, and for squircle faces one of five
// ground colours chosen by a hash of the name, the same on every device and after restarts.
//
// Pure, any thread.

#include <QString>

namespace ravok::design {

// "?" for a blank name; the first user-perceived character (an emoji sequence, a flag or a letter
// with its marks stays whole) of the first word, followed by that of the second word when there
// is one; upper-cased for the language of `locale` ("ismail" in Turkish gives "İ").
QString initialsOf(const QString& name, const QString& locale);

// 0 to 4: h = (h * 31 + unit) AND 0x7FFFFFFF over the UTF-16 units of the name, then h mod 5.
int groundIndexOf(const QString& name);

}  // namespace ravok::design
