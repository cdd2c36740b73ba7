#pragma once
// The makers of the voice controls: the global shortcut watcher over the host's channel, the
// shortcut tones, High's preparation and the noise-suppression levels, push-to-talk, the toggle
// shortcuts and the microphone test; and the keyboard as the voice shortcuts read it, one
// application event filter installed at its first use.
//
// Main thread.

#include "app/registrations.h"
#include "core/roommedia/toggle_shortcuts.h"
#include "core/roommedia/voice_input.h"

namespace ravok::app {

void addVoiceMakers(Makers& makers);

// The process's one keyboard reader, filtering the application's events from its first use.
roommedia::VoiceInput& appVoiceInput();

// Holders that stay out and idle, for the toggles until the voice and call screens land.
roommedia::VoiceToggleHolder& idleVoiceHolder();
roommedia::CallToggleHolder& idleCallHolder();

}  // namespace ravok::app
