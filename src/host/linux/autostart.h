#pragma once
// The Linux counterpart of the start-with-Windows value: the XDG autostart entry
// "com.ravok.chatapp.desktop" in the user's autostart folder ($XDG_CONFIG_HOME/autostart, by default
// ~/.config/autostart), which starts the program hidden with the desktop session. Main thread only.

#include <QString>

namespace ravok::host {

inline constexpr char kAutostartEntryName[] = "com.ravok.chatapp.desktop";

// The entry's path in the user's autostart folder.
QString AutostartEntryPath();

// Writes (or rewrites) the entry for `programPath`, whole or not at all; false when it could not.
bool WriteAutostartEntry(const QString& programPath);
// Removes the entry; true also when there was none.
bool RemoveAutostartEntry();

}  // namespace ravok::host
