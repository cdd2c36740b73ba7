/*
 * Records the steps of one operation in a growing list and turns them into text. begin() appends a
 * step and arms its warning timer, end() closes it through the index begin() returned, and done()
 * writes what summary() makes of the list. Durations and total both read nowMicros(), so an
 * injected time source replaces the stopwatch throughout.
 */
#include "core/session/step_clock.h"

#include <QStringList>

#include "core/base/log.h"
#include "core/session/session_log.h"

namespace ravok::session {

StepClock::StepClock(QString name, StepTiming timing) : name_(std::move(name)), setting_(std::move(timing)) {
  if (!setting_.clock) setting_.clock = &Clock::system();
  stopwatch_.start();
  originMicros_ = nowMicros();
}

qint64 StepClock::nowMicros() const {
  return setting_.elapsedMicros ? setting_.elapsedMicros() : stopwatch_.nsecsElapsed() / 1000;
}

std::size_t StepClock::begin(QString label) {
  const std::size_t index = steps_.size();
  Step& step = steps_.emplace_back();
  step.label = std::move(label);
  step.startedMicros = nowMicros();
  // The index stays valid because steps are only ever appended.
  step.warning = setting_.clock->singleShot(kWarnAfter, [this, index] {
    write(QStringLiteral("%1: %2 still running after %3 s")
              .arg(name_, steps_[index].label)
              .arg(std::chrono::duration_cast<std::chrono::seconds>(kWarnAfter).count()));
  });
  return index;
}

void StepClock::end(std::size_t index) {
  Step& step = steps_[index];
  step.warning.cancel();
  step.micros = nowMicros() - step.startedMicros;
}

QString StepClock::summary() const {
  QStringList parts;
  for (const Step& step : steps_) {
    parts << (step.micros ? QStringLiteral("%1 %2 ms").arg(step.label).arg(*step.micros / 1000)
                          : QStringLiteral("%1 unfinished").arg(step.label));
  }
  // Measured from construction to this call, so time between steps counts too. Division drops the
  // fraction: 1999 microseconds print as 1 ms.
  const qint64 total = (nowMicros() - originMicros_) / 1000;
  return QStringLiteral("%1: %2 ms (%3)").arg(name_).arg(total).arg(parts.join(QStringLiteral(", ")));
}

void StepClock::done() const { write(summary()); }

void StepClock::write(const QString& line) const {
  if (setting_.sink) {
    setting_.sink(line);
  } else {
    log::debug(logCategory(), line);
  }
}

}  // namespace ravok::session
