/*
 * Maps plain inputs to layout and labelling choices: window size to a size class, pane width to an
 * arrangement, build target to a platform, and names or legends to icon text. Input that matches
 * no special case falls back to a plain result instead of an error.
 */
#include "shared/design/tokens/layout.h"

#include <QHash>

namespace ravok::design {

ShellSize shellSizeOf(QSizeF windowSize) {
  // Written as "at least" tests so that a NaN side fails them and gives compact.
  if (!(windowSize.width() >= 720)) return ShellSize::compact;
  // Width is already at least 720, so this tests the height: 844 by 390 is compact, 800 by 1200
  // medium. qMin returns its second argument when the comparison fails, so a NaN height must stay
  // second to reach the test and fail it.
  return qMin(windowSize.width(), windowSize.height()) >= 480 ? ShellSize::medium : ShellSize::compact;
}

bool desktopSurfacesOf(QSizeF windowSize) { return shellSizeOf(windowSize) != ShellSize::compact; }

// The larger breakpoint is tested first, so docked should not be below split. With 760 and 1000, a
// width of 800 gives split and 1000 gives docked.
PaneLayout paneLayoutOf(qreal width, PaneBreakpoints breakpoints) {
  if (width >= breakpoints.docked) return PaneLayout::docked;
  if (width >= breakpoints.split) return PaneLayout::split;
  return PaneLayout::single;
}

TargetPlatform buildTargetPlatform() {
#if defined(Q_OS_IOS)
  return TargetPlatform::ios;
#elif defined(Q_OS_MACOS)
  return TargetPlatform::macos;
#elif defined(Q_OS_ANDROID)
  return TargetPlatform::android;
#elif defined(Q_OS_WIN)
  return TargetPlatform::windows;
#else
  // Every other system lands here. Android has its own branch above because Qt defines Q_OS_LINUX
  // there too.
  return TargetPlatform::linuxDesktop;
#endif
}

QString primaryShortcutLabel(TargetPlatform platform, const QString& keyLabel) {
  const bool apple = platform == TargetPlatform::macos || platform == TargetPlatform::ios;
  return (apple ? QStringLiteral("\u2318") : QStringLiteral("Ctrl+")) + keyLabel;
}

IconGlyph iconGlyphOf(const QString& name) {
  static const QString suffix = QStringLiteral("_outlined");
  if (name.endsWith(suffix)) return {kOutlinedIconFamily, name.chopped(suffix.size())};
  return {kIconFamily, name};
}

KeyLegend keyLegendOf(const QString& text) {
  static const QHash<QChar, QString> icons{{QChar(0x2191), QStringLiteral("arrow_upward")},
                                           {QChar(0x2193), QStringLiteral("arrow_downward")},
                                           {QChar(0x2190), QStringLiteral("arrow_back")},
                                           {QChar(0x2192), QStringLiteral("arrow_forward")},
                                           {QChar(0x21B5), QStringLiteral("keyboard_return")}};
  const qsizetype space = text.indexOf(QLatin1Char(' '));
  // Covers both no space (-1) and a leading space (0), where there are no keys to read.
  if (space <= 0) return {{}, text};
  QStringList keys;
  for (qsizetype i = 0; i < space; ++i) {
    const auto icon = icons.constFind(text.at(i));
    // One unknown symbol discards the icons gathered so far, so "Ctrl+K search" stays whole.
    if (icon == icons.cend()) return {{}, text};
    keys.append(*icon);
  }
  return {keys, text.mid(space + 1)};
}

}  // namespace ravok::design
