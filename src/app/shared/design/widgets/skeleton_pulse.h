#pragma once
// The timing of skeleton rows: hidden until their delay has passed (lists that usually load fast
// pass 250 ms and never flash placeholders), then pulsing between 0.35 and 1.0 opacity along an
// ease-in-out curve, 1600 ms each way. With reduced motion the rows stand still at 0.7 and pick
// the pulse up again when motion is allowed. Rows that are not shown (hidden, or on a page under
// another) stop pulsing: each pulse frame would have the window drawn again, 60 times a second
// for as long as the rows exist. Destroying the piece stops its timers.
//
// Main thread; timers run on the installed theme's clock (the system clock without one).

#include <QtQmlIntegration/qqmlintegration.h>
#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>

#include "core/base/clock.h"

namespace ravok::design {

class AppTheme;

class SkeletonPulse : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  // Milliseconds before the rows show; below one millisecond they show at once.
  Q_PROPERTY(int delay READ delay WRITE setDelay NOTIFY delayChanged)
  Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
  Q_PROPERTY(qreal pulseOpacity READ pulseOpacity NOTIFY pulseOpacityChanged)
  // Whether the rows are on view; the pulse runs only while they are.
  Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)

 public:
  static constexpr Millis kHalfPeriod{1600};
  static constexpr Millis kFrame{16};
  static constexpr qreal kLow = 0.35;
  static constexpr qreal kHigh = 1.0;
  static constexpr qreal kStill = 0.7;

  explicit SkeletonPulse(QObject* parent = nullptr);
  // For tests: a clock and theme of their own.
  SkeletonPulse(Clock& clock, AppTheme* theme, QObject* parent = nullptr);
  ~SkeletonPulse() override;

  int delay() const { return delayMs_; }
  void setDelay(int ms);
  bool shown() const { return shown_; }
  qreal pulseOpacity() const { return opacity_; }
  bool running() const { return running_; }
  void setRunning(bool running);

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void delayChanged();
  void shownChanged();
  void pulseOpacityChanged();
  void runningChanged();

 private:
  void show();
  void motionChanged();
  void frame();
  void setOpacity(qreal opacity);
  bool reducedMotion() const;

  Clock& clock_;
  QPointer<AppTheme> theme_;
  int delayMs_ = 0;
  bool shown_ = false;
  bool running_ = true;
  qreal opacity_ = kLow;
  qint64 pulseStartMs_ = 0;
  QEasingCurve curve_;
  TimerHandle delayTimer_;
  TimerHandle frames_;
};

}  // namespace ravok::design
