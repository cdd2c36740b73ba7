/*
 * Turns key presses, mouse side buttons and presses reported by the system-wide watcher into mute
 * and deafen toggles, and plays a tone when the state follows. The window's input and the watcher
 * can both see the same press, so each path checks whether the watcher hears the action and just
 * one of them acts. A press goes to the voice room first and to a call otherwise. The tone is not
 * played by the press itself: a short-lived watch listens to the holder's states and sounds once
 * the value really changes.
 */
#include "core/roommedia/toggle_shortcuts.h"

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/roommedia/roommedia_log.h"

namespace ravok::roommedia {

using settings::KeyShortcut;
using settings::MouseShortcut;
using settings::ToggleAction;

namespace {

// Mute comes first and onKey stops at the first match, so a key set for both actions only mutes.
constexpr ToggleAction kToggleActions[] = {ToggleAction::mute, ToggleAction::deafen};

GlobalAction globalOf(ToggleAction action) {
  return action == ToggleAction::mute ? GlobalAction::mute : GlobalAction::deafen;
}

// A lost connection still counts as being in the room while it is reconnecting.
bool inRoom(const VoiceToggleState& state) {
  return state.status == VoiceToggleStatus::inChannel ||
         (state.status == VoiceToggleStatus::lost && state.reconnecting);
}

}  // namespace

QString assetOf(ShortcutTone tone) {
  return tone == ShortcutTone::on ? QStringLiteral("audio/shortcut_on.wav") : QStringLiteral("audio/shortcut_off.wav");
}

// --- ShortcutTones ---

ShortcutTones::ShortcutTones(std::function<std::unique_ptr<AssetPlayer>()> makePlayer)
    : makePlayer_(std::move(makePlayer)) {}

ShortcutTones::~ShortcutTones() { *alive_ = false; }

void ShortcutTones::play(ShortcutTone tone) { runDetached(QStringLiteral("a shortcut tone"), run(tone)); }

QCoro::Task<void> ShortcutTones::run(ShortcutTone tone) {
  // The player is made at the first tone and kept for later ones; without a factory, tones are
  // silent.
  if (!player_ && makePlayer_) player_ = makePlayer_();
  if (!player_) co_return;
  // The object may be destroyed during any co_await, and player with it, so the weak pointer is
  // checked before each further use.
  const std::weak_ptr<bool> alive = alive_;
  AssetPlayer* player = player_.get();
  try {
    co_await player->stop();
    if (alive.expired()) co_return;
    co_await player->setLooping(false);
    if (alive.expired()) co_return;
    co_await player->setVolume(kVolume);
    if (alive.expired()) co_return;
    co_await player->play(assetOf(tone));
  } catch (const std::exception& e) {
    log::debug(logCategory(), QStringLiteral("shortcut tone failed: %1").arg(QString::fromUtf8(e.what())));
  }
}

// --- the tone watch ---

// Sounds one tone for each press that changed the state within 3 s of the last press.
class ToggleShortcuts::ToneWatch : public std::enable_shared_from_this<ToneWatch> {
 public:
  ToneWatch(bool value, ShortcutTones& tones, Clock& clock, std::function<void()> onClose)
      : last_(value), tones_(tones), clock_(clock), onClose_(std::move(onClose)) {}

  // Each press raises the count of changes to wait for and starts a new timer. The timer holds the
  // watch weakly, so it cannot keep it alive.
  void press() {
    ++presses_;
    std::weak_ptr<ToneWatch> weak = weak_from_this();
    timer_ = clock_.singleShot(toneWatchLife, [weak] {
      if (auto self = weak.lock()) self->close();
    });
  }
  void seen(bool value) {
    // States also arrive for unrelated changes; only a flip of the watched value counts.
    if (value == last_) return;
    // close() erases the map entry that owns this watch, so a reference is held until the method
    // is done.
    const auto keep = shared_from_this();
    last_ = value;
    // True means muted or deafened, hence the off tone. Two quick presses from unmuted give off,
    // with one press left, then on, after which the watch closes.
    tones_.play(value ? ShortcutTone::off : ShortcutTone::on);
    if (--presses_ <= 0) close();
  }
  void close() {
    const auto keep = shared_from_this();
    timer_.cancel();
    states.cancel();
    // Taking the callback out first makes a second close harmless.
    if (auto onClose = std::exchange(onClose_, nullptr)) onClose();
  }

