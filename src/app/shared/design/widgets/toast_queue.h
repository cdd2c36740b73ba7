#pragma once
// The window's toasts: short lines of feedback shown one at a time, 4 seconds each (failures 6),
// hiding by themselves; a toast raised while another shows waits until that one has gone. Every
// toast host (the overlay layer's, and one per `ToastsAbove` over a sheet) draws the current one.
//
// Main thread; the durations run on the injected clock.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <deque>

#include "core/base/clock.h"

namespace ravok::design {

struct Toast {
  QString message;
  bool failure = false;
  // Keys the toast's view ("feedback-thanks"); "toast" when empty.
  QString key;
  bool operator==(const Toast&) const = default;
};

class ToastQueue : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the overlay presenter owns the toasts")
  Q_PROPERTY(bool showing READ showing NOTIFY currentChanged)
  Q_PROPERTY(QString message READ message NOTIFY currentChanged)
  Q_PROPERTY(bool failure READ failure NOTIFY currentChanged)
  Q_PROPERTY(QString key READ key NOTIFY currentChanged)
  // Counts the toasts shown, so a view can tell a new toast from the same text again.
  Q_PROPERTY(int serial READ serial NOTIFY currentChanged)

 public:
  static constexpr Millis kDuration{4000};
  static constexpr Millis kFailureDuration{6000};

  explicit ToastQueue(Clock& clock, QObject* parent = nullptr) : QObject(parent), clock_(clock) {}

  void show(Toast toast);
  // The current toast goes (swiped away) and the next one, if any, shows.
  Q_INVOKABLE void dismiss();

  bool showing() const { return showing_; }
  const Toast& current() const { return current_; }
  QString message() const { return current_.message; }
  bool failure() const { return current_.failure; }
  QString key() const { return current_.key.isEmpty() ? QStringLiteral("toast") : current_.key; }
  int serial() const { return serial_; }
  int waiting() const { return static_cast<int>(waiting_.size()); }

 signals:
  void currentChanged();

 private:
  void next();

  Clock& clock_;
  std::deque<Toast> waiting_;
  Toast current_;
  bool showing_ = false;
  int serial_ = 0;
  TimerHandle timer_;
};

}  // namespace ravok::design
