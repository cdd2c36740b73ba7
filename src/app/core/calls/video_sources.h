#pragma once
// What the camera and a share capture from: the capture options of a chosen camera, the list of
// shareable screens and windows as the share box offers it, and the check that a source's picture
// is a JPEG the views can draw. Pure functions; any thread.

#include <QByteArray>
#include <QList>
#include <optional>

#include "core/calls/media/media_types.h"
#include "core/calls/share_publish_settings.h"

namespace ravok::calls {

// 1920 × 1080 at 30 fps and 3 Mbit/s, facing the user, automatic focus and exposure. An empty id
// counts as none: the capture picks the camera facing the user.
media::VideoCaptureOptions cameraCaptureOptionsFor(const std::optional<QString>& deviceId);

// Screens first, in the capturer's order, screen i sized as display i (the first display when
// there are fewer, 1920 × 1080 without any), the first one primary; then the windows in the
// capturer's order, sized as the first display, never primary, the app's own window left out.
// Display sizes are physical pixels, to the nearest pixel.
QList<CaptureSource> screenList(const QList<media::DesktopSource>& sources, const QList<media::Display>& displays,
                                const std::optional<QString>& ownWindowId);

// The bytes when they are a JPEG (they start with FF D8 FF), else none.
std::optional<QByteArray> drawableWindowsScreenPicture(const QByteArray& bytes);

}  // namespace ravok::calls
