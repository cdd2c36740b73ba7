#pragma once
// The app's faces, built from the font packages at build time and compiled into the resources:
// Archivo and Commissioner at weights 400, 500, 600 and 700 (static weights stand in for a weight
// axis, which Qt 6.4 cannot set), and the two Material Icons faces whose ligatures draw glyphs.
//
// An emoji inside a line of text comes from the system's colour emoji face (kEmojiFamily): each
// text face names it as its substitute, which Qt asks for a glyph the face lacks before the
// platform's own fallbacks, whose first face with a "❤" (DejaVu Sans) draws it as a black outline.
//
// Main thread, after the QGuiApplication exists. A face that does not load is logged; text then
// falls back to the system's fonts.

#include <QStringList>

namespace ravok::design {

// Registers every bundled face and the emoji substitutes once; later calls do nothing. The
// families now available.
QStringList loadBundledFonts();

}  // namespace ravok::design
