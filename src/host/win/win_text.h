#pragma once
// Win32's own strict conversions between UTF-16 and UTF-8 (WC_ERR_INVALID_CHARS,
// MB_ERR_INVALID_CHARS): a text that does not convert, and a null text, yield the empty text. The
// channel objects use ToWide on texts from the app. Any thread.

#include <string>
#include <string_view>

namespace ravok::host {

std::string ToUtf8(const wchar_t* text);
std::string ToUtf8(std::wstring_view text);
std::wstring ToWide(const char* text);
std::wstring ToWide(std::string_view text);

// wchar_t is UTF-16 on Windows: the core's texts and Win32's share their units.
inline std::u16string AsU16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }
inline std::wstring AsWide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

}  // namespace ravok::host
