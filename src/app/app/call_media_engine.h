#pragma once
// The one call media engine of the process, made here and nowhere else. GStreamer, webrtcbin and
// the capture stack live in the engine's own library (core/callmedia/engine_library.h), which the
// app does not link: the engine made here opens it on its first use, so a start that never calls
// maps none of it. Until then it keeps what needs no engine (a hold of the audio engine, the chosen
// output) and hands both over when the library loads.
//
// A library that cannot be loaded leaves an engine that says so wherever it is asked, with one log
// line: no frame encryption, no devices, sources or displays; rooms, tracks, the local pair and a
// release of the audio engine throw std::runtime_error("the call media engine is not available:
// <reason>").
//
// Threads: main thread, as MediaEngine.

#include <QSslConfiguration>
#include <QString>
#include <memory>
#include <optional>

#include "core/calls/media/media_engine.h"

namespace ravok::app {

// The engine over the library beside the app's own (libravok_callmedia.so); its SFU
// signalling takes `signalTls` (none: network::appServiceTlsConfiguration(), taken when the library
// loads, so that making the engine loads no TLS backend).
std::unique_ptr<calls::media::MediaEngine> makeCallMediaEngine(std::optional<QSslConfiguration> signalTls = {});
// The same over the library at `libraryPath`.
std::unique_ptr<calls::media::MediaEngine> makeCallMediaEngine(std::optional<QSslConfiguration> signalTls,
                                                               QString libraryPath);

// Where the engine's library is looked for: beside the library that holds this code.
QString callMediaEngineLibraryPath();

}  // namespace ravok::app
