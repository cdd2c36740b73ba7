#pragma once
// The per-second countdown of the account pages: waits the service imposes and e-mailed code
// lifetimes. It counts from its start value to 0 once per second on the injected clock, stops at
// 0 and never restarts by itself. start() with the value and key it already runs keeps counting;
// a new value or a new key starts again, so a page that must count the same number again gives it
// a new key. A value of 0 or less starts no timer. The owner decides what a count of 0 shows.
//
// Main thread only. The timer goes with the object.

#include <QObject>
#include <QString>

#include "core/base/clock.h"

namespace ravok::account {

class AuthCountdown final : public QObject {
  Q_OBJECT
 public:
  explicit AuthCountdown(Clock& clock, QObject* parent = nullptr) : QObject(parent), clock_(clock) {}

  void start(qint64 seconds, const QString& key = {});
  // Stops the timer and shows 0; the next start() counts again whatever its value.
  void reset();

  qint64 remaining() const { return remaining_; }
  bool running() const { return timer_.isActive(); }

  // "m:ss", "h:mm:ss" from an hour on, "0:00" below zero: 45 → "0:45", 3725 → "1:02:05".
  static QString format(qint64 seconds);

 signals:
  void remainingChanged();

 private:
  void tick();

  Clock& clock_;
  qint64 remaining_ = 0;
  qint64 seconds_ = 0;
  QString key_;
  bool started_ = false;
  TimerHandle timer_;
};

}  // namespace ravok::account
