import QtQuick
import Ravok.Design

// A soft shadow under a floating surface (menus, popovers, toasts at elevation 2): a few faint
// rings of the shadow colour 0x8C000000 stepping outwards, drawn behind its parent.
Item {
    id: root

    property real radius: 8

    anchors.fill: parent
    z: -1

    Repeater {
        model: [[1, 0.12], [2, 0.07], [3, 0.035]]

        Rectangle {
            required property var modelData

            x: -modelData[0]
            y: -modelData[0] + 1
            width: root.width + 2 * modelData[0]
            height: root.height + 2 * modelData[0]
            radius: root.radius + modelData[0]
            color: Qt.rgba(0, 0, 0, modelData[1])
        }
    }
}
