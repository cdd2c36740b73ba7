#pragma once
// The language of a locale in its canonical form, which every choice of texts, letter case and
// formats goes by. Pure; any thread.

#include <QString>

namespace ravok::l10n {

// The language code of a BCP 47 tag or POSIX locale name, lower case, deprecated codes replaced
// by their current ones ("iw" -> "he").
QString currentLanguageCode(const QString& locale);

}  // namespace ravok::l10n
