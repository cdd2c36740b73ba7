#pragma once
// The desktop's entry files (the "ravok:" handler, the autostart entry) are written at every start
// and at every change of the tray's setting: a file that already holds the same text is left as it
// is, so a start neither rewrites nor syncs it. Main thread only.

#include <QString>
#include <string>

namespace ravok::host {

// Makes `path` hold `text` (its folder made first), whole or not at all; false when it could not.
bool WriteEntryFile(const QString& path, const std::string& text);

}  // namespace ravok::host
