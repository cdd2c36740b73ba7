import QtQuick
import Ravok.Design

// The 2-pixel accent ring that shows keyboard focus, drawn over its parent.
Rectangle {
    property bool shown: false

    anchors.fill: parent
    radius: 8
    color: "transparent"
    border.width: 2
    border.color: AppTheme.colors.accent
    visible: shown
}