  Subscription states;

 private:
  bool last_;
  ShortcutTones& tones_;
  Clock& clock_;
  std::function<void()> onClose_;
  int presses_ = 0;
  TimerHandle timer_;
};

// --- ToggleShortcuts ---

ToggleShortcuts::ToggleShortcuts(settings::ToggleShortcutService& setting, GlobalShortcut& watcher, RoomMedia& media,
                                 ShortcutTones& tones, VoiceInput& input, Clock& clock, QObject* parent)
    : QObject(parent),
      setting_(setting),
      watcher_(watcher),
      media_(media),
      tones_(tones),
      input_(input),
      clock_(clock) {}

ToggleShortcuts::~ToggleShortcuts() {
  // The map is emptied first and the watches are only unsubscribed, not closed, as closing would
  // erase from the map.
  for (auto& [key, watch] : std::exchange(toneWatches_, {})) watch->states.cancel();
}

void ToggleShortcuts::start(CallGetter call, VoiceGetter voice) {
  // Only the first call counts; later getters are ignored.
  if (started_) return;
  started_ = true;
  call_ = std::move(call);
  voice_ = std::move(voice);
  connect(&setting_, &settings::SettingsService::changed, this, [this] { moved(); });
  subscriptions_.push_back(media_.inUseChanges().listen([this](bool) { moved(); }));
  subscriptions_.push_back(input_.addKeyHandler([this](const ShortcutKeyEvent& e) { return onKey(e); }));
  subscriptions_.push_back(input_.addPointerRoute([this](const VoicePointerEvent& e) { onPointer(e); }));
  subscriptions_.push_back(watcher_.presses().listen([this](const GlobalPress& p) { onRunnerPress(p); }));
  // Binds the shortcuts once for the present setting, since the listeners above report only later
  // changes.
  moved();
}

void ToggleShortcuts::moved() {
  for (const ToggleAction action : kToggleActions) {
    // Built-in shortcuts stay in the window: only a recorded one goes to the host.
    std::optional<settings::VoiceShortcut> recorded;
    if (media_.inUse() && setting_.isRecorded(action)) recorded = setting_.shortcutOf(action);
    // An empty value is passed on as well, so a shortcut bound earlier is withdrawn when the media
    // goes out of use or the recording is removed.
    watcher_.bind(globalOf(action), recorded);
  }
}

bool ToggleShortcuts::runnerHears(ToggleAction action) const { return watcher_.hears(globalOf(action)); }

bool ToggleShortcuts::onKey(const ShortcutKeyEvent& event) {
  switch (event.kind) {
    case ShortcutKeyEvent::Kind::up:
      // The release and repeats of a key taken on its way down are taken too, even if recording
      // has started or the shortcut changed meanwhile.
      return takenKeys_.remove(event.usage);
    case ShortcutKeyEvent::Kind::repeat:
      return takenKeys_.contains(event.usage);
    case ShortcutKeyEvent::Kind::down:
      break;
  }
  if (recording_ > 0 || event.synthesized) return false;
  for (const ToggleAction action : kToggleActions) {
    if (!keyMatches(action, event)) continue;
    // The key is kept from the rest of the window even when the watcher is the one to act on it.
    takenKeys_.insert(event.usage);
    if (!runnerHears(action)) press(action);
    return true;
  }
  return false;
}

bool ToggleShortcuts::keyMatches(ToggleAction action, const ShortcutKeyEvent& event) const {
  const settings::VoiceShortcut shortcut = setting_.shortcutOf(action);
  const auto* key = std::get_if<KeyShortcut>(&shortcut);
  if (!key) return false;
  if (setting_.isRecorded(action)) {
    if (event.usage != key->usage) return false;
  } else {
    // The built-in follows the user's layout: the letter as typed, wherever it sits.
    const int letter = action == ToggleAction::mute ? Qt::Key_M : Qt::Key_D;
    if (event.logicalKey != letter) return false;
  }
  // The modifiers must match exactly, so an extra one held down prevents the match.
  return input_.modifiersHeld() == key->modifiers;
}

void ToggleShortcuts::onPointer(const VoicePointerEvent& event) {
  if (!event.mouse) return;
  if (event.kind == VoicePointerEvent::Kind::removed || event.kind == VoicePointerEvent::Kind::cancelled) {
    buttons_.erase(event.device);
    return;
  }
  int& remembered = buttons_[event.device];
  // Keeps only bits that were not set before: remembered 1 and now 9 gives 8. A device seen for
  // the first time starts from 0.
  const int newlyPressed = event.buttons & ~remembered;
  // Stored before the recording check, so a button pressed while recording does not count as new
  // afterwards.
  remembered = event.buttons;
  if (!newlyPressed || recording_ > 0) return;
  for (const ToggleAction action : kToggleActions) {
    const settings::VoiceShortcut shortcut = setting_.shortcutOf(action);
    const auto* mouse = std::get_if<MouseShortcut>(&shortcut);
    if (!mouse) continue;
    const int bit = mouse->button == settings::MouseSideButton::back ? kBackButtonBit : kForwardButtonBit;
    if ((newlyPressed & bit) && !runnerHears(action)) press(action);
  }
}

void ToggleShortcuts::onRunnerPress(const GlobalPress& p) {
  if (!p.down || recording_ > 0) return;
  if (p.action == GlobalAction::pushToTalk) return;
  const ToggleAction action = p.action == GlobalAction::mute ? ToggleAction::mute : ToggleAction::deafen;
  // The reverse of the check in the window handlers, so one physical press toggles once.
  if (runnerHears(action)) press(action);
}

void ToggleShortcuts::press(ToggleAction action) {
  VoiceToggleHolder* voice = voice_ ? voice_() : nullptr;
  const VoiceToggleState room = voice ? voice->toggleState() : VoiceToggleState{};
  const bool inVoice = voice && inRoom(room);
  if (action == ToggleAction::deafen) {
    // A call has no deafen.
    if (!inVoice) return;
    toggle<VoiceToggleState>(
        Toggle::roomDeafen, voice->toggleStates(), room, [](const VoiceToggleState& s) { return s.deafened; },
        [voice] { voice->toggleDeafen(); }, true);
    return;
  }
  if (inVoice) {
    // During a mic hold the value is the mute to be restored, so the hold itself sounds no tone.
    // With serverMuted no change is expected and no watch is made.
    toggle<VoiceToggleState>(
        Toggle::roomMute, voice->toggleStates(), room,
        [](const VoiceToggleState& s) { return s.micHold ? s.micHold->restoreMuted : s.muted; },
        [voice] { voice->toggleMute(); }, !room.serverMuted);
    return;
  }
  CallToggleHolder* call = call_ ? call_() : nullptr;
  if (!call) return;
  const CallToggleState state = call->toggleState();
  // A call in any other status is left alone.
  if (state.status != CallToggleStatus::active && state.status != CallToggleStatus::connecting) return;
  toggle<CallToggleState>(
      Toggle::callMute, call->toggleStates(), state,
      [](const CallToggleState& s) { return s.micHold ? s.micHold->restoreMuted : s.muted; },
      [call] { call->toggleMute(); }, true);
}

template <typename State>
void ToggleShortcuts::toggle(Toggle key, Broadcast<State>& states, const State& now,
                             std::function<bool(const State&)> value, std::function<void()> action, bool expectChange) {
  if (expectChange) {
    // A watch still open for the same toggle is reused, so quick presses add up in one count.
    std::shared_ptr<ToneWatch>& watch = toneWatches_[key];
    if (!watch) {
      watch = std::make_shared<ToneWatch>(value(now), tones_, clock_, [this, key] { toneWatches_.erase(key); });
      // The watch owns this subscription, so a strong pointer in its listener would keep the watch
      // alive through itself.
      std::weak_ptr<ToneWatch> weak = watch;
      watch->states = states.listen([weak, value](const State& state) {
        if (auto self = weak.lock()) self->seen(value(state));
      });
    }
    // The press is counted and the listener in place before the action runs, because the state may
    // change during it. That change may also erase the entry, so watch is not used afterwards.
    watch->press();
  }
  action();
}

}  // namespace ravok::roommedia
