#include "shared/design/tokens/layout.h"

namespace ravok::design {

ShellSize shellSizeOf(QSizeF windowSize) {
  // Written as "at least" tests so that a NaN side fails them and gives compact.
  if (!(windowSize.width() >= 720)) return ShellSize::compact;
  return qMin(windowSize.width(), windowSize.height()) >= 480 ? ShellSize::medium : ShellSize::compact;
}

bool desktopSurfacesOf(QSizeF windowSize) { return shellSizeOf(windowSize) != ShellSize::compact; }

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

}  // namespace ravok::design
