import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// One tile of the rail's server strip, 54 pixels high: the server's face on a 44-pixel square
// (accentSoft and a 3-pixel accent bar at the edge when selected) with its badge at the corner, or
// the join-or-create tile's outlined plus. Names are plain text; the hover label shows after 400 ms.
ContextMenuRegion {
    id: tile

    property string label
    property string spoken
    property string faceId
    property bool current: false
    // "count", "dot" or "none".
    property string badge: "none"
    property int mentions: 0
    property bool joinTile: false
    readonly property alias hovered: button.hovered

    signal clicked()

    implicitHeight: 54

    T.AbstractButton {
        id: button

        anchors.fill: parent
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: tile.spoken
        Accessible.selected: tile.current
        onClicked: tile.clicked()
        background: Item {}
        contentItem: Item {}

        Rectangle {
            objectName: "server-tile-bar"
            visible: tile.current
            x: 0
            y: 10
            width: 3
            height: parent.height - 20
            radius: 1.5
            color: AppTheme.colors.accent
        }
        Rectangle {
            id: square

            objectName: "server-tile-square"
            anchors.centerIn: parent
            width: 44
            height: 44
            radius: 8
            color: tile.current ? AppTheme.colors.accentSoft : tile.hovered ? AppTheme.colors.hover : "transparent"
            border.width: tile.joinTile ? 1 : 0
            border.color: AppTheme.colors.line

            IconAvatar {
                visible: !tile.joinTile
                anchors.centerIn: parent
                kind: IconFaceModel.Server
                faceId: tile.faceId
                name: tile.label
                size: 40
                Accessible.ignored: true
            }
            Icon {
                visible: tile.joinTile
                anchors.centerIn: parent
                name: "add"
                size: 20
                color: AppTheme.colors.inkFaint
            }
        }
        Rectangle {
            objectName: "server-tile-count"
            visible: tile.badge === "count"
            x: square.x + square.width + 4 - width
            y: square.y + square.height + 4 - height
            width: count.width + 4
            height: count.height + 4
            radius: 8
            color: AppTheme.colors.canvas

            CountBadge {
                id: count

                anchors.centerIn: parent
                count: tile.mentions
                tone: BadgeTone.Personal
                Accessible.ignored: true
            }
        }
        Rectangle {
            objectName: "server-tile-dot"
            visible: tile.badge === "dot"
            x: square.x + square.width + 4 - width
            y: square.y + square.height + 4 - height
            width: 12
            height: 12
            radius: 6
            color: AppTheme.colors.canvas

            StatusDot {
                anchors.centerIn: parent
                diameter: 8
            }
        }
        FocusRing {
            shown: button.visualFocus
        }
    }
    HoverLabelOnDemand {
        anchors.fill: parent
        text: tile.label
        delay: 400
        shown: tile.hovered
    }
}
