import QtQuick
import Ravok.Design

// The glyph of a shell destination: an icon, or the user's face inside a ring that is accent when
// selected and clear otherwise (it keeps its 2 pixels and the 3 pixels of space either way, so the
// face does not move when the selection changes).
Item {
    id: root

    property Component face
    property bool selected: false
    property string iconName
    property real glyphSize: 20
    property color glyphColor: AppTheme.colors.inkSoft

    implicitWidth: face ? ring.width : glyphSize
    implicitHeight: implicitWidth

    Icon {
        anchors.centerIn: parent
        visible: !root.face
        name: root.iconName
        size: root.glyphSize
        color: root.glyphColor
    }
    Rectangle {
        id: ring

        objectName: "face-ring"
        visible: root.face !== null
        anchors.centerIn: parent
        width: loader.width + 10
        height: width
        radius: width / 2
        color: "transparent"
        border.width: 2
        border.color: root.selected ? AppTheme.colors.accent : "transparent"

        Loader {
            id: loader

            anchors.centerIn: parent
            sourceComponent: root.face
        }
    }
}
