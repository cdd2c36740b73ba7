import QtQuick
import Ravok.Design

// The delivery mark of an own message: its glyph at 15 px in the faint colour (white on a photo),
// the accent once read, the danger colour once failed; its label for assistive technology.
Icon {
    id: root

    property string tone: "base"
    property string label
    property bool overPhoto: false

    size: 15
    color: tone === "accent" ? AppTheme.colors.accent
         : tone === "danger" ? AppTheme.colors.danger
         : overPhoto ? "white" : AppTheme.colors.inkFaint
    Accessible.ignored: false
    Accessible.role: Accessible.StaticText
    Accessible.name: label
}
