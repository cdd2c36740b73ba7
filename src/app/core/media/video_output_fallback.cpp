/*
 * Prefix and level are compared in lower case, but the message text must match exactly as written;
 * an error line from another module still counts by its text.
 */
#include "core/media/video_output_fallback.h"

namespace ravok::media {

bool isVideoOutputFailure(const PlayerLogLine& line) {
  const QString prefix = line.prefix.toLower();
  const QString level = line.level.toLower();
  if ((prefix == QLatin1String("vo") || prefix.startsWith(QLatin1String("vo/"))) && level == QLatin1String("fatal")) {
    return true;
  }
  if (level == QLatin1String("error")) {
    return line.text.contains(QLatin1String("Failed initializing any suitable GPU context"));
  }
  return false;
}

}  // namespace ravok::media
