import QtQuick
import Ravok.Design

// Emoji in the colour emoji face, `size` pixels high: a reaction, a picker cell, a skin tone. The
// text faces have no emoji, and the platform's face that a text face falls back to draws some of
// them (a "❤") as a black outline.
Text {
    property real size: 22

    font.family: AppTheme.text.emojiFamily
    font.pixelSize: Math.round(size)
    textFormat: Text.PlainText
}
