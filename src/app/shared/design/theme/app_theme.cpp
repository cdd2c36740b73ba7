/*
 * Moves one ThemeColors object between the light and dark sets. setDark() stores the colours shown
 * now and the start time, then a periodic timer calls tick(), which assigns blends until the time
 * is up. Reduced motion skips that blend or cuts it short. The platform, size and pane questions
 * go to free functions.
 */
#include "shared/design/theme/app_theme.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <algorithm>

namespace ravok::design {

namespace {
// The QPointer turns null when the installed theme is destroyed, so create() then makes a theme of
// its own instead of returning a dangling pointer.
QPointer<AppTheme>& installed() {
  static QPointer<AppTheme> theme;
  return theme;
}
}  // namespace

AppTheme::AppTheme(Clock& clock, TargetPlatform platform, QObject* parent)
    : QObject(parent),
      clock_(clock),
      platform_(platform),
      colors_(new ThemeColors(DesignColors::light(), this)),
      text_(new ThemeText(this)) {}

AppTheme::~AppTheme() = default;

void AppTheme::install(AppTheme* theme) { installed() = theme; }

AppTheme* AppTheme::current() { return installed(); }

AppTheme* AppTheme::create(QQmlEngine* qml, QJSEngine*) {
  if (AppTheme* theme = installed()) {
    // Without this the engine could delete a theme that C++ owns.
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
  }
  auto* own = new AppTheme(Clock::system());
  QJSEngine::setObjectOwnership(own, QJSEngine::JavaScriptOwnership);
  Q_UNUSED(qml);
  return own;
}

void AppTheme::setDark(bool dark) {
  if (dark == dark_) return;
  dark_ = dark;
  // Handlers run before the colours move: they read the new target() but still the old colors().
  emit darkChanged();
  if (reducedMotion_) {
    frames_.cancel();
    colors_->assign(target());
    return;
  }
  // A copy, because each frame's assign() overwrites the set it is taken from.
  blendFrom_ = colors_->set();
  blendStartMs_ = clock_.nowMs();
  frames_ = clock_.periodic(kBlendFrame, [this] { tick(); });
}

void AppTheme::tick() {
  // 50 ms into the blend t is 0.25; a late frame at 230 ms clamps to 1.
  const double t = std::clamp(static_cast<double>(clock_.nowMs() - blendStartMs_) / kBlendDuration.count(), 0.0, 1.0);
  if (t >= 1.0) {
    // The end is the set itself, not a blend that still carries faded shadows.
    frames_.cancel();
    colors_->assign(target());
    return;
  }
  colors_->assign(blendFrom_.lerp(&target(), t));
}

void AppTheme::setReducedMotion(bool reduced) {
  if (reduced == reducedMotion_) return;
  reducedMotion_ = reduced;
  // A running blend jumps to its end, so no further frame moves the colours.
  if (reduced && frames_.isActive()) {
    frames_.cancel();
    colors_->assign(target());
  }
  emit reducedMotionChanged();
}

QString AppTheme::primaryShortcutLabel(const QString& keyLabel) const {
  return design::primaryShortcutLabel(platform_, keyLabel);
}

bool AppTheme::primaryModifierPressed() const {
  return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

bool AppTheme::desktopSurfaces(qreal windowWidth, qreal windowHeight) const {
  return desktopSurfacesOf(QSizeF(windowWidth, windowHeight));
}

AppTheme::Pane AppTheme::paneLayout(qreal width, Workspace workspace) const {
  const PaneBreakpoints breakpoints = workspace == ConversationsWorkspace ? kConversationPanes : kServerPanes;
  switch (paneLayoutOf(width, breakpoints)) {
    case PaneLayout::single:
      return PaneSingle;
    case PaneLayout::split:
      return PaneSplit;
    case PaneLayout::docked:
      return PaneDocked;
  }
  return PaneSingle;
}

}  // namespace ravok::design
