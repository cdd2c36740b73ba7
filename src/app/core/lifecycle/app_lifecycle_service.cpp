/*
 * Maps lifecycle reports to a window state, starts their effects on the socket and database, and
 * corrects a claimed focus by probing the window. Reports and probes meet in windowState_,
 * correcting_ and changeCount_: a probe remembers the count before it waits and drops its answer
 * if the count has moved. Coroutines that use the service after a wait first check that it still
 * exists.
 */
#include "core/lifecycle/app_lifecycle_service.h"

#include <QPointer>

#include "core/base/task.h"
#include "core/base/time_limit.h"

namespace ravok::lifecycle {

AppWindowState windowStateOf(LifecycleState state) {
  switch (state) {
    case LifecycleState::resumed:
      return AppWindowState::focused;
    case LifecycleState::inactive:
      return AppWindowState::visibleUnfocused;
    case LifecycleState::hidden:
    case LifecycleState::paused:
    case LifecycleState::detached:
      return AppWindowState::hidden;
  }
  // Reached only for a value outside the enumerators, which counts as hidden.
  return AppWindowState::hidden;
}

QString lifecycleStateName(LifecycleState state) {
  switch (state) {
    case LifecycleState::detached:
      return QStringLiteral("detached");
    case LifecycleState::resumed:
      return QStringLiteral("resumed");
    case LifecycleState::inactive:
      return QStringLiteral("inactive");
    case LifecycleState::hidden:
      return QStringLiteral("hidden");
    case LifecycleState::paused:
      return QStringLiteral("paused");
  }
  return {};
}

AppLifecycleService::AppLifecycleService(Dependencies deps, QObject* parent) : QObject(parent), deps_(deps) {
  if (!deps_.clock) deps_.clock = &Clock::system();
}

AppLifecycleService::~AppLifecycleService() = default;

void AppLifecycleService::start() {
  if (started_) return;
  sourceSubscription_ = deps_.source->observe([this](LifecycleState state) { didChangeAppLifecycleState(state); });
  started_ = true;
  // The present state is taken without socket or database effects, and a signal goes out only on a
  // difference. From the initial focused, a present state of inactive emits visibleUnfocused,
  // while resumed emits nothing.
  if (const auto present = deps_.source->current()) {
    const AppWindowState before = windowState_;
    take(*present);
    if (windowState_ != before) emit windowStateChanged(windowState_);
  }
}

void AppLifecycleService::stop() {
  if (!started_) return;
  sourceSubscription_.cancel();
  started_ = false;
}

void AppLifecycleService::take(LifecycleState state) {
  lastState_ = state;
  // Raised even when the state repeats, so that a probe already waiting gives way to this report.
  ++changeCount_;
  correcting_ = false;
  windowState_ = windowStateOf(state);
}

void AppLifecycleService::endCorrection() {
  correcting_ = false;
  windowState_ = AppWindowState::focused;
  emit windowStateChanged(windowState_);
}

void AppLifecycleService::didChangeAppLifecycleState(LifecycleState state) {
  // Comes before the effects because collectThenResume compares lastState_ after its wait, and
  // because the signal at the end must carry the new window state.
  take(state);
  switch (state) {
    case LifecycleState::detached:
      deps_.socket->onAppPaused(Millis(0));
      break;
    case LifecycleState::resumed:
      runDetached(QStringLiteral("resuming after the app came back"), collectThenResume());
      break;
    case LifecycleState::inactive:
      break;
    case LifecycleState::hidden:
      runDetached(QStringLiteral("database checkpoint"), checkpoint());
      if (!deps_.holdsSocketWhileHidden && !heldAwake()) deps_.socket->onAppPaused(Millis(0));
      break;
    case LifecycleState::paused:
      if (!heldAwake()) deps_.socket->onAppPaused(std::nullopt);
      break;
  }
  emit windowStateChanged(windowState_);
}

QCoro::Task<void> AppLifecycleService::collectThenResume() {
  QPointer<AppLifecycleService> self(this);
  if (deps_.pickupBox) {
    try {
      co_await deps_.pickupBox->collect();
    } catch (...) {
      // Whatever was left in the box waits for the next return.
    }
  }
  // A report that came meanwhile, or the end of the session, decides instead.
  if (!self || !started_ || lastState_ != LifecycleState::resumed) co_return;
  deps_.socket->onAppResumed();
  co_await deps_.database->notifyMessagesChanged();
}

QCoro::Task<void> AppLifecycleService::checkpoint() {
  try {
    co_await deps_.database->checkpoint();
  } catch (...) {
    // A busy database keeps its log until the next checkpoint.
  }
}

QCoro::Task<AppWindowState> AppLifecycleService::confirmedWindowState() {
  const AppWindowState s = windowState_;
  // Only a claim of focus or a held correction needs the window's word; other reported states are
  // returned without a probe.
  if (s != AppWindowState::focused && !correcting_) co_return s;
  if (!focusSubscription_.active()) {
    // Registered at the first probe and kept from then on. Raising the count also drops a probe
    // answer that was requested before focus came back.
    focusSubscription_ = deps_.focusProbe->onFocusGained([this] {
      ++changeCount_;
      if (correcting_) endCorrection();
    });
  }
  const quint64 count = changeCount_;
  QPointer<AppLifecycleService> self(this);
  // The outer optional is empty when the time limit ran out, the inner one when the probe had no
  // state to give.
  std::optional<std::optional<AppWindowState>> answer;
  bool failed = false;
  try {
    answer = co_await within(*deps_.clock, kProbeLimit, deps_.focusProbe->currentWindowState());
  } catch (...) {
    failed = true;
  }
  if (!self) co_return s;
  if (changeCount_ != count || failed || !answer) co_return windowState_;
  if (!*answer || **answer == s) co_return s;
  const AppWindowState probed = **answer;
  // The corrected state is stored without a signal; the caller gets it as the result. correcting_
  // makes later calls probe again although the state is no longer focused.
  if (probed != AppWindowState::focused) {
    windowState_ = probed;
    correcting_ = true;
    co_return probed;
  }
  // Of two overlapping probes, the first may have ended the correction already, which does not
  // raise the count. The second then skips this branch, so the signal is not sent twice.
  if (correcting_) {
    endCorrection();
    co_return AppWindowState::focused;
  }
  co_return windowState_;
}

}  // namespace ravok::lifecycle
