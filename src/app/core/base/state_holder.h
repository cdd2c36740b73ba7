#pragma once
// Base of the screens' state holders. A holder keeps one immutable state value, replaced by
// changed copies, and signals stateChanged() only when the value really differs; a holder whose
// states compare by identity (every emitted state is news to its listeners) publishes instead. Cubits take
// method calls; Blocs take typed events, handled one after another in arrival order unless an
// event kind is declared concurrent or dropped-while-busy. A failing handler is logged at the
// handler boundary and never ends the process; a closed holder ignores late events and changes.
//
// Handlers that await must not touch the holder after it is destroyed: guard with QPointer or
// the holder's generation when work may outlive it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <set>
#include <variant>

#include <qcoro/qcorotask.h>

#include "core/base/task.h"

namespace ravok {

class StateHolderBase : public QObject {
  Q_OBJECT
 public:
  explicit StateHolderBase(QString name, QObject* parent = nullptr) : QObject(parent), name_(std::move(name)) {}

  const QString& holderName() const { return name_; }
  bool isClosed() const { return closed_; }

  // Stops the holder: later events, calls and state changes are ignored. Signals closed() once.
  virtual void close() {
    if (closed_) return;
    closed_ = true;
    emit closed();
  }

 signals:
  void stateChanged();
  // The holder's stream of states has ended.
  void closed();

 protected:
  // Runs async work of a method call, its failure caught and logged under the holder's name.
  void launch(const QString& what, QCoro::Task<void> task) {
    runDetached(name_ + QLatin1Char('.') + what, std::move(task));
  }

  QString name_;
  bool closed_ = false;
};

template <typename State>
class StateHolder : public StateHolderBase {
 public:
  StateHolder(QString name, State initial, QObject* parent = nullptr)
      : StateHolderBase(std::move(name), parent), state_(std::move(initial)) {}

  const State& state() const { return state_; }

 protected:
  // Replaces the state; signals only on a real change. Ignored once closed.
  void setState(State next) {
    if (closed_ || next == state_) return;
    state_ = std::move(next);
    emit stateChanged();
  }
  // Replaces the state and signals even when it equals the last one, as a state compared by
  // identity would: a re-read that changed nothing still reaches whoever waits for it. Ignored
  // once closed.
  void publishState(State next) {
    if (closed_) return;
    state_ = std::move(next);
    emit stateChanged();
  }

 private:
  State state_;
};

// Method-driven holder.
template <typename State>
class Cubit : public StateHolder<State> {
 public:
  using StateHolder<State>::StateHolder;
};

enum class EventMode {
  Sequential,  // queued behind every earlier sequential event
  Concurrent,  // handled at once, beside whatever runs
  Droppable,   // ignored while an event of the same kind is still being handled
};

// Event-driven holder. `Event` is usually a std::variant of event structs; its alternative is the
// event's kind for EventMode::Droppable.
template <typename State, typename Event>
class Bloc : public StateHolder<State> {
 public:
  using StateHolder<State>::StateHolder;

  void add(Event event) {
    if (this->closed_) return;
    switch (modeOf(event)) {
      case EventMode::Concurrent:
        runDetached(eventLabel(), guarded(std::move(event)));
        return;
      case EventMode::Droppable: {
        const std::size_t kind = kindOf(event);
        if (busyKinds_.contains(kind)) return;
        busyKinds_.insert(kind);
        runDetached(eventLabel(), runDroppable(kind, std::move(event)));
        return;
      }
      case EventMode::Sequential:
        queue_.push_back(std::move(event));
        if (!draining_) {
          draining_ = true;
          runDetached(eventLabel(), drain());
        }
        return;
    }
  }

  void close() override {
    StateHolder<State>::close();
    queue_.clear();
  }

 protected:
  virtual QCoro::Task<void> handle(Event event) = 0;
  virtual EventMode modeOf(const Event&) const { return EventMode::Sequential; }

 private:
  static std::size_t kindOf(const Event& event) {
    if constexpr (requires { event.index(); }) {
      return event.index();
    } else {
      return 0;
    }
  }

  QString eventLabel() const { return this->name_ + QStringLiteral(" event"); }

  // Catches at the handler boundary, so one failing event never stops the queue.
  QCoro::Task<void> guarded(Event event) {
    const QString label = eventLabel();
    try {
      co_await handle(std::move(event));
    } catch (...) {
      detail::logTaskFailure(label, std::current_exception());
    }
  }

  QCoro::Task<void> runDroppable(std::size_t kind, Event event) {
    QPointer<StateHolderBase> self(this);
    co_await guarded(std::move(event));
    if (self) busyKinds_.erase(kind);
  }

  QCoro::Task<void> drain() {
    QPointer<StateHolderBase> self(this);
    while (!queue_.empty() && !this->closed_) {
      Event next = std::move(queue_.front());
      queue_.pop_front();
      co_await guarded(std::move(next));
      if (!self) co_return;  // destroyed by the handler: touch nothing
    }
    draining_ = false;
  }

  std::deque<Event> queue_;
  bool draining_ = false;
  std::set<std::size_t> busyKinds_;
};

}  // namespace ravok
