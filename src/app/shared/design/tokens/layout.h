#pragma once
// Window size class, pane arrangement of a workspace, the platform's primary shortcut modifier and
// the icon font a glyph name draws with.
//
// Pure functions, any thread.

#include <QSizeF>
#include <QString>
#include <QStringList>

namespace ravok::design {

// Compact below 720 logical pixels of width or 480 of height (a NaN side counts as too small).
enum class ShellSize { compact, medium };
ShellSize shellSizeOf(QSizeF windowSize);
// Desktop surfaces (centred dialogs, anchored menus) everywhere but on compact windows.
bool desktopSurfacesOf(QSizeF windowSize);

enum class PaneLayout { single, split, docked };
struct PaneBreakpoints {
  qreal split = 0;
  qreal docked = 0;
};
inline constexpr PaneBreakpoints kConversationPanes{760, 1000};
// The server workspace, the server roles page and the settings page.
inline constexpr PaneBreakpoints kServerPanes{720, 960};
// From the width the workspace's own layout gives it; each breakpoint counts from "at least".
PaneLayout paneLayoutOf(qreal width, PaneBreakpoints breakpoints);

// The platform the app is built for (not a run-time probe).
enum class TargetPlatform { windows, linuxDesktop, macos, ios, android };
TargetPlatform buildTargetPlatform();
// "⌘K" on macOS and iOS, "Ctrl+K" elsewhere.
QString primaryShortcutLabel(TargetPlatform platform, const QString& keyLabel);

inline const QString kIconFamily = QStringLiteral("Material Icons");
inline const QString kOutlinedIconFamily = QStringLiteral("Material Icons Outlined");

// A Material Icons name as the family and the ligature text that draw it: names ending in
// "_outlined" come from the outlined face, without the suffix.
struct IconGlyph {
  QString family;
  QString ligature;
  bool operator==(const IconGlyph&) const = default;
};
IconGlyph iconGlyphOf(const QString& name);

// A legend that opens with key symbols ("↑↓ move", "↵ open"), split into the icons that draw those
// keys and the words after them: neither design face has every arrow. A text that does not open
// with known key symbols followed by a space is all words.
struct KeyLegend {
  QStringList keyIcons;
  QString words;
  bool operator==(const KeyLegend&) const = default;
};
KeyLegend keyLegendOf(const QString& text);

}  // namespace ravok::design
