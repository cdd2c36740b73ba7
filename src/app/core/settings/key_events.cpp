/*
 * Maps a key event to a USB HID usage and a Qt key to a display label. usageOfKeyEvent() tries the
 * native keycode first and falls back to usageOfQtKey(), which computes letters, digits and
 * function keys from their ranges and searches a table for the rest. keyLabelOf() works separately
 * from the Qt key alone, so a key can have a usage but no label, as Key_Super_L does.
 */
#include "core/settings/key_events.h"

#include <Qt>

#include "core/settings/key_codes.h"

namespace ravok::settings {
namespace {

struct QtKeyRow {
  int key;
  quint32 usage;
};

// The keys of a US layout that are not letters or digits, with the shifted symbols of each.
// clang-format off
constexpr QtKeyRow kQtKeyRows[] = {
    {Qt::Key_Return, 0x70028}, {Qt::Key_Enter, 0x70058}, {Qt::Key_Escape, 0x70029},
    {Qt::Key_Backspace, 0x7002A}, {Qt::Key_Tab, 0x7002B}, {Qt::Key_Backtab, 0x7002B}, {Qt::Key_Space, 0x7002C},
    {Qt::Key_Minus, 0x7002D}, {Qt::Key_Underscore, 0x7002D}, {Qt::Key_Equal, 0x7002E}, {Qt::Key_Plus, 0x7002E},
    {Qt::Key_BracketLeft, 0x7002F}, {Qt::Key_BraceLeft, 0x7002F},
    {Qt::Key_BracketRight, 0x70030}, {Qt::Key_BraceRight, 0x70030},
    {Qt::Key_Backslash, 0x70031}, {Qt::Key_Bar, 0x70031}, {Qt::Key_Semicolon, 0x70033}, {Qt::Key_Colon, 0x70033},
    {Qt::Key_Apostrophe, 0x70034}, {Qt::Key_QuoteDbl, 0x70034}, {Qt::Key_QuoteLeft, 0x70035},
    {Qt::Key_AsciiTilde, 0x70035}, {Qt::Key_Comma, 0x70036}, {Qt::Key_Less, 0x70036}, {Qt::Key_Period, 0x70037},
    {Qt::Key_Greater, 0x70037}, {Qt::Key_Slash, 0x70038}, {Qt::Key_Question, 0x70038},
    {Qt::Key_Exclam, 0x7001E}, {Qt::Key_At, 0x7001F}, {Qt::Key_NumberSign, 0x70020}, {Qt::Key_Dollar, 0x70021},
    {Qt::Key_Percent, 0x70022}, {Qt::Key_AsciiCircum, 0x70023}, {Qt::Key_Ampersand, 0x70024},
    {Qt::Key_Asterisk, 0x70025}, {Qt::Key_ParenLeft, 0x70026}, {Qt::Key_ParenRight, 0x70027},
    {Qt::Key_CapsLock, 0x70039}, {Qt::Key_Print, 0x70046}, {Qt::Key_ScrollLock, 0x70047}, {Qt::Key_Pause, 0x70048},
    {Qt::Key_Insert, 0x70049}, {Qt::Key_Home, 0x7004A}, {Qt::Key_PageUp, 0x7004B}, {Qt::Key_Delete, 0x7004C},
    {Qt::Key_End, 0x7004D}, {Qt::Key_PageDown, 0x7004E}, {Qt::Key_Right, 0x7004F}, {Qt::Key_Left, 0x70050},
    {Qt::Key_Down, 0x70051}, {Qt::Key_Up, 0x70052}, {Qt::Key_NumLock, 0x70053}, {Qt::Key_Menu, 0x70065},
    // Qt tells neither side of a modifier apart: the left one stands for both.
    {Qt::Key_Control, 0x700E0}, {Qt::Key_Shift, 0x700E1}, {Qt::Key_Alt, 0x700E2}, {Qt::Key_Meta, 0x700E3},
    {Qt::Key_Super_L, 0x700E3}, {Qt::Key_Super_R, 0x700E7}, {Qt::Key_AltGr, 0x700E6},
};

struct NamedKey {
  int key;
  const char* name;
};
// Names only for keys without a printable character of their own; function keys are built in
// keyLabelOf(). Backtab, which Qt reports for Shift+Tab, shares the name of Tab.
constexpr NamedKey kKeyNames[] = {
    {Qt::Key_Escape, "Escape"}, {Qt::Key_Tab, "Tab"}, {Qt::Key_Backtab, "Tab"}, {Qt::Key_Backspace, "Backspace"},
    {Qt::Key_Return, "Enter"}, {Qt::Key_Enter, "Numpad Enter"}, {Qt::Key_Insert, "Insert"},
    {Qt::Key_Delete, "Delete"}, {Qt::Key_Pause, "Pause"}, {Qt::Key_Print, "Print Screen"}, {Qt::Key_Home, "Home"},
    {Qt::Key_End, "End"}, {Qt::Key_Left, "Arrow Left"}, {Qt::Key_Up, "Arrow Up"}, {Qt::Key_Right, "Arrow Right"},
    {Qt::Key_Down, "Arrow Down"}, {Qt::Key_PageUp, "Page Up"}, {Qt::Key_PageDown, "Page Down"},
    {Qt::Key_CapsLock, "Caps Lock"}, {Qt::Key_NumLock, "Num Lock"}, {Qt::Key_ScrollLock, "Scroll Lock"},
    {Qt::Key_Menu, "Context Menu"}, {Qt::Key_Control, "Control"}, {Qt::Key_Shift, "Shift"}, {Qt::Key_Alt, "Alt"},
    {Qt::Key_Meta, "Meta"}, {Qt::Key_AltGr, "Alt Graph"},
};
// clang-format on

}  // namespace

std::optional<quint32> usageOfQtKey(int qtKey) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
    static constexpr quint32 kLetters[] = {0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C,
                                           0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
                                           0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D};
    // The table holds the low part of the usage and 0x70000 adds the keyboard page: Key_C has
    // index 2, so 0x06 becomes 0x70006.
    return 0x70000 | kLetters[qtKey - Qt::Key_A];
  }
  // Key_5 gives 0x7001E + 4 = 0x70022, the usage the table also lists for its shifted symbol,
  // Key_Percent.
  if (qtKey >= Qt::Key_1 && qtKey <= Qt::Key_9) return 0x7001E + static_cast<quint32>(qtKey - Qt::Key_1);
  // HID places 0 after 9 (0x70026), while Qt numbers it before 1, so it cannot share the formula
  // above.
  if (qtKey == Qt::Key_0) return 0x70027;
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return 0x7003A + static_cast<quint32>(qtKey - Qt::Key_F1);
  // A second range is needed because these usages do not follow F12 (0x70045): the next one,
  // 0x70046, is Print Screen.
  if (qtKey >= Qt::Key_F13 && qtKey <= Qt::Key_F24) return 0x70068 + static_cast<quint32>(qtKey - Qt::Key_F13);
  for (const QtKeyRow& row : kQtKeyRows) {
    if (row.key == qtKey) return row.usage;
  }
  return std::nullopt;
}

