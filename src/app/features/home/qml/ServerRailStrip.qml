import QtQuick
import Ravok.Design
import Ravok.Features.Home

// The rail's servers: a divider, then a scrolling list of server tiles and the join-or-create tile.
// Nothing at all without the server list or the workspace.
Item {
    id: root

    required property ServerStripModel strip

    objectName: "rail-server-strip"
    visible: root.strip.present

    Rectangle {
        id: divider

        x: 14
        y: 8
        width: parent.width - 28
        height: 1
        color: AppTheme.colors.line
    }
    ListView {
        id: list

        objectName: "rail-server-list"
        anchors.top: divider.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.strip

        delegate: ServerTile {
            id: tile

            required property int index
            required property string serverId
            required property string name
            required property bool selected
            required property string badgeKind
            required property int badgeCount
            required property string spokenLabel

            // The delegate reaches the strip through its view (a delegate sees no outer ids).
            readonly property ServerStripModel strip: tile.ListView.view.model as ServerStripModel

            objectName: "rail-server-" + tile.serverId
            width: tile.ListView.view.width
            label: tile.name
            spoken: tile.spokenLabel
            faceId: tile.serverId
            current: tile.selected
            badge: tile.badgeKind
            mentions: tile.badgeCount
            rowActions: (region) => tile.strip.actionsFor(tile.index)
            onClicked: tile.strip.open(tile.index)
        }
        footer: ServerTile {
            id: join

            readonly property ServerStripModel strip: join.ListView.view.model as ServerStripModel

            objectName: "rail-server-join"
            width: join.ListView.view.width
            joinTile: true
            label: qsTrId("homeJoinOrCreateServer")
            spoken: label
            rowActions: (region) => join.strip.joinOrCreate()
            onClicked: OverlayPresenter.rowActions(join, join.strip.joinOrCreate())
        }
    }
}
