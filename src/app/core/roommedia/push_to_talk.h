#pragma once
// Push-to-talk: while the user chose it, the room's microphone stays silent unless the shortcut
// is held, and for 200 ms after it is let go. In the window the app reads keys and side buttons
// itself; while a call or voice room holds the room the host watches the shortcut system-wide too,
// and once it hears it, its presses alone drive the hold. The settings screen pauses it while a
// shortcut is recorded.
//
// MicHold is the rule by which a call and a voice channel mute the microphone while the
// platform's audio focus is lost and give it back when the focus returns.
//
// Main thread; one instance for the whole app.

#include <QObject>
#include <optional>

#include "core/base/broadcast.h"
#include "core/base/clock.h"
#include "core/roommedia/global_shortcut.h"
#include "core/roommedia/livekit_room_media.h"
#include "core/roommedia/voice_input.h"
#include "core/settings/voice_shortcuts.h"

namespace ravok::roommedia {

struct MicHold {
  bool restoreMuted = false;  // the mute state to return to when the focus comes back
  bool operator==(const MicHold&) const = default;
  MicHold toggled() const { return MicHold{!restoreMuted}; }
  // "MicHold(restoreMuted: true)"
  QString toString() const;
};

struct MicHoldOutcome {
  std::optional<MicHold> hold;  // the hold to keep, or none
  bool muted = false;
  bool changes = false;  // whether the microphone's mute state changes
  bool operator==(const MicHoldOutcome&) const = default;
};

MicHoldOutcome micHoldOnFocus(std::optional<MicHold> hold, bool muted, bool focusLost);

class PushToTalk final : public QObject {
  Q_OBJECT
 public:
  static constexpr Millis releaseTail{200};

  PushToTalk(settings::PushToTalkService& setting, RoomMedia& media, GlobalShortcut& watcher, VoiceInput& input,
             Clock& clock = Clock::system(), QObject* parent = nullptr);
  ~PushToTalk() override;

  // Once, on the desktop, after the setting was loaded.
  void start();
  void beginRecording();
  void endRecording();
  // Leaving the foreground lets go of a hold the window owns.
  void appStateChanged(bool resumed);

  bool held() const { return held_; }
  // The last value given to the talk gate.
  std::optional<bool> gate() const { return applied_; }

 private:
  std::optional<settings::VoiceShortcut> shortcut() const;
  bool wantsRunner() const;
  bool listensInWindow() const { return !runnerHears_ && recording_ == 0; }
  void settingMoved();
  void syncWatch();
  bool onKey(const ShortcutKeyEvent& event);
  void onPointer(const VoicePointerEvent& event);
  void onRunnerHold(bool down);
  void hearingMoved();
  void setHeld(bool down, bool now = false);
  void apply();

  settings::PushToTalkService& setting_;
  RoomMedia& media_;
  GlobalShortcut& watcher_;
  VoiceInput& input_;
  Clock& clock_;
  bool started_ = false;
  bool held_ = false;
  TimerHandle tail_;
  std::optional<bool> applied_;
  std::optional<settings::PushToTalkSetting> last_;
  bool runnerHears_ = false;
  int recording_ = 0;
  std::vector<Subscription> subscriptions_;
};

}  // namespace ravok::roommedia
