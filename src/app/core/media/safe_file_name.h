#pragma once
// File names that are safe to create on disk and to show: what a peer calls a file never chooses
// the folder it lands in, never carries control or direction-changing characters, never names a
// device that Windows reserves, and stays short enough for every file system. Also the file types
// that run code when they are opened, for which the views ask before opening. Pure functions.

#include <QString>
#include <optional>

namespace ravok::media {

// The names are at most this many UTF-16 code units long.
inline constexpr qsizetype kMaxSafeNameLength = 120;

// The last path segment of `nameOrPath` without forbidden characters and trailing dots or spaces,
// "_" before a reserved device name, "file" when nothing is left, and cut to 120 UTF-16 units with
// its extension kept. A cut never splits a surrogate pair: it then keeps one unit less.
QString sanitizeFilename(const QString& nameOrPath);

// The extension of a file type that runs code when opened (programs, installers, scripts, links,
// disk images, and on this desktop also launchers, shell scripts and AppImages), or none.
std::optional<QString> runnableTypeOf(const QString& fileName);

}  // namespace ravok::media
