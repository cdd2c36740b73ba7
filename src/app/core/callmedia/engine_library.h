#pragma once
// How the app reaches the engine in its own shared library (libravok_callmedia.so, beside
// libravok_app.so): by one C symbol, looked up once the library is loaded, that makes the engine
// with the TLS settings of the SFU's signalling connection. The caller owns the engine.
//
// Threads: main thread. Failures: the maker throws std::runtime_error as GstMediaEngine does.

#include <QSslConfiguration>

#include "core/calls/media/media_engine.h"

namespace ravok::callmedia {

// The library's base name (lib<name>.so) and its maker's symbol.
inline constexpr char kEngineLibraryName[] = "ravok_callmedia";
inline constexpr char kEngineMakerSymbol[] = "ravok_make_call_media_engine";
using EngineMaker = calls::media::MediaEngine* (*)(const QSslConfiguration& signalTls);

}  // namespace ravok::callmedia
