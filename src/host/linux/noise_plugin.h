#pragma once
// The noise-suppression plug-in, registered at start and loaded on its first use. At start the host
// puts a stand-in on the plug-in's channel ("ravok_noise_suppression"); the first call opens the
// plug-in's library, lets it register itself over the stand-in and hands it that call. A start that
// never touches noise suppression maps neither the library nor what it links.
//
// A library that cannot be opened (or lacks the registration export) is logged once and leaves the
// channel without a handler: that call and every later one see a missing plug-in, which the app
// reads as noise suppression being unavailable.
//
// Main thread only, as the channels.

#include <QString>

namespace ravok {
class PluginRegistrar;
}

namespace ravok::host {

// The plug-in library's file name, found through the program's library path.
inline constexpr char kNoisePluginLibrary[] = "libravok_noise_suppression_plugin.so";

// Puts the stand-in on the channel of `registrar`'s messenger; `library` is opened on the first call
// (a bare file name is looked up as the program's own libraries are). The registrar must outlive the
// channel's use.
void RegisterNoiseSuppressionOnUse(PluginRegistrar& registrar, const QString& library = kNoisePluginLibrary);

}  // namespace ravok::host
