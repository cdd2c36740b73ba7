pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// Moving a member to another voice channel: the heading, a divider, then progress while the
// server's voice channels are read, the line of a failed read or of no other channel, or one row
// per other voice channel; a tap moves the member and closes the sheet.
FocusScope {
    id: root

    required property MoveToChannelModel viewModel

    objectName: "move-to-channel-sheet"
    width: 420
    implicitHeight: column.implicitHeight

    Connections {
        target: root.viewModel

        function onCloseRequested() {
            OverlayPresenter.close(root)
        }
    }

    Column {
        id: column

        width: parent.width
        topPadding: 20
        bottomPadding: 12

        StyledText {
            objectName: "move-to-channel-heading"
            x: 24
            width: parent.width - 48
            bottomPadding: 12
            text: root.viewModel.heading
            textStyle: AppTheme.text.headline
            color: AppTheme.colors.ink
            wrapMode: Text.Wrap
        }
        Rectangle {
            width: parent.width
            height: 1
            color: AppTheme.colors.line
        }
        Item {
            width: parent.width
            height: 64
            visible: root.viewModel.reading

            CircularProgress {
                objectName: "move-to-channel-progress"
                anchors.centerIn: parent
            }
        }
        StyledText {
            objectName: "move-to-channel-line"
            x: 24
            width: parent.width - 48
            topPadding: 16
            bottomPadding: 8
            visible: text.length > 0
            text: root.viewModel.line
            color: AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
        }
        Repeater {
            model: root.viewModel.rows

            DesignRow {
                required property var modelData

                objectName: "move-to-" + modelData.id
                width: column.width
                title: modelData.title
                tappable: true
                leading: Icon {
                    name: "volume_up"
                    size: 20
                }
                onTapped: root.viewModel.pick(modelData.id)
            }
        }
    }
}
