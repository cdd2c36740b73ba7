#pragma once
// Quitting the desktop app: a fixed list of labelled tear-down steps, each awaited at most 5 s, then
// the end action, which ends the process. A failing or overrunning step is logged as one line,
// "quit: could not <label>: <error>", and the next step runs (an overrunning step is not cancelled).
// The first quit() starts the run; every later call waits for that same run, so the tray menu, the
// end of the session and a window close arriving together quit once.
//
// leaveVoiceRoom and hangUpCall ask the voice-channel and call holders to end their session and
// complete when it has ended (without a limit of their own); each listens for the end before it asks,
// so a holder that ends at once is not missed.
//
// Main thread only.

#include <QString>
#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/base/shared_flight.h"
#include "core/lifecycle/listeners.h"

namespace ravok::lifecycle {

class AppQuit {
 public:
  using Action = std::function<QCoro::Task<void>()>;
  struct Step {
    QString label;
    Action action;
  };
  static constexpr Millis kStepLimit{5000};

  AppQuit(std::vector<Step> steps, Action end, Clock& clock = Clock::system(), Millis limit = kStepLimit);
  ~AppQuit();

  QCoro::Task<void> quit();
  bool started() const { return started_; }

 private:
  static QCoro::Task<void> runSteps(std::vector<Step> steps, Action end, Clock& clock, Millis limit);

  std::vector<Step> steps_;
  Action end_;
  Clock& clock_;
  Millis limit_;
  bool started_ = false;
  SharedFlight<> run_;
};

// The voice-channel holder as quitting sees it.
enum class VoiceStatus { out, connecting, inChannel, lost, closed };

class VoiceRoomHolder {
 public:
  virtual ~VoiceRoomHolder() = default;
  virtual VoiceStatus voiceStatus() const = 0;
  // Each later status.
  [[nodiscard]] virtual Subscription onVoiceStatus(std::function<void(VoiceStatus)> listener) = 0;
  // Sends the holder its leave request.
  virtual void requestLeave() = 0;
};

// The call holder as quitting sees it: the call session's state.
enum class CallSessionState { idle, outgoingRinging, incomingRinging, connecting, active, ended };

class CallHolder {
 public:
  virtual ~CallHolder() = default;
  virtual CallSessionState callState() const = 0;
  [[nodiscard]] virtual Subscription onCallState(std::function<void(CallSessionState)> listener) = 0;
  // Sends the holder its hang-up.
  virtual void requestHangUp() = 0;
};

// Completes when the holder is out of its room (at once unless connecting, in the channel or lost).
QCoro::Task<void> leaveVoiceRoom(VoiceRoomHolder& holder);
// Completes when no call goes on (at once when the call is idle or ended; then nothing is sent).
QCoro::Task<void> hangUpCall(CallHolder& holder);

}  // namespace ravok::lifecycle
