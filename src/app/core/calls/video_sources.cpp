/*
 * Prepares what a capture starts from: fixed options for a camera, a sorted list of screens and
 * windows for a share, and a JPEG test for pictures. The functions keep no state and don't call
 * each other.
 */
#include "core/calls/video_sources.h"

#include <cmath>

namespace ravok::calls {

using namespace media;

VideoCaptureOptions cameraCaptureOptionsFor(const std::optional<QString>& deviceId) {
  VideoCaptureOptions options;
  if (deviceId && !deviceId->isEmpty()) options.deviceId = deviceId;
  options.width = 1920;
  options.height = 1080;
  options.frameRate = 30;
  options.maxBitrate = 3000000;
  options.facing = CameraFacing::front;
  options.autoFocus = true;
  options.autoExposure = true;
  return options;
}

QList<CaptureSource> screenList(const QList<DesktopSource>& sources, const QList<Display>& displays,
                                const std::optional<QString>& ownWindowId) {
  const auto physical = [](const Display& display) {
    // Scaled size to physical pixels: 1536 × 864 at ratio 1.25 gives 1920 × 1080. lround takes
    // halves away from zero, so 1707 at 1.5 (2560.5) gives 2561.
    return std::pair<int, int>(int(std::lround(display.width * display.pixelRatio)),
                               int(std::lround(display.height * display.pixelRatio)));
  };
  const auto sizeOf = [&](qsizetype index) {
    if (displays.isEmpty()) return std::pair<int, int>(1920, 1080);
    return physical(index < displays.size() ? displays[index] : displays.first());
  };
  const auto made = [](const DesktopSource& source, std::pair<int, int> size) {
    CaptureSource out;
    out.id = source.id;
    out.name = source.name;
    out.width = size.first;
    out.height = size.second;
    if (!source.thumbnail.isEmpty()) out.thumbnail = source.thumbnail;
    out.sizeKey = ShareSizeKey::height;
    out.isWindow = source.isWindow;
    return out;
  };
  QList<CaptureSource> list;
  // Counts screens alone, so a window listed between two screens doesn't shift the second one to
  // the wrong display.
  qsizetype screens = 0;
  for (const DesktopSource& source : sources) {
    if (source.isWindow) continue;
    CaptureSource screen = made(source, sizeOf(screens));
    screen.primary = screens == 0;
    list.append(screen);
    ++screens;
  }
  for (const DesktopSource& source : sources) {
    // Without an own window id no window is left out.
    if (!source.isWindow || (ownWindowId && source.id == *ownWindowId)) continue;
    list.append(made(source, sizeOf(0)));
  }
  return list;
}

std::optional<QByteArray> drawableWindowsScreenPicture(const QByteArray& bytes) {
  // The size test comes first, as it guards the indexing. The casts matter where char is signed:
  // there the byte FF would read as -1 and never equal 0xFF.
  if (bytes.size() >= 3 && quint8(bytes[0]) == 0xFF && quint8(bytes[1]) == 0xD8 && quint8(bytes[2]) == 0xFF) {
    return bytes;
  }
  return std::nullopt;
}

}  // namespace ravok::calls
