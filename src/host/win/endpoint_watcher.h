#pragma once
// Opts this process's audio session out of Windows' automatic ducking on every endpoint: the ones
// active at start, and each one that later becomes active, is added or becomes a default device.
// Start and stop run on the main thread in its single-threaded apartment; notifications arrive on
// the audio service's threads and each starts a detached worker in the multithreaded apartment.
// The watcher and its table live as long as the process (never destroyed), so a worker that ends
// after stop, or at exit, finds them intact; after stop it stores nothing. COM failures skip that
// endpoint or step silently.

namespace ravok::host {

void StartEndpointWatcher();
void StopEndpointWatcher();
// Whether the watcher is registered for endpoint notifications now.
bool EndpointWatcherRegistered();

}  // namespace ravok::host
