#pragma once
// The channel objects of the Windows program: tray, self-update, sharing frame and push-to-talk,
// each made on the engine's messenger for the main window (HostWindow creates, routes and deletes
// them in their fixed orders).

#include "win/host_window.h"

namespace ravok::host {

ChannelMakers HostChannelMakers();

}  // namespace ravok::host
