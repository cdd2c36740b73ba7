/*
 * Runs a small state machine over two timers: the delay timer leads to `show` once, and from then
 * on `motionChanged` decides between still, stopped and pulsing. It has to be called after each
 * change of what it reads: `shown_`, `running_` and the theme's reduced motion. `frame` derives
 * the opacity from the clock, not from a count of frames, so late frames do not slow the pulse.
 */
#include "shared/design/widgets/skeleton_pulse.h"

#include <QPointF>

#include "shared/design/theme/app_theme.h"

namespace ravok::design {

namespace {
Clock& themeClock() { return AppTheme::current() ? AppTheme::current()->clock() : Clock::system(); }

QEasingCurve easeInOut() {
  // The standard ease-in-out: cubic Bezier (0.42, 0) (0.58, 1).
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
  return curve;
}
}  // namespace

SkeletonPulse::SkeletonPulse(QObject* parent) : SkeletonPulse(themeClock(), AppTheme::current(), parent) {}

SkeletonPulse::SkeletonPulse(Clock& clock, AppTheme* theme, QObject* parent)
    : QObject(parent), clock_(clock), theme_(theme), curve_(easeInOut()) {
  if (theme_) connect(theme_, &AppTheme::reducedMotionChanged, this, &SkeletonPulse::motionChanged);
}

SkeletonPulse::~SkeletonPulse() = default;

void SkeletonPulse::setDelay(int ms) {
  if (ms == delayMs_) return;
  delayMs_ = ms;
  emit delayChanged();
}

void SkeletonPulse::componentComplete() {
  if (delayMs_ < 1) {
    show();
    return;
  }
  // The delay is read here only; a later `setDelay` does not move a timer already started.
  delayTimer_ = clock_.singleShot(Millis(delayMs_), [this] { show(); });
}

void SkeletonPulse::setRunning(bool running) {
  if (running == running_) return;
  running_ = running;
  emit runningChanged();
  motionChanged();
}

bool SkeletonPulse::reducedMotion() const { return theme_ && theme_->reducedMotion(); }

void SkeletonPulse::show() {
  delayTimer_.cancel();
  if (shown_) return;
  shown_ = true;
  emit shownChanged();
  motionChanged();
}

void SkeletonPulse::motionChanged() {
  if (!shown_) return;
  // Comes before the `running_` check, so rows out of view also take the still opacity.
  if (reducedMotion()) {
    frames_.cancel();
    setOpacity(kStill);
    return;
  }
  if (!running_) {
    frames_.cancel();
    return;
  }
  // A pulse under way keeps its phase; one that was stopped starts again from `kLow`.
  if (frames_.isActive()) return;
  pulseStartMs_ = clock_.nowMs();
  setOpacity(kLow);
  frames_ = clock_.periodic(kFrame, [this] { frame(); });
}

void SkeletonPulse::frame() {
  const qint64 period = 2 * kHalfPeriod.count();
  const qint64 phase = (clock_.nowMs() - pulseStartMs_) % period;
  // Rises from 0 to 1 in the first half and falls back in the second: 2400 ms into the 3200 ms
  // period, t is (3200 - 2400) / 1600 = 0.5, which the symmetric curve leaves at 0.5, giving 0.35
  // + 0.65 * 0.5 = 0.675.
  const qreal t =
      phase < kHalfPeriod.count() ? qreal(phase) / kHalfPeriod.count() : qreal(period - phase) / kHalfPeriod.count();
  setOpacity(kLow + (kHigh - kLow) * curve_.valueForProgress(t));
}

void SkeletonPulse::setOpacity(qreal opacity) {
  if (qFuzzyCompare(opacity, opacity_)) return;
  opacity_ = opacity;
  emit pulseOpacityChanged();
}

}  // namespace ravok::design
