#pragma once
// What can be shared of the X desktop: each screen ("screen:<n>"), then each top-level window the
// window manager lists ("window:<id>", named by its title), without the app's own windows, each
// with a JPEG thumbnail taken through ximagesrc. Without an X display there is nothing.
//
// Threads: any thread (each call opens its own display connection); blocking, so the engine calls
// it off the main thread.

#include <QByteArray>
#include <QList>
#include <optional>

#include "core/calls/media/media_types.h"

namespace ravok::callmedia {

QList<calls::media::DesktopSource> listDesktopSources(const QList<quintptr>& ownWindows);
// A JPEG of the source at this size (0 × 0: its own size), or none when it cannot be captured.
std::optional<QByteArray> desktopThumbnail(const QString& sourceId, int width, int height);

}  // namespace ravok::callmedia
