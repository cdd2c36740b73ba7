import QtQuick
import Ravok.Design

// The tinted square icon at a furniture strip's start; hidden from screen readers.
Rectangle {
    id: glyph

    property string icon
    property color tint: AppTheme.colors.accent
    property real size: 32

    implicitWidth: size
    implicitHeight: size
    radius: 8
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.14)
    Accessible.ignored: true

    Icon {
        anchors.centerIn: parent
        name: glyph.icon
        size: glyph.size * 0.5625
        color: glyph.tint
    }
}
