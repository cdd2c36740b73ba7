pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// Who reads a secret channel, as the dialog and the page show it: the lock row with the reader
// line, the secrecy line, for someone outside the line and "Add yourself as a reader", the error
// line, "Add readers", the readers (the owner first) with their tags or "Remove", then "Leave
// channel" and "Delete channel". As tall as its content up to `maxHeight`, then it scrolls.
Item {
    id: root

    required property SecretChannelInfoForm viewModel
    property real maxHeight: 432
    // The dialog's rows are dense.
    property bool wide: true

    objectName: "secret-info-body"
    implicitHeight: Math.min(root.maxHeight, Math.max(body.implicitHeight, root.viewModel.loading ? 72 : 0,
                                                      failed.visible ? failed.implicitHeight : 0))

    CircularProgress {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 24
        visible: root.viewModel.loading
    }
    EmptyState {
        id: failed

        objectName: "secret-info-failed"
        width: parent.width
        visible: !root.viewModel.loading && root.viewModel.failed
        title: qsTrId("secretInfoLoadFailed")
        body: qsTrId("secretInfoLoadHint")

        FilledButton {
            text: qsTrId("secretTryAgain")
            onClicked: root.viewModel.load()
        }
    }
    Flickable {
        id: body

        objectName: "secret-info-list"
        anchors.fill: parent
        visible: !root.viewModel.loading && !root.viewModel.failed
        implicitHeight: column.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentHeight: column.height

        Column {
            id: column

            width: body.width
            spacing: 12
            bottomPadding: 8

            DesignRow {
                width: parent.width
                dense: root.wide
                title: root.viewModel.channelName
                subtitle: root.viewModel.readerLine
                leading: Icon {
                    name: "lock"
                    size: 24
                    color: AppTheme.colors.inkSoft
                }
            }
            StyledText {
                objectName: "secret-info-secrecy"
                visible: text.length > 0
                width: parent.width
                text: root.viewModel.secrecyLine
                color: AppTheme.colors.inkSoft
                wrapMode: Text.Wrap
            }
            StyledText {
                objectName: "secret-info-outside"
                visible: root.viewModel.outside
                width: parent.width
                text: qsTrId("secretInfoOutside")
                wrapMode: Text.Wrap
            }
            OutlinedButton {
                objectName: "secret-add-myself"
                visible: root.viewModel.showsAddMyself
                enabled: root.viewModel.mayAddMyself
                text: qsTrId("secretInfoAddMyself")
                onClicked: root.viewModel.addMyself()
            }
            StyledText {
                visible: root.viewModel.showsAddMyself
                width: parent.width
                text: qsTrId("secretInfoAddMyselfNote")
                textStyle: AppTheme.text.small
                color: AppTheme.colors.inkSoft
                wrapMode: Text.Wrap
            }
            StyledText {
                objectName: "secret-info-error"
                visible: text.length > 0
                width: parent.width
                text: root.viewModel.errorLine
                color: AppTheme.colors.danger
                wrapMode: Text.Wrap
            }
            OutlinedButton {
                objectName: "secret-add-readers"
                visible: root.viewModel.showsAddReaders
                enabled: !root.viewModel.busy
                text: qsTrId("secretAddReaders")
                onClicked: root.viewModel.addReaders()
            }
            Rectangle {
                width: parent.width
                height: 1
                color: AppTheme.colors.line
            }
            Column {
                width: parent.width

                Repeater {
                    model: root.viewModel.rows

                    delegate: DesignRow {
                        id: reader

                        required property var modelData

                        objectName: "secret-reader-row-" + reader.modelData.userId
                        width: column.width
                        dense: root.wide
                        title: reader.modelData.name
                        leading: UserAvatar {
                            userId: reader.modelData.userId
                            name: reader.modelData.name
                            size: 24
                        }
                        trailing: Item {
                            implicitWidth: reader.modelData.removable ? remove.implicitWidth : tag.implicitWidth
                            implicitHeight: Math.max(remove.implicitHeight, tag.implicitHeight)

                            StyledText {
                                id: tag

                                anchors.verticalCenter: parent.verticalCenter
                                visible: !reader.modelData.removable
                                text: reader.modelData.tag
                                textStyle: AppTheme.text.small
                                color: AppTheme.colors.inkSoft
                            }
                            TextButton {
                                id: remove

                                objectName: "secret-remove-" + reader.modelData.userId
                                anchors.verticalCenter: parent.verticalCenter
                                visible: reader.modelData.removable
                                enabled: !root.viewModel.busy
                                ink: AppTheme.colors.danger
                                text: qsTrId("secretRemove")
                                onClicked: root.viewModel.remove(reader.modelData.userId)
                            }
                        }
                    }
                }
            }
            DangerButton {
                objectName: "secret-leave-channel"
                visible: root.viewModel.showsLeave
                enabled: !root.viewModel.busy
                text: qsTrId("secretLeaveChannel")
                onClicked: root.viewModel.leave()
            }
            DangerButton {
                objectName: "secret-delete-channel"
                visible: root.viewModel.showsDelete
                enabled: !root.viewModel.busy
                text: qsTrId("secretDeleteChannel")
                onClicked: root.viewModel.deleteChannel()
            }
        }
    }
}
