#pragma once
// Mute and deafen from the keyboard or a mouse side button: in a voice channel both, in a
// one-to-one call mute alone. Each toggle has a built-in Ctrl+Shift+M / Ctrl+Shift+D unless the
// user recorded another. In the window the service reads keys and buttons itself and takes a
// matching key (its repeats and its release too) from every other handler; while a call or voice
// room holds the room, recorded shortcuts also go to the host, and once it hears one only its
// presses count for it. A short tone confirms each change a shortcut causes.
//
// The voice channel and call holders are reached through the ports below, which they implement.
//
// Main thread; one instance for the whole app.

#include <QObject>
#include <QSet>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/base/clock.h"
#include "core/roommedia/call_tones.h"
#include "core/roommedia/global_shortcut.h"
#include "core/roommedia/livekit_room_media.h"
#include "core/roommedia/push_to_talk.h"
#include "core/roommedia/voice_input.h"
#include "core/settings/voice_shortcuts.h"

namespace ravok::roommedia {

enum class VoiceToggleStatus { out, joining, inChannel, lost };

// What the toggles read of the voice channel's state.
struct VoiceToggleState {
  VoiceToggleStatus status = VoiceToggleStatus::out;
  bool reconnecting = false;
  bool muted = false;
  bool deafened = false;
  bool serverMuted = false;
  std::optional<MicHold> micHold;
  bool operator==(const VoiceToggleState&) const = default;
};

enum class CallToggleStatus { idle, outgoingRinging, incomingRinging, connecting, active, ended };

struct CallToggleState {
  CallToggleStatus status = CallToggleStatus::idle;
  bool muted = false;
  std::optional<MicHold> micHold;
  bool operator==(const CallToggleState&) const = default;
};

// The voice channel holder as the toggles reach it.
class VoiceToggleHolder {
 public:
  virtual ~VoiceToggleHolder() = default;
  virtual VoiceToggleState toggleState() const = 0;
  virtual Broadcast<VoiceToggleState>& toggleStates() = 0;
  virtual void toggleMute() = 0;
  virtual void toggleDeafen() = 0;
};

// The call holder as the toggles reach it.
class CallToggleHolder {
 public:
  virtual ~CallToggleHolder() = default;
  virtual CallToggleState toggleState() const = 0;
  virtual Broadcast<CallToggleState>& toggleStates() = 0;
  virtual void toggleMute() = 0;
};

enum class ShortcutTone { on, off };
// "audio/shortcut_on.wav", "audio/shortcut_off.wav"
QString assetOf(ShortcutTone tone);

class ShortcutTones {
 public:
  static constexpr double kVolume = 0.3;
  // Over a player made on first play; none plays nothing.
  explicit ShortcutTones(std::function<std::unique_ptr<AssetPlayer>()> makePlayer);
  ~ShortcutTones();
  void play(ShortcutTone tone);

 private:
  QCoro::Task<void> run(ShortcutTone tone);

  std::function<std::unique_ptr<AssetPlayer>()> makePlayer_;
  std::unique_ptr<AssetPlayer> player_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class ToggleShortcuts final : public QObject {
  Q_OBJECT
 public:
  static constexpr Millis toneWatchLife{3000};
  using VoiceGetter = std::function<VoiceToggleHolder*()>;
  using CallGetter = std::function<CallToggleHolder*()>;

  ToggleShortcuts(settings::ToggleShortcutService& setting, GlobalShortcut& watcher, RoomMedia& media,
                  ShortcutTones& tones, VoiceInput& input, Clock& clock = Clock::system(), QObject* parent = nullptr);
  ~ToggleShortcuts() override;

  void start(CallGetter call, VoiceGetter voice);
  // Returns the count of recorders open before this one.
  int beginRecording() { return recording_++; }
  void endRecording() {
    if (recording_ > 0) --recording_;
  }

 private:
  enum class Toggle { roomMute, roomDeafen, callMute };
  class ToneWatch;

  void moved();
  bool runnerHears(settings::ToggleAction action) const;
  bool onKey(const ShortcutKeyEvent& event);
  bool keyMatches(settings::ToggleAction action, const ShortcutKeyEvent& event) const;
  void onPointer(const VoicePointerEvent& event);
  void onRunnerPress(const GlobalPress& press);
  void press(settings::ToggleAction action);
  template <typename State>
  void toggle(Toggle key, Broadcast<State>& states, const State& now, std::function<bool(const State&)> value,
              std::function<void()> action, bool expectChange);

  settings::ToggleShortcutService& setting_;
  GlobalShortcut& watcher_;
  RoomMedia& media_;
  ShortcutTones& tones_;
  VoiceInput& input_;
  Clock& clock_;
  CallGetter call_;
  VoiceGetter voice_;
  bool started_ = false;
  int recording_ = 0;
  QSet<quint32> takenKeys_;
  std::map<quint64, int> buttons_;
  std::map<Toggle, std::shared_ptr<ToneWatch>> toneWatches_;
  std::vector<Subscription> subscriptions_;
};

}  // namespace ravok::roommedia
