pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// Who reads the open secret channel: placeholder rows until the list is in, then the error line,
// the owner under "Owner" with "Always here", and the readers under "Readers — n of 50", each with
// "Remove" for a manager (never on the user's own row).
Item {
    id: root

    required property SecretReaderPaneModel viewModel

    SkeletonRows {
        width: parent.width
        visible: !root.viewModel.loaded
        count: 4
        dense: true
    }
    Flickable {
        id: list

        objectName: "secret-reader-pane-list"
        anchors.fill: parent
        visible: root.viewModel.loaded
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentHeight: column.height

        Column {
            id: column

            width: list.width

            StyledText {
                objectName: "secret-reader-pane-error"
                visible: text.length > 0
                x: 16
                width: parent.width - 32
                text: root.viewModel.errorLine
                color: AppTheme.colors.danger
                wrapMode: Text.Wrap
            }
            SectionLabel {
                visible: root.viewModel.ownerShown
                width: parent.width
                dense: true
                text: root.viewModel.ownerLabel
            }
            DesignRow {
                objectName: "secret-reader-pane-owner"
                visible: root.viewModel.ownerShown
                width: parent.width
                dense: true
                title: root.viewModel.ownerName
                leading: UserAvatar {
                    userId: root.viewModel.ownerUserId
                    name: root.viewModel.ownerName
                    size: 24
                }
                trailing: StyledText {
                    text: root.viewModel.alwaysHere
                    textStyle: AppTheme.text.small
                    color: AppTheme.colors.inkSoft
                }
            }
            SectionLabel {
                width: parent.width
                dense: true
                text: root.viewModel.readersLabel
            }
            Repeater {
                model: root.viewModel.rows

                delegate: DesignRow {
                    id: reader

                    required property var modelData

                    objectName: "secret-reader-pane-row-" + reader.modelData.userId
                    width: column.width
                    dense: true
                    title: reader.modelData.me ? reader.modelData.name + qsTrId("membersYou") : reader.modelData.name
                    leading: UserAvatar {
                        userId: reader.modelData.userId
                        name: reader.modelData.name
                        size: 24
                    }
                    trailing: TextButton {
                        objectName: "reader-pane-remove-" + reader.modelData.userId
                        visible: reader.modelData.removable
                        enabled: !root.viewModel.busy
                        ink: AppTheme.colors.danger
                        text: root.viewModel.removeLabel
                        onClicked: root.viewModel.remove(reader.modelData.userId)
                    }
                }
            }
        }
    }
}
