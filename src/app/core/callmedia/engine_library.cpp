// The entry of the engine's shared library (engine_library.h).

#include "core/callmedia/engine_library.h"

#include "core/callmedia/gst_engine.h"

extern "C" __attribute__((visibility("default"))) ravok::calls::media::MediaEngine* ravok_make_call_media_engine(
    const QSslConfiguration& signalTls) {
  return new ravok::callmedia::GstMediaEngine(signalTls);
}

// Checked here against the type the app calls it through.
static_assert(std::is_same_v<decltype(&ravok_make_call_media_engine), ravok::callmedia::EngineMaker>);
