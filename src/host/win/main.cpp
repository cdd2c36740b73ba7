// The Windows program's entry. The show command Windows passes is ignored: the first frame, or the
// app, decides when the window shows.

#include <windows.h>

#include "win/channels.h"
#include "win/host_main.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return ravok::host::RunHost({}, ravok::host::HostChannelMakers());
}
