/*
 * Keeps timers as shared entries in one list and runs their callbacks synchronously from
 * advance(). Scheduling adds an entry and returns a handle to it; cancelling only sets a flag, and
 * advance() removes flagged entries later. Each pass asks nextDue() afresh for the earliest live
 * entry, so a callback may add or cancel timers.
 */
#include "support/fake_clock.h"

#include <algorithm>

namespace ravok::test {

struct FakeClock::Entry {
  qint64 due = 0;
  quint64 sequence = 0;
  Millis interval{0};
  bool repeating = false;
  bool cancelled = false;
  std::function<void()> callback;
};

namespace {

// Holds the entry weakly, so a handle can outlive the clock: cancel() then does nothing and
// isActive() is false.
class FakeTimer final : public ClockTimer {
 public:
  explicit FakeTimer(std::weak_ptr<FakeClock::Entry> entry) : entry_(std::move(entry)) {}
  void cancel() override {
    if (auto e = entry_.lock()) e->cancelled = true;
  }
  bool isActive() const override {
    auto e = entry_.lock();
    return e && !e->cancelled;
  }

 private:
  std::weak_ptr<FakeClock::Entry> entry_;
};

}  // namespace

FakeClock::FakeClock(qint64 startMs) : now_(startMs) {}

FakeClock::~FakeClock() {
  for (auto& e : entries_) e->cancelled = true;
}

TimerHandle FakeClock::schedule(Millis delay, Millis interval, bool repeating, std::function<void()> callback) {
  auto entry = std::make_shared<Entry>();
  entry->due = now_ + std::max<qint64>(0, delay.count());
  entry->sequence = ++sequence_;
  entry->interval = interval;
  entry->repeating = repeating;
  entry->callback = std::move(callback);
  entries_.push_back(entry);
  return TimerHandle(std::make_unique<FakeTimer>(entry));
}

TimerHandle FakeClock::singleShot(Millis delay, std::function<void()> callback) {
  return schedule(delay, Millis(0), false, std::move(callback));
}

TimerHandle FakeClock::periodic(Millis interval, std::function<void()> callback) {
  // A zero interval would leave the due time unmoved, and the loop in advance() would never end.
  interval = std::max(interval, Millis(1));
  return schedule(interval, interval, true, std::move(callback));
}

std::shared_ptr<FakeClock::Entry> FakeClock::nextDue(qint64 limit) const {
  std::shared_ptr<Entry> best;
  for (const auto& e : entries_) {
    if (e->cancelled || e->due > limit) continue;
    if (!best || e->due < best->due || (e->due == best->due && e->sequence < best->sequence)) best = e;
  }
  return best;
}

void FakeClock::advance(Millis step) {
  const qint64 target = now_ + std::max<qint64>(0, step.count());
  while (auto entry = nextDue(target)) {
    // When setNow() has jumped past a due time, the timer fires late without turning the clock
    // back.
    now_ = std::max(now_, entry->due);
    if (entry->repeating) {
      // Counted from the due time, not the target: an interval of 10 advanced by 35 fires at 10,
      // 20 and 30 and is next due at 40.
      entry->due += entry->interval.count();
    } else {
      entry->cancelled = true;
    }
    auto callback = entry->callback;  // the callback may cancel or destroy its own timer
    callback();
    std::erase_if(entries_, [](const auto& e) { return e->cancelled; });
  }
  now_ = std::max(now_, target);
  std::erase_if(entries_, [](const auto& e) { return e->cancelled; });
}

bool FakeClock::fireNext() {
  const qint64 due = nextDueMs();
  if (due < 0) return false;
  // Every timer sharing that due time fires in this step, not just one.
  advance(Millis(std::max<qint64>(0, due - now_)));
  return true;
}

int FakeClock::pendingTimers() const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->cancelled; }));
}

qint64 FakeClock::nextDueMs() const {
  auto e = nextDue(std::numeric_limits<qint64>::max());
  return e ? e->due : -1;
}

}  // namespace ravok::test
