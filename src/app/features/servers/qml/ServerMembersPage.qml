pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// One server's people: "Members" over the counts and the server's name (the bulk toolbar in its
// place while members are selected), the tabs when there are two or more, and the members (ladder
// groups, then the bots), the bots or the bans. Asks for the members after its first frame.
Item {
    id: root

    required property ServerMembersPageModel viewModel

    objectName: "server-members-page"

    // Compact below 720 pixels: touch-sized rows, pull-to-refresh.
    Binding {
        target: root.viewModel
        property: "compact"
        value: root.width < 720
    }

    // After the first frame.
    Timer {
        running: true
        interval: 0
        onTriggered: root.viewModel.load()
    }
    BulkVerb {
        id: kick

        label: qsTrId("membersKick")
        icon: "person_remove"
        key: "bulk-kick"
        titleFor: (n) => root.viewModel.bulkTitle("bulk-kick", n)
        messageFor: (n) => root.viewModel.bulkMessage("bulk-kick", n)
        run: () => root.viewModel.runBulk("bulk-kick")
    }
    BulkVerb {
        id: ban

        label: qsTrId("membersBan")
        icon: "block"
        key: "bulk-ban"
        titleFor: (n) => root.viewModel.bulkTitle("bulk-ban", n)
        messageFor: (n) => root.viewModel.bulkMessage("bulk-ban", n)
        run: () => root.viewModel.runBulk("bulk-ban")
    }
    Item {
        id: top

        width: parent.width
        height: Math.max(header.height, toolbar.visible ? toolbar.height : 0)

        PaneHeader {
            id: header

            width: parent.width
            visible: root.viewModel.selection.count === 0
            title: qsTrId("membersTabMembers")
            subtitle: root.viewModel.subtitle
            leadingButton: IconButton {
                objectName: "members-back"
                glyph: "arrow_back"
                label: qsTrId("serverPageBack")
                onClicked: root.viewModel.goBack()
            }
        }
        BulkToolbar {
            id: toolbar

            width: parent.width
            visible: root.viewModel.selection.count > 0
            compact: root.viewModel.compact
            count: root.viewModel.selection.count
            verbs: root.viewModel.bulkKick && root.viewModel.bulkBan ? [kick, ban]
                   : root.viewModel.bulkKick ? [kick] : root.viewModel.bulkBan ? [ban] : []
            onClearRequested: root.viewModel.selection.clear()
        }
    }
    SegmentedControl {
        id: tabs

        objectName: "members-tabs"
        x: 16
        y: top.height + 8
        visible: root.viewModel.tabs.length >= 2
        options: root.viewModel.tabs
        selected: root.viewModel.tab
        onPicked: (value) => root.viewModel.selectTab(value)
    }
    Item {
        id: content

        y: tabs.visible ? tabs.y + tabs.height + 8 : top.height
        width: parent.width
        height: parent.height - y

        SkeletonRows {
            width: parent.width
            visible: root.viewModel.status === "loading"
            count: root.viewModel.compact ? 3 : 6
            dense: !root.viewModel.compact
        }
        EmptyState {
            objectName: "members-error"
            anchors.fill: parent
            visible: root.viewModel.status === "error"
            title: qsTrId("membersCouldNotLoad")
            body: root.viewModel.errorText

            OutlinedButton {
                objectName: "members-retry"
                text: qsTrId("membersRetry")
                onClicked: root.viewModel.load()
            }
        }
        EmptyState {
            objectName: "members-none"
            anchors.fill: parent
            visible: root.viewModel.status === "ready" && root.viewModel.tab !== "banned" && root.viewModel.noMembers
            title: qsTrId("membersNone")
        }
        SelectionScope {
            objectName: "members-scope"
            anchors.fill: parent
            visible: root.viewModel.status === "ready" && root.viewModel.tab !== "banned" && !root.viewModel.noMembers
                     && !botsTab.active
            items: root.viewModel.selectable
            controller: root.viewModel.selection

            ListView {
                id: roster

                objectName: "members-roster"
                anchors.fill: parent
                clip: true
                // Compact windows refresh on a pull past the top.
                boundsBehavior: root.viewModel.compact ? Flickable.DragOverBounds : Flickable.StopAtBounds
                onDragEnded: if (root.viewModel.compact && contentY < -64) root.viewModel.refresh()
                model: root.viewModel.list
                reuseItems: true

                delegate: MembersRosterEntry {
                    width: roster.width
                    dense: !root.viewModel.compact
                    onOpened: (userId, item, atPointer, x, y) => root.viewModel.openMember(userId, item, atPointer, x, y)
                    onAddBotRequested: root.viewModel.addBot()
                }
            }
        }
        CircularProgress {
            objectName: "members-refreshing"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 12
            lineWidth: 2.5
            visible: root.viewModel.refreshing && root.viewModel.compact
        }
        // The bots room's Bots tab, when the composition gives one.
        Loader {
            id: botsTab

            anchors.fill: parent
            active: root.viewModel.status === "ready" && root.viewModel.tab === "bots" && root.viewModel.botsTabModel !== null
            Component.onCompleted: if (root.viewModel.botsTabModel !== null)
                botsTab.setSource(root.viewModel.botsTabView, { viewModel: root.viewModel.botsTabModel })
        }
        EmptyState {
            objectName: "bans-none"
            anchors.fill: parent
            visible: root.viewModel.status === "ready" && root.viewModel.tab === "banned"
                     && root.viewModel.bans.length === 0
            title: qsTrId("membersNoBans")
        }
        ListView {
            id: banList

            objectName: "ban-roster"
            anchors.fill: parent
            visible: root.viewModel.status === "ready" && root.viewModel.tab === "banned"
            clip: true
            model: root.viewModel.bans

            delegate: DesignRow {
                id: banRow

                required property var modelData
                required property int index

                objectName: modelData.key
                width: banList.width
                title: modelData.title
                subtitle: modelData.line
                divider: index + 1 < banList.count
                leading: Icon {
                    name: "block"
                    size: 20
                    color: AppTheme.colors.inkSoft
                }
                trailing: TextButton {
                    objectName: "unban-" + banRow.modelData.userId
                    text: qsTrId("membersUnban")
                    onClicked: root.viewModel.unban(banRow.modelData.userId)
                }
            }
        }
    }
}
