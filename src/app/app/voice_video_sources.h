#pragma once
// The voice and video settings page in the app: its body in the settings directory ("voice-video"),
// over the call engine's device listers and picks, the camera chooser, the microphone test, the
// room's own camera as the call and voice holders report it, the output volume and automatic gain,
// and, for the shortcut controls, push-to-talk, the toggles, the keyboard and the global shortcut
// watcher, whose scope line shows only where the host can watch keys.
//
// Main thread. Services missing from the registry leave the body out (the stand-in shows).

#include "app/service_registry.h"
#include "features/settings/settings_page_view_model.h"

namespace ravok::app {

void addVoiceVideoBody(settings_screens::SettingsBodies& bodies, const settings_screens::SettingsEnv& env,
                       ServiceRegistry& registry);

// A Wayland session lets no client watch keys while another has focus: there the host's "watch"
// answers "failed" (the same test as the host's).
bool waylandSession();

}  // namespace ravok::app
