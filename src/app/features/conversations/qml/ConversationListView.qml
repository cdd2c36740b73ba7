pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Ravok.Design
import Ravok.Features.Conversations

// The chats list in its four states: skeleton rows while loading, the error panel with "Retry",
// and when ready the new-device banner, the failure bar and the rows (or the empty panel). On
// compact windows a pull past the top refreshes.
Item {
    id: root

    required property ConversationListViewModel viewModel

    SkeletonRows {
        objectName: "conversation-list-loading"
        width: parent.width
        visible: root.viewModel.phase === 0
        count: root.viewModel.dense ? 6 : 3
        dense: root.viewModel.dense
    }
    // The panels and bars below are made only while they show: the list's first frame, the
    // signed-in shell's, has none of them.
    Repeater {
        model: root.viewModel.phase === 1 ? 1 : 0

        delegate: EmptyState {
            objectName: "conversation-list-error"
            anchors.centerIn: parent
            width: Math.min(root.width - 32, 400)
            title: qsTrId("conversationsLoadFailedTitle")
            body: root.viewModel.errorBody

            OutlinedButton {
                objectName: "conversation-list-retry"
                text: qsTrId("conversationsRetry")
                enabled: !root.viewModel.refreshing
                onClicked: root.viewModel.retry()
            }
        }
    }
    Column {
        id: notices

        width: parent.width
        visible: root.viewModel.phase === 2

        Repeater {
            model: root.viewModel.deviceBanner ? 1 : 0

            delegate: NoticeStrip {
                objectName: "device-added-banner"
                width: notices.width
                accented: true
                icon: "devices_other"
                text: qsTrId("conversationsDeviceBanner")
                actionLabel: qsTrId("conversationsReviewDevices")
                dismissible: true
                onActionTriggered: root.viewModel.reviewDevices()
                onDismissed: root.viewModel.dismissBanner()
            }
        }
        Repeater {
            model: root.viewModel.failureLine.length > 0 ? 1 : 0

            delegate: NoticeBar {
                objectName: "conversation-list-failure"
                width: notices.width
                icon: "wifi_off"
                text: root.viewModel.failureLine
                actionLabel: qsTrId("conversationsRetry")
                onActionTriggered: root.viewModel.retry()
            }
        }
    }
    ListView {
        id: list

        objectName: "conversation-list"
        anchors.top: notices.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: root.viewModel.phase === 2
        clip: true
        model: root.viewModel.rows
        boundsBehavior: root.viewModel.dense ? Flickable.StopAtBounds : Flickable.DragOverBounds
        PaneScope.tracks: true
        // Pulled down past the top and let go: refresh.
        onDragEnded: if (!root.viewModel.dense && contentY < -64) root.viewModel.retry()
        ScrollBar.vertical: ScrollBar {}
        delegate: ConversationRowTile {
            required property int index

            width: list.width
            viewModel: root.viewModel
            last: index === list.count - 1
        }
    }
    Repeater {
        model: root.viewModel.empty ? 1 : 0

        delegate: EmptyState {
            objectName: "conversation-list-empty"
            anchors.centerIn: list
            width: Math.min(root.width - 32, 400)
            title: qsTrId("conversationsEmptyTitle")
            body: qsTrId("conversationsEmptyBody")

            FilledButton {
                objectName: "conversation-list-start-chat"
                text: qsTrId("conversationsStartAChat")
                onClicked: root.viewModel.startChat()
            }
        }
    }
    Repeater {
        model: root.viewModel.refreshing && root.viewModel.phase === 2 ? 1 : 0

        delegate: CircularProgress {
            anchors.horizontalCenter: parent.horizontalCenter
            y: notices.height + 12
        }
    }
}
