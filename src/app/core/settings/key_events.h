#pragma once
// A key event's physical key and its label as the voice shortcuts read them. A key event from the
// X server carries its keycode (the evdev code + 8), which the one table of key_codes.h turns into
// the key's USB HID usage; an event without one (synthesized, or the offscreen platform's) is
// placed by its Qt key as that key sits on a US layout. The label is the key's meaning on the
// user's layout as Qt reports it: the character for a printing key (letters upper case), else the
// key's name ("F5", "Arrow Up").
//
// Pure functions; any thread.

#include <QString>
#include <optional>

namespace ravok::settings {

// The usage of the key a Qt key names on a US layout (a shifted symbol gives its key's usage);
// none for a key outside the table.
std::optional<quint32> usageOfQtKey(int qtKey);

// The usage of an event's physical key: by the X keycode when the event has one, else by its Qt
// key; none for a key outside the table.
std::optional<quint32> usageOfKeyEvent(quint32 nativeScanCode, int qtKey);

// The key's label on the layout; none for a key Qt does not name.
std::optional<QString> keyLabelOf(int qtKey);

}  // namespace ravok::settings
