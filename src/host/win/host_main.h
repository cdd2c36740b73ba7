#pragma once
// One start of the Windows program: reads the command line and runs the start roads with the
// Win32 adapters. The first instance prepares the process, opens the main window with the engine
// and runs the message loop on the main thread until WM_QUIT; returns the process exit code.

#include "core/start_roads.h"
#include "win/host_window.h"

namespace ravok::host {

int RunHost(const RoadTimings& timings = {}, ChannelMakers makers = {});

}  // namespace ravok::host
