#pragma once
// The makers of the call engine's registrations that exist: the noise-suppression plug-in's
// channel and the room runtime. The runtime's maker is the one place that makes the process's
// media engine (app::makeCallMediaEngine: the GStreamer engine, its library opened on first use,
// whose SFU signalling takes the app's TLS settings), so that the engine is made at the first lookup
// of the runtime and nowhere else. The room media's row
// makes the room controller over this runtime.
//
// Main thread; a maker's error passes to the lookup that caused it.

#include "app/registrations.h"

namespace ravok::app {

void addCallMakers(Makers& makers);
// The call and voice signalling (which the message router is handed), the missed-call notice, the
// voice channel directory and the device listers and picks.
void addCallSignalingMakers(Makers& makers);

}  // namespace ravok::app
