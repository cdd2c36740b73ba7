import QtQuick
import Ravok.Design

// The clickable surface of a furniture strip: no ground of its own, a faint ink tint under the
// pointer (4 %) and a stronger one pressed or focused (8 %). Announced as a button carrying its
// hint only when it is `tappable`; otherwise a plain container that takes no focus.
Item {
    id: door

    property bool tappable: false
    property string hint
    property real radius: 0
    property real leftPadding: 0
    property real rightPadding: 0
    property real bottomPadding: 0
    default property alias content: holder.data

    readonly property color ink: AppTheme.colors.ink

    signal tapped()

    activeFocusOnTab: tappable
    Accessible.role: tappable ? Accessible.Button : Accessible.Grouping
    Accessible.description: tappable ? hint : ""
    Keys.onPressed: (event) => {
        if (tappable && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
            event.accepted = true
            door.tapped()
        } else {
            event.accepted = false
        }
    }

    Rectangle {
        objectName: "furniture-door-tint"
        anchors.fill: parent
        radius: door.radius
        color: !door.tappable ? "transparent"
             : area.pressed || door.activeFocus ? Qt.rgba(door.ink.r, door.ink.g, door.ink.b, 0.08)
             : area.containsMouse ? Qt.rgba(door.ink.r, door.ink.g, door.ink.b, 0.04) : "transparent"
    }
    MouseArea {
        id: area

        anchors.fill: parent
        enabled: door.tappable
        hoverEnabled: door.tappable
        onClicked: door.tapped()
    }
    Item {
        id: holder

        x: door.leftPadding
        width: door.width - door.leftPadding - door.rightPadding
        height: door.height - door.bottomPadding
    }
}
