/*
 * Converts text between UTF-16 and UTF-8 in two passes over the same input: the first call asks
 * Win32 for the size, the second fills a string of exactly that size.
 */
#include "win/win_text.h"

#include <windows.h>

#include <climits>

namespace ravok::host {

std::string ToUtf8(std::wstring_view text) {
  // The API counts in int, so a longer text gives the empty string; the explicit length makes a
  // terminating null unnecessary.
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  const int size =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  // A count other than the measured one is a failure, so no partly filled string gets out.
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, out.data(), size, nullptr, nullptr) !=
      size) {
    return {};
  }
  return out;
}

std::string ToUtf8(const wchar_t* text) { return text ? ToUtf8(std::wstring_view(text)) : std::string(); }

std::wstring ToWide(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  // With a null buffer the call only measures: two bytes that encode é give 1.
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (size <= 0) return {};
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, out.data(), size) != size) return {};
  return out;
}

std::wstring ToWide(const char* text) { return text ? ToWide(std::string_view(text)) : std::wstring(); }

}  // namespace ravok::host
