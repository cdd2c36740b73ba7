#pragma once
// `ThreadJumper`, the jump of a thread view over its ListView: delegates enter themselves with
// `track(index, item)` and leave with `untrack`, `jumpTo(index, messageId)` runs the jump, and
// `highlighted` names the message to light. The list moves a viewport at a time towards the row
// (its rows at larger indexes stand higher in a bottom-to-top thread), has the list build what
// came into view, and centres the row over 260 ms (at once with reduced motion). The jump ends
// with the view: a jump still scrolling then highlights nothing.
//
// Main thread; time runs on the theme's clock.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <memory>

#include "shared/design/thread/thread_jump.h"

namespace ravok::design {

class ThreadJumper : public QObject, public ThreadJumpList {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* list READ list WRITE setList NOTIFY listChanged)
  Q_PROPERTY(QString highlighted READ highlighted NOTIFY highlightedChanged)

 public:
  explicit ThreadJumper(QObject* parent = nullptr);
  ~ThreadJumper() override;

  QQuickItem* list() const { return list_; }
  void setList(QQuickItem* list);
  QString highlighted() const { return jump_->highlighted(); }

  Q_INVOKABLE void track(int index, QObject* row) { jump_->track(index, row); }
  Q_INVOKABLE void untrack(int index, QObject* row) { jump_->untrack(index, row); }
  Q_INVOKABLE void jumpTo(int index, const QString& messageId);
  // The jump's own task, for callers that wait for it: true when the message was found.
  QCoro::Task<bool> jump(int index, QString messageId);

  bool attached() const override;
  QCoro::Task<void> centre(int index) override;
  void movePage(bool forward) override;
  QCoro::Task<void> nextFrame() override;

 signals:
  void listChanged();
  void highlightedChanged();

 private:
  Clock& clock() const;

  QPointer<QQuickItem> list_;
  ThreadJump* jump_;
};

}  // namespace ravok::design
