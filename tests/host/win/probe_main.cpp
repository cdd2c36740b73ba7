// The host program with shorter waits for the tests, so a stubborn instance is ended in about a
// second instead of 30 (RAVOK_PROBE_QUIT_WAIT_MS). Everything else is ravok.exe's own code.

#include <windows.h>

#include <cstdlib>

#include "win/channels.h"
#include "win/host_main.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  ravok::host::RoadTimings timings;
  if (const char* wait = std::getenv("RAVOK_PROBE_QUIT_WAIT_MS")) timings.quitWaitMs = std::atoi(wait);
  return ravok::host::RunHost(timings, ravok::host::HostChannelMakers());
}
