pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design
import Ravok.Features.Account

// The device picker at the device limit: the explanation, the error line, one row per device with
// its radio, and "Sign out" (with "Cancel" in the dialog). A sign-in in flight freezes it all.
FocusScope {
    id: root

    required property DevicePickerViewModel viewModel

    implicitHeight: column.implicitHeight + 48
    focus: root.viewModel.inDialog

    Keys.onEscapePressed: root.viewModel.cancel()
    Connections {
        target: root.viewModel
        function onCancelled() {
            if (root.viewModel.inDialog)
                OverlayPresenter.close(root)
        }
    }
    Keys.onReturnPressed: root.viewModel.retry()
    Keys.onEnterPressed: root.viewModel.retry()

    Column {
        id: column

        x: 24
        y: 24
        width: parent.width - 48
        height: root.viewModel.inDialog ? implicitHeight : parent.height - 48
        spacing: 12

        StyledText {
            width: parent.width
            visible: root.viewModel.inDialog
            text: qsTrId("accountPickerTitle")
            textStyle: AppTheme.text.headline
            color: AppTheme.colors.ink
            wrapMode: Text.Wrap
        }
        StyledText {
            objectName: "device-picker-intro"
            width: parent.width
            text: root.viewModel.intro
            wrapMode: Text.Wrap
        }
        StyledText {
            objectName: "device-picker-error"
            width: parent.width
            visible: text.length > 0
            text: root.viewModel.errorLine
            color: AppTheme.colors.danger
            wrapMode: Text.Wrap
        }
        ListView {
            id: list

            width: parent.width
            height: root.viewModel.inDialog ? contentHeight
                                            : Math.max(0, column.height - y - buttons.height - column.spacing)
            interactive: !root.viewModel.inDialog
            clip: true
            model: root.viewModel.rows
            delegate: DeviceRowTile {
                id: row

                required property var modelData

                width: list.width
                device: row.modelData
                showCurrentMark: false
                selected: root.viewModel.chosenId === row.modelData.id
                tappable: !root.viewModel.inflight
                enabled: !root.viewModel.inflight
                onTapped: root.viewModel.choose(row.modelData.id)
                leadingItem: DesignRadio {
                    objectName: "device-picker-radio-" + row.modelData.id
                    checked: root.viewModel.chosenId === row.modelData.id
                    enabled: !root.viewModel.inflight
                    onClicked: root.viewModel.choose(row.modelData.id)
                }
            }
        }
        Row {
            id: buttons

            anchors.right: parent.right
            width: root.viewModel.inDialog ? implicitWidth : parent.width
            spacing: 8

            TextButton {
                objectName: "device-picker-cancel"
                visible: root.viewModel.inDialog
                enabled: !root.viewModel.inflight
                text: qsTrId("accountCancel")
                onClicked: root.viewModel.cancel()
            }
            BusyButton {
                objectName: "device-picker-sign-out"
                width: root.viewModel.inDialog ? implicitWidth : buttons.width
                text: qsTrId("accountSignOutDevice")
                busy: root.viewModel.inflight
                enabled: root.viewModel.canSignOut
                onClicked: root.viewModel.retry()
            }
        }
    }
}
