#pragma once
// Strict conversion between UTF-16 and UTF-8, the same rules on every platform: an unpaired
// surrogate, an overlong or truncated sequence, an encoded surrogate or a code point above U+10FFFF
// refuses the whole text, which then converts to the empty text. Embedded NULs pass through (the
// lengths are explicit). Pure functions, safe on any thread.

#include <string>
#include <string_view>

namespace ravok::host {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// ASCII-only case folding, enough for switches and the link scheme, which are ASCII.
bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b);
bool StartsWithIgnoringAsciiCase(std::u16string_view text, std::u16string_view prefix);

// An ASCII literal as UTF-16.
std::u16string Ascii16(std::string_view ascii);

}  // namespace ravok::host
