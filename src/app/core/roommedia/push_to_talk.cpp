/*
 * Turns the push-to-talk setting, key and side-button events, and the system-wide watcher's
 * presses into one hold, and from that hold opens or closes the room's talk gate. The event
 * sources all end in setHeld(), which keeps held_ and the release tail; apply() then works out the
 * gate and passes it on only when it differs from the last value sent. Window events and watcher
 * presses exclude each other through runnerHears_, and both are ignored while a shortcut is being
 * recorded. start() connects the sources and then runs settingMoved() once, which sends the first
 * gate value.
 */
#include "core/roommedia/push_to_talk.h"

namespace ravok::roommedia {

using settings::KeyShortcut;
using settings::MouseShortcut;

QString MicHold::toString() const {
  return QStringLiteral("MicHold(restoreMuted: %1)")
      .arg(restoreMuted ? QStringLiteral("true") : QStringLiteral("false"));
}

// An unmuted microphone that loses focus gives a hold with restoreMuted false and muted true; a
// second loss keeps that hold and reports no change, so the remembered state is not overwritten by
// the forced mute. When focus returns, the hold is dropped and muted is false again.
MicHoldOutcome micHoldOnFocus(std::optional<MicHold> hold, bool muted, bool focusLost) {
  if (focusLost) {
    if (!hold) return {MicHold{muted}, true, true};
    return {hold, true, false};
  }
  if (!hold) return {std::nullopt, muted, false};
  return {std::nullopt, hold->restoreMuted, true};
}

PushToTalk::PushToTalk(settings::PushToTalkService& setting, RoomMedia& media, GlobalShortcut& watcher,
                       VoiceInput& input, Clock& clock, QObject* parent)
    : QObject(parent), setting_(setting), media_(media), watcher_(watcher), input_(input), clock_(clock) {}

PushToTalk::~PushToTalk() = default;

void PushToTalk::start() {
  if (started_) return;
  started_ = true;
  connect(&setting_, &settings::SettingsService::changed, this, [this] { settingMoved(); });
  subscriptions_.push_back(media_.inUseChanges().listen([this](bool) { syncWatch(); }));
  subscriptions_.push_back(input_.addKeyHandler([this](const ShortcutKeyEvent& e) { return onKey(e); }));
  subscriptions_.push_back(input_.addPointerRoute([this](const VoicePointerEvent& e) { onPointer(e); }));
  connect(&watcher_, &GlobalShortcut::hearingChanged, this, [this] { hearingMoved(); });
  subscriptions_.push_back(watcher_.presses().listen([this](const GlobalPress& press) {
    if (press.action == GlobalAction::pushToTalk) onRunnerHold(press.down);
  }));
  settingMoved();
}

void PushToTalk::beginRecording() {
  ++recording_;
  setHeld(false);
}

void PushToTalk::endRecording() {
  if (recording_ > 0) --recording_;
}

void PushToTalk::appStateChanged(bool resumed) {
  if (!resumed && !runnerHears_) setHeld(false);
}

std::optional<settings::VoiceShortcut> PushToTalk::shortcut() const {
  if (!setting_.isOn()) return std::nullopt;
  return setting_.setting().shortcut;
}

bool PushToTalk::wantsRunner() const { return watcher_.hasChannel() && setting_.isOn() && media_.inUse(); }

void PushToTalk::settingMoved() {
  const settings::PushToTalkSetting now = setting_.setting();
  // last_ is empty on the first call, so that call goes through whatever the setting is.
  if (last_ && *last_ == now) return;
  last_ = now;
  // A new shortcut or mode closes at once: the old key no longer talks.
  setHeld(false, true);
  syncWatch();
}

void PushToTalk::syncWatch() { watcher_.bind(GlobalAction::pushToTalk, wantsRunner() ? shortcut() : std::nullopt); }

bool PushToTalk::onKey(const ShortcutKeyEvent&) {
  const auto bound = shortcut();
  const auto* key = bound ? std::get_if<KeyShortcut>(&*bound) : nullptr;
  if (!key || !listensInWindow()) return false;
  // Extra modifiers do not matter; each of the shortcut's own must be held on either side.
  const bool down = input_.isPressed(key->usage) && (input_.modifiersHeld() & key->modifiers) == key->modifiers;
  setHeld(down);
  return false;
}

void PushToTalk::onPointer(const VoicePointerEvent& event) {
  const auto bound = shortcut();
  const auto* mouse = bound ? std::get_if<MouseShortcut>(&*bound) : nullptr;
  if (!mouse || !listensInWindow() || !event.mouse) return;
  using Kind = VoicePointerEvent::Kind;
  if (event.kind == Kind::removed || event.kind == Kind::cancelled) {
    setHeld(false);
    return;
  }
  const int bit = mouse->button == settings::MouseSideButton::back ? kBackButtonBit : kForwardButtonBit;
  setHeld((event.buttons & bit) != 0);
}

void PushToTalk::onRunnerHold(bool down) {
  if (runnerHears_ && recording_ == 0) setHeld(down);
}

void PushToTalk::hearingMoved() {
  const bool hears = watcher_.hears(GlobalAction::pushToTalk);
  // A key pressed under one source may be let go under the other, so a change of source drops the
  // hold.
  if (hears == runnerHears_) return;
  runnerHears_ = hears;
  setHeld(false);
}

// Letting go at 0 ms starts the tail and the gate stays open; a press at 100 ms cancels the tail,
// so the gate does not close in between. With now set, a running tail is cut off too.
void PushToTalk::setHeld(bool down, bool now) {
  if (down) {
    tail_.cancel();
    if (held_) return;
    held_ = true;
  } else if (held_) {
    held_ = false;
    tail_.cancel();
    if (!now) {
      tail_ = clock_.singleShot(releaseTail, [this] {
        // Emptied first, because apply() reads tail_.isActive() to decide the gate.
        tail_ = TimerHandle();
        apply();
      });
    }
  } else if (now) {
    tail_.cancel();
  }
  apply();
}

void PushToTalk::apply() {
  const bool open = !(setting_.isOn() && !held_ && !tail_.isActive());
  if (applied_ == open) return;
  applied_ = open;
  media_.setTalkGate(open);
}

}  // namespace ravok::roommedia
