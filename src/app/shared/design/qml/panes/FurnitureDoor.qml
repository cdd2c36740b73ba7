import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// The clickable surface of a furniture strip: no ground of its own, a faint ink tint under the
// pointer (4 %) and a stronger one pressed or focused (8 %). Announced as a button carrying its
// hint only when it has a `tap`.
T.AbstractButton {
    id: door

    // Whether a click does something (`tapped`); the door is a button only then.
    property bool tappable: false
    property string hint
    property real radius: 0
    default property alias content: holder.data

    readonly property color ink: AppTheme.colors.ink

    implicitWidth: holder.childrenRect.width + leftPadding + rightPadding
    implicitHeight: holder.childrenRect.height + topPadding + bottomPadding
    padding: 0
    hoverEnabled: tappable
    focusPolicy: tappable ? Qt.StrongFocus : Qt.NoFocus
    Accessible.role: tappable ? Accessible.Button : Accessible.Grouping
    Accessible.description: tappable ? hint : ""
    onClicked: if (tappable) tapped()

    signal tapped()

    background: Rectangle {
        objectName: "furniture-door-tint"
        radius: door.radius
        color: !door.tappable ? "transparent"
             : door.down || door.visualFocus ? Qt.rgba(door.ink.r, door.ink.g, door.ink.b, 0.08)
             : door.hovered ? Qt.rgba(door.ink.r, door.ink.g, door.ink.b, 0.04) : "transparent"
    }
    Item {
        id: holder

        x: door.leftPadding
        y: door.topPadding
        width: door.width - door.leftPadding - door.rightPadding
        height: door.height - door.topPadding - door.bottomPadding
    }
}
