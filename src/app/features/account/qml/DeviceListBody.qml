pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Ravok.Design
import Ravok.Features.Account

// The account's devices: a spinner while loading, the failure with "Try again", or the count line
// over the rows; while a revoke or the sign-out runs a thin bar shows and the rows take no input.
Item {
    id: root

    required property DeviceListViewModel viewModel

    CircularProgress {
        objectName: "device-list-loading"
        anchors.centerIn: parent
        visible: root.viewModel.loading
    }
    Column {
        objectName: "device-list-failed"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 360)
        spacing: 8
        visible: !root.viewModel.loading && root.viewModel.failed

        StyledText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTrId("accountDevicesLoadFailed")
            wrapMode: Text.Wrap
        }
        TextButton {
            objectName: "device-list-retry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTrId("accountTryAgain")
            onClicked: root.viewModel.load()
        }
    }
    LinearProgress {
        objectName: "device-list-busy"
        width: parent.width
        visible: root.viewModel.busy && !root.viewModel.loading && !root.viewModel.failed
    }
    StyledText {
        id: count

        objectName: "device-list-count"
        y: 4
        width: parent.width
        visible: list.visible
        leftPadding: 16
        rightPadding: 16
        topPadding: 12
        bottomPadding: 8
        text: root.viewModel.countLine
        color: AppTheme.colors.inkSoft
        wrapMode: Text.Wrap
    }
    ListView {
        id: list

        objectName: "device-list"
        anchors.top: count.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: !root.viewModel.loading && !root.viewModel.failed
        clip: true
        model: root.viewModel.rows
        boundsBehavior: Flickable.DragOverBounds
        // Pulled down past the top and let go: load again.
        onDragEnded: if (contentY < -64) root.viewModel.load()
        ScrollBar.vertical: ScrollBar {}
        delegate: DeviceRowTile {
            id: row

            required property var modelData

            width: list.width
            device: row.modelData
            tappable: !root.viewModel.busy
            enabled: !root.viewModel.busy
            onTapped: root.viewModel.tapDevice(row.modelData.id)
            actions: root.viewModel.busy ? null : menu

            RowActionList {
                id: menu

                Component.onCompleted: menu.add({
                    label: row.modelData.current ? qsTrId("accountSignOutThis") : qsTrId("accountSignOutDevice"),
                    icon: "logout",
                    destructive: true,
                    key: "device-sign-out",
                    selected: () => root.viewModel.tapDevice(row.modelData.id)
                })
            }
        }
    }
}
