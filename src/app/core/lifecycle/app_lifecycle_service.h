#pragma once
// Follows the app's lifecycle (resumed, inactive, hidden, paused, detached) while a session is
// signed in: acts on the socket and the database, and keeps the app-wide AppWindowState that the
// notifiers, sync and call screens read to tell whether the user sees the app. Because a report of
// "focused" can be wrong (another window in front), confirmedWindowState() asks the window itself
// (at most 300 ms) and holds a correction until focus returns or the next report.
//
// Effects of a report, after it is taken (state stored, change count raised, correction ended):
// detached pauses the socket at once; resumed collects the pick-up box and then, when still
// resumed, resumes the socket and tells the watchers of messages and conversations to read again;
// hidden checkpoints the database (a failure is ignored) and, where the socket is not held while
// hidden, pauses it at once unless the session is held awake; paused pauses the socket after its
// grace unless held awake. Every report then emits the window state, repeats included.
//
// Main thread only. Lives as long as the app; start() and stop() follow the signed-in session, and a
// report while stopped is not received. Late probe answers are dropped by the change count.

#include <QObject>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/lifecycle/listeners.h"
#include "core/lifecycle/window_focus_probe.h"

namespace ravok::lifecycle {

enum class LifecycleState { detached, resumed, inactive, hidden, paused };

// resumed -> focused; inactive -> visibleUnfocused; hidden, paused and detached -> hidden.
AppWindowState windowStateOf(LifecycleState state);
QString lifecycleStateName(LifecycleState state);

// Where lifecycle reports come from (the desktop: QtAppLifecycle).
class AppLifecycleSource {
 public:
  virtual ~AppLifecycleSource() = default;
  // The state now, when the source knows one.
  virtual std::optional<LifecycleState> current() const = 0;
  [[nodiscard]] virtual Subscription observe(std::function<void(LifecycleState)> listener) = 0;
};

// What the service needs of the socket.
class LifecycleSocket {
 public:
  virtual ~LifecycleSocket() = default;
  // Suspends the socket after `grace`; nullopt is the socket's own default grace.
  virtual void onAppPaused(std::optional<Millis> grace) = 0;
  virtual void onAppResumed() = 0;
};

// What the service needs of the database.
class LifecycleDatabase {
 public:
  virtual ~LifecycleDatabase() = default;
  // Truncates the write-ahead log.
  virtual QCoro::Task<void> checkpoint() = 0;
  // Reports inserts into messages and updates of conversations, so their watchers read again.
  virtual QCoro::Task<void> notifyMessagesChanged() = 0;
};

// Collects what push handlers left while the app was away (mobile builds with push).
class PickupBoxCollector {
 public:
  virtual ~PickupBoxCollector() = default;
  virtual QCoro::Task<void> collect() = 0;
};

// Whether a call or a voice session keeps the socket awake (mobile builds with push).
class SessionAwakeProbe {
 public:
  virtual ~SessionAwakeProbe() = default;
  virtual bool heldAwake() const = 0;
};

class AppLifecycleService final : public QObject {
  Q_OBJECT
 public:
  static constexpr Millis kProbeLimit{300};

  struct Dependencies {
    AppLifecycleSource* source = nullptr;
    LifecycleSocket* socket = nullptr;
    LifecycleDatabase* database = nullptr;
    WindowFocusProbe* focusProbe = nullptr;
    PickupBoxCollector* pickupBox = nullptr;  // none: nothing to collect
    SessionAwakeProbe* awake = nullptr;       // none: never held awake (the desktop)
    Clock* clock = nullptr;                   // none: the system clock
    bool holdsSocketWhileHidden = true;       // true on the desktop
  };

  explicit AppLifecycleService(Dependencies deps, QObject* parent = nullptr);
  ~AppLifecycleService() override;

  // Registers with the source and takes its present state (without effects); nothing when started.
  void start();
  void stop();
  bool started() const { return started_; }

  // The source's report (also callable directly).
  void didChangeAppLifecycleState(LifecycleState state);

  AppWindowState windowState() const { return windowState_; }
  LifecycleState lastLifecycleState() const { return lastState_; }
  bool correcting() const { return correcting_; }

  // The window state after asking the window when it claims focus or a correction holds.
  QCoro::Task<AppWindowState> confirmedWindowState();

 signals:
  // Every emitted state, repeats included.
  void windowStateChanged(ravok::AppWindowState state);

 private:
  void take(LifecycleState state);
  void endCorrection();
  bool heldAwake() const { return deps_.awake && deps_.awake->heldAwake(); }
  QCoro::Task<void> collectThenResume();
  QCoro::Task<void> checkpoint();

  Dependencies deps_;
  bool started_ = false;
  LifecycleState lastState_ = LifecycleState::resumed;
  AppWindowState windowState_ = AppWindowState::focused;
  bool correcting_ = false;
  quint64 changeCount_ = 0;
  Subscription sourceSubscription_;
  Subscription focusSubscription_;
};

}  // namespace ravok::lifecycle
