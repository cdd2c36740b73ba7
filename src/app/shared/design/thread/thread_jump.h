#pragma once
// Scrolling a thread to a message whose row may not be built yet, and highlighting it briefly.
// The thread registers each built row under its list index (`track`/`untrack`). `show` looks for
// the row: when it is built it is centred (260 ms) and the message is highlighted for 1,600 ms (a
// second jump moves the highlight at once and restarts the time); otherwise the list moves one
// viewport towards it (the thread lists are reversed: larger indexes at larger offsets), waits a
// frame for the list to build what is now in view, and tries again, up to 200 rounds. A jump
// whose row never appears, a list that is gone, or a jump disposed meanwhile highlights nothing.
//
// Main thread; the highlight runs on the injected clock.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"

namespace ravok::design {

// What the jump needs of the thread's list.
class ThreadJumpList {
 public:
  virtual ~ThreadJumpList() = default;
  // The list still exists and is laid out.
  virtual bool attached() const = 0;
  // Centres the row of `index` in the viewport (over 260 ms, or at once without animations).
  virtual QCoro::Task<void> centre(int index) = 0;
  // Moves one viewport length towards larger (forward) or smaller offsets, clamped, at once.
  virtual void movePage(bool forward) = 0;
  // Completes after the next frame, once the list has built the rows now in view.
  virtual QCoro::Task<void> nextFrame() = 0;
};

class ThreadJump : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the thread")
  Q_PROPERTY(QString highlighted READ highlighted NOTIFY highlightedChanged)

 public:
  static constexpr int kMaxRounds = 200;
  static constexpr Millis kHighlight{1600};
  static constexpr Millis kCentring{260};

  explicit ThreadJump(Clock& clock, QObject* parent = nullptr) : QObject(parent), clock_(clock) {}

  // A built row enters and leaves under its index; leaving removes only its own entry.
  Q_INVOKABLE void track(int index, QObject* row);
  Q_INVOKABLE void untrack(int index, QObject* row);

  // True when the row was found and the message highlighted.
  QCoro::Task<bool> show(ThreadJumpList& list, int index, QString messageId);
  void dispose();

  QString highlighted() const { return highlighted_; }
  bool disposed() const { return disposed_; }

 signals:
  void highlightedChanged();

 private:
  static QCoro::Task<bool> bringOnScreen(QPointer<ThreadJump> self, ThreadJumpList& list, int index);

  Clock& clock_;
  QHash<int, QPointer<QObject>> rows_;
  QString highlighted_;
  TimerHandle timer_;
  bool disposed_ = false;
};

}  // namespace ravok::design
