#pragma once
// Pictures the app ships (its own resources), read in the format their file name gives. Qt's image
// reader, left to find the format itself, first asks every image plug-in whether it can read the
// file, even a PNG that Qt reads without any: that opens all of them (and the SVG and JPEG
// libraries beneath) at the start, for the app's one PNG mark. Plug-ins load when a picture of
// theirs is first read instead.
//
// Any thread. A null image when the file is missing, has no suffix or is not in that format.

#include <QImage>
#include <QString>

namespace ravok {

QImage readKnownImage(const QString& path);

}  // namespace ravok
