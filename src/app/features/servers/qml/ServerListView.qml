pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Ravok.Design
import Ravok.Features.Servers

// The user's servers: skeleton rows while the list loads; then the failure bar, and one row per
// server (its picture, name and mention count) followed by the taken-down tiles, or the empty state
// with joining and creating. Embedded in the workspace's column the rows are dense; on the page a
// pull past the top refreshes. Names are plain text.
Item {
    id: root

    required property ServerListViewModel viewModel

    objectName: "server-list-view"

    SkeletonRows {
        objectName: "server-list-loading"
        width: parent.width
        visible: root.viewModel.loading
        count: root.viewModel.skeletonRows
        dense: root.viewModel.embedded
    }
    NoticeBar {
        id: failure

        objectName: "server-list-failure"
        width: parent.width
        visible: !root.viewModel.loading && root.viewModel.errorLine.length > 0
        height: visible ? implicitHeight : 0
        icon: "wifi_off"
        text: root.viewModel.errorLine
        actionLabel: qsTrId("serverListRetry")
        onActionTriggered: root.viewModel.refresh()
    }
    // In the workspace's column a secondary click (or a long press) beside the rows offers joining
    // or creating; a row's own menu answers on the row.
    ContextMenuRegion {
        id: column

        anchors.top: failure.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        handler: root.viewModel.embedded ? (at) => root.viewModel.openJoinOrCreate(column, at) : undefined
        // Only beside the rows: a row's press is its own menu's.
        claims: (point) => list.indexAt(point.x + list.contentX, point.y + list.contentY) < 0

        ListView {
            id: list

            objectName: "server-list"
            anchors.fill: parent
            visible: !root.viewModel.loading
            clip: true
            model: root.viewModel
            boundsBehavior: root.viewModel.embedded ? Flickable.StopAtBounds : Flickable.DragOverBounds
            onDragEnded: if (!root.viewModel.embedded && contentY < -64) root.viewModel.pull()
            ScrollBar.vertical: ScrollBar {}

            delegate: DesignRow {
                id: tile

                required property int index
                required property string type
                required property string key
                required property string serverId
                required property string name
                required property string initials
                required property string subtitle
                required property int badge
                required property bool divider
                // Read once: the delegate may outlive the view while it goes.
                readonly property ServerListViewModel owner: root.viewModel

                objectName: tile.key
                width: list.width
                title: tile.name
                titleColor: tile.type === "takenDown" ? AppTheme.colors.inkSoft : AppTheme.colors.ink
                subtitle: tile.subtitle
                dense: tile.owner.embedded
                tappable: true
                selected: tile.type === "server" && tile.serverId === tile.owner.selectedId
                divider: tile.divider
                leading: face
                trailing: tile.badge > 0 ? count : null
                actions: tile.owner.actionsFor(tile.index)
                onTapped: tile.owner.activate(tile.index)

                IconAvatar {
                    id: face

                    kind: IconFaceModel.Server
                    faceId: tile.serverId
                    name: tile.name
                    initials: tile.initials
                    size: tile.owner.embedded ? 32 : 40
                    opacity: tile.type === "takenDown" ? 0.4 : 1
                }
                CountBadge {
                    id: count

                    visible: tile.badge > 0
                    count: tile.badge
                }
            }
        }
    }
    EmptyState {
        objectName: "server-list-empty"
        anchors.centerIn: column
        width: Math.min(parent.width - 32, 400)
        visible: root.viewModel.empty
        small: root.viewModel.embedded
        title: qsTrId("serverListEmptyTitle")
        body: qsTrId("serverListEmptyText")

        FilledButton {
            objectName: "server-list-join"
            text: qsTrId("serverJoinAction")
            onClicked: root.viewModel.join()
        }
        OutlinedButton {
            objectName: "server-list-create"
            text: qsTrId("serverCreateAction")
            onClicked: root.viewModel.create()
        }
    }
    // A pull's read runs: the mark stays at the list's top until the list is ready again.
    CircularProgress {
        objectName: "server-list-refreshing"
        anchors.horizontalCenter: parent.horizontalCenter
        y: failure.height + 12
        lineWidth: 2.5
        visible: root.viewModel.refreshing && !root.viewModel.embedded
    }
}
