import QtQuick

// A soft shadow under a floating surface (menus, popovers, toasts at elevation 2): a few faint
// rings of black stepping outwards, drawn behind its parent.
Item {
    id: root

    property real radius: 8

    anchors.fill: parent
    z: -1

    Rectangle {
        x: -1
        y: 0
        width: root.width + 2
        height: root.height + 2
        radius: root.radius + 1
        color: Qt.rgba(0, 0, 0, 0.12)
    }
    Rectangle {
        x: -2
        y: -1
        width: root.width + 4
        height: root.height + 4
        radius: root.radius + 2
        color: Qt.rgba(0, 0, 0, 0.07)
    }
    Rectangle {
        x: -3
        y: -2
        width: root.width + 6
        height: root.height + 6
        radius: root.radius + 3
        color: Qt.rgba(0, 0, 0, 0.035)
    }
}