std::optional<quint32> usageOfKeyEvent(quint32 nativeScanCode, int qtKey) {
  // The keycode comes first because it separates keys that Qt merges. Numpad 7 with keycode 79 is
  // evdev 71 and gives 0x7005F, whereas its Qt key, Key_7, would give 0x70024. A keycode outside
  // the table also falls through to the Qt key.
  if (nativeScanCode != 0) {
    if (const auto usage = keycodes::usageOfXKeycode(nativeScanCode)) return usage;
  }
  return usageOfQtKey(qtKey);
}

std::optional<QString> keyLabelOf(int qtKey) {
  // Qt uses the Unicode code point as the value of a printing key and numbers the others from
  // Key_Escape (0x01000000) up. Space passes this test too, so its label is a single blank.
  if (qtKey > 0 && qtKey < Qt::Key_Escape && qtKey <= 0x10FFFF) {
    const char32_t character = static_cast<char32_t>(qtKey);
    return QString::fromUcs4(&character, 1);
  }
  // Runs to F35 although usageOfQtKey() ends at F24, so the highest function keys have a label but
  // no usage from their Qt key.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35) return QStringLiteral("F%1").arg(qtKey - Qt::Key_F1 + 1);
  for (const NamedKey& named : kKeyNames) {
    if (named.key == qtKey) return QString::fromLatin1(named.name);
  }
  return std::nullopt;
}

}  // namespace ravok::settings
