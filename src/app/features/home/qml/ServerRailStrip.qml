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
            required property int index
            required property string serverId
            required property string name
            required property bool selected
            required property string badgeKind
            required property int badgeCount
            required property string spokenLabel

            objectName: "rail-server-" + serverId
            width: list.width
            label: name
            spoken: spokenLabel
            faceId: serverId
            current: selected
            badge: badgeKind
            mentions: badgeCount
            actions: (region) => root.strip.actionsFor(index)
            onClicked: root.strip.open(index)
        }
        footer: ServerTile {
            objectName: "rail-server-join"
            width: list.width
            joinTile: true
            label: qsTrId("homeJoinOrCreateServer")
            spoken: label
            actions: (region) => root.strip.joinOrCreate()
            onClicked: OverlayPresenter.rowActions(this, root.strip.joinOrCreate())
        }
    }
}
