#pragma once
// How the "ravok:" scheme is handed to this program: the three registry values of the current
// user on Windows, and the desktop entry for x-scheme-handler/ravok on Linux. Both are rewritten at
// every start of a first instance, so the scheme follows the program when it moves. Pure functions.

#include <optional>
#include <string>
#include <vector>

namespace ravok::host {

struct UrlProtocolRow {
  std::u16string key;        // under HKEY_CURRENT_USER
  std::u16string valueName;  // empty: the key's default value
  std::u16string data;
};

// The rows for `programPath`, in the order they are written.
std::vector<UrlProtocolRow> UrlProtocolRows(const std::u16string& programPath);

inline constexpr char kDesktopEntryName[] = "com.ravok.chatapp.desktop";

// The desktop entry that opens "ravok:" links with `programPath`; empty when the path cannot be
// written into an Exec line (a control character such as a newline in it). The path is quoted and
// escaped by the entry format's rules, so no character of it is read as a field code, a second
// argument or a line of its own.
std::optional<std::string> DesktopEntry(const std::string& programPath);

// The XDG autostart entry that starts `programPath` hidden with the desktop session (the Linux
// counterpart of the "Run" value), quoted as above; empty on the same paths.
std::optional<std::string> AutostartEntry(const std::string& programPath);

}  // namespace ravok::host
