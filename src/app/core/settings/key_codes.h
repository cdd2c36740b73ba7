#pragma once
// One table of the keyboard's physical keys in the three numberings the voice shortcuts meet: the
// Linux input code (evdev; an X keycode is the evdev code + 8), the USB HID usage the shortcuts
// are stored by, and the Windows scan code (set 1, 0xE000 added for an extended key) in which the
// host's hooks read keys. Plain C++, so the host's X11 watcher reads the same table.

#include <cstdint>
#include <optional>

namespace ravok::keycodes {

struct KeyRow {
  uint32_t evdev;
  uint32_t usage;  // HID usage, page in the upper 16 bits
  uint32_t set1;
};

inline constexpr uint32_t kXKeycodeOffset = 8;

// clang-format off
inline constexpr KeyRow kKeyRows[] = {
    {1, 0x70029, 0x01},  // Escape
    {2, 0x7001E, 0x02}, {3, 0x7001F, 0x03}, {4, 0x70020, 0x04}, {5, 0x70021, 0x05}, {6, 0x70022, 0x06},
    {7, 0x70023, 0x07}, {8, 0x70024, 0x08}, {9, 0x70025, 0x09}, {10, 0x70026, 0x0A}, {11, 0x70027, 0x0B},  // 1..0
    {12, 0x7002D, 0x0C},  // Minus
    {13, 0x7002E, 0x0D},  // Equal
    {14, 0x7002A, 0x0E},  // Backspace
    {15, 0x7002B, 0x0F},  // Tab
    {16, 0x70014, 0x10}, {17, 0x7001A, 0x11}, {18, 0x70008, 0x12}, {19, 0x70015, 0x13}, {20, 0x70017, 0x14},
    {21, 0x7001C, 0x15}, {22, 0x70018, 0x16}, {23, 0x7000C, 0x17}, {24, 0x70012, 0x18}, {25, 0x70013, 0x19},  // Q..P
    {26, 0x7002F, 0x1A},  // BracketLeft
    {27, 0x70030, 0x1B},  // BracketRight
    {28, 0x70028, 0x1C},  // Enter
    {29, 0x700E0, 0x1D},  // ControlLeft
    {30, 0x70004, 0x1E}, {31, 0x70016, 0x1F}, {32, 0x70007, 0x20}, {33, 0x70009, 0x21}, {34, 0x7000A, 0x22},
    {35, 0x7000B, 0x23}, {36, 0x7000D, 0x24}, {37, 0x7000E, 0x25}, {38, 0x7000F, 0x26},  // A..L
    {39, 0x70033, 0x27},  // Semicolon
    {40, 0x70034, 0x28},  // Quote
    {41, 0x70035, 0x29},  // Backquote
    {42, 0x700E1, 0x2A},  // ShiftLeft
    {43, 0x70031, 0x2B},  // Backslash
    {44, 0x7001D, 0x2C}, {45, 0x7001B, 0x2D}, {46, 0x70006, 0x2E}, {47, 0x70019, 0x2F}, {48, 0x70005, 0x30},
    {49, 0x70011, 0x31}, {50, 0x70010, 0x32},  // Z..M
    {51, 0x70036, 0x33},  // Comma
    {52, 0x70037, 0x34},  // Period
    {53, 0x70038, 0x35},  // Slash
    {54, 0x700E5, 0x36},  // ShiftRight
    {55, 0x70055, 0x37},  // NumpadMultiply
    {56, 0x700E2, 0x38},  // AltLeft
    {57, 0x7002C, 0x39},  // Space
    {58, 0x70039, 0x3A},  // CapsLock
    {59, 0x7003A, 0x3B}, {60, 0x7003B, 0x3C}, {61, 0x7003C, 0x3D}, {62, 0x7003D, 0x3E}, {63, 0x7003E, 0x3F},
    {64, 0x7003F, 0x40}, {65, 0x70040, 0x41}, {66, 0x70041, 0x42}, {67, 0x70042, 0x43}, {68, 0x70043, 0x44},  // F1..F10
    {69, 0x70053, 0xE045},  // NumLock
    {70, 0x70047, 0x46},    // ScrollLock
    {71, 0x7005F, 0x47}, {72, 0x70060, 0x48}, {73, 0x70061, 0x49},  // Numpad7..9
    {74, 0x70056, 0x4A},  // NumpadSubtract
    {75, 0x7005C, 0x4B}, {76, 0x7005D, 0x4C}, {77, 0x7005E, 0x4D},  // Numpad4..6
    {78, 0x70057, 0x4E},  // NumpadAdd
    {79, 0x70059, 0x4F}, {80, 0x7005A, 0x50}, {81, 0x7005B, 0x51},  // Numpad1..3
    {82, 0x70062, 0x52},  // Numpad0
    {83, 0x70063, 0x53},  // NumpadDecimal
    {86, 0x70064, 0x56},  // IntlBackslash
    {87, 0x70044, 0x57}, {88, 0x70045, 0x58},  // F11, F12
    {96, 0x70058, 0xE01C},   // NumpadEnter
    {97, 0x700E4, 0xE01D},   // ControlRight
    {98, 0x70054, 0xE035},   // NumpadDivide
    {99, 0x70046, 0xE037},   // PrintScreen
    {100, 0x700E6, 0xE038},  // AltRight
    {102, 0x7004A, 0xE047},  // Home
    {103, 0x70052, 0xE048},  // ArrowUp
    {104, 0x7004B, 0xE049},  // PageUp
    {105, 0x70050, 0xE04B},  // ArrowLeft
    {106, 0x7004F, 0xE04D},  // ArrowRight
    {107, 0x7004D, 0xE04F},  // End
    {108, 0x70051, 0xE050},  // ArrowDown
    {109, 0x7004E, 0xE051},  // PageDown
    {110, 0x70049, 0xE052},  // Insert
    {111, 0x7004C, 0xE053},  // Delete
    {117, 0x70067, 0x59},    // NumpadEqual
    {119, 0x70048, 0x45},    // Pause
    {125, 0x700E3, 0xE05B},  // MetaLeft
    {126, 0x700E7, 0xE05C},  // MetaRight
    {127, 0x70065, 0xE05D},  // ContextMenu
    {183, 0x70068, 0x64}, {184, 0x70069, 0x65}, {185, 0x7006A, 0x66}, {186, 0x7006B, 0x67},
    {187, 0x7006C, 0x68}, {188, 0x7006D, 0x69}, {189, 0x7006E, 0x6A}, {190, 0x7006F, 0x6B},
    {191, 0x70070, 0x6C}, {192, 0x70071, 0x6D}, {193, 0x70072, 0x6E}, {194, 0x70073, 0x76},  // F13..F24
};
// clang-format on

inline std::optional<KeyRow> rowOfEvdev(uint32_t evdev) {
  for (const KeyRow& row : kKeyRows) {
    if (row.evdev == evdev) return row;
  }
  return std::nullopt;
}

inline std::optional<KeyRow> rowOfUsage(uint32_t usage) {
  for (const KeyRow& row : kKeyRows) {
    if (row.usage == usage) return row;
  }
  return std::nullopt;
}

// The HID usage of an X keycode; none for a key outside the table.
inline std::optional<uint32_t> usageOfXKeycode(uint32_t keycode) {
  if (keycode < kXKeycodeOffset) return std::nullopt;
  const auto row = rowOfEvdev(keycode - kXKeycodeOffset);
  return row ? std::optional<uint32_t>(row->usage) : std::nullopt;
}

// The Windows scan code of a HID usage; none for a key without one.
inline std::optional<uint32_t> set1OfUsage(uint32_t usage) {
  const auto row = rowOfUsage(usage);
  return row ? std::optional<uint32_t>(row->set1) : std::nullopt;
}

}  // namespace ravok::keycodes
