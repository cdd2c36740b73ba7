pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Features.Bots

// Adding a bot to a server, by stage: skeleton rows while the add screen is read; a dead end
// with its line (and "Try again" unless no bot has the name); the bot's head, then the read-all
// question, a dead end, or the server box with what lies under the selected server (its blocking
// line, or the asked permissions, the read-all note and the refusal). The foot stays outside the
// scrolling part. In dialog form the body is as tall as its content; in page form it fills.
Item {
    id: root

    required property BotAddBodyModel viewModel
    readonly property bool dialog: root.viewModel.inDialog
    readonly property real inset: root.dialog ? 24 : 16
    readonly property string stage: root.viewModel.stage
    // The tallest the dialog's scrolling part grows.
    property real maxContentHeight: 560

    objectName: "bot-add-body"
    implicitWidth: 520
    implicitHeight: (root.dialog ? Math.min(content.implicitHeight, root.maxContentHeight) : 0) + foot.height

    component DeadEnd: Column {
        id: deadEnd

        property string line
        default property alias actions: actionSlot.data

        x: root.inset
        width: root.width - 2 * root.inset
        topPadding: 16
        bottomPadding: 16
        spacing: 12

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "block"
            size: 32
            color: AppTheme.colors.inkFaint
        }
        StyledText {
            objectName: "bot-add-dead-end"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: deadEnd.line
            wrapMode: Text.Wrap
        }
        Item {
            id: actionSlot

            anchors.horizontalCenter: parent.horizontalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
    }
    component RefusalLine: StyledText {
        objectName: "bot-add-refusal"
        x: root.inset
        width: root.width - 2 * root.inset
        visible: root.viewModel.refusalLine.length > 0
        text: root.viewModel.refusalLine
        textStyle: AppTheme.text.small
        color: AppTheme.colors.danger
        wrapMode: Text.Wrap
    }

    Flickable {
        id: scroller

        width: parent.width
        height: root.height - foot.height
        contentHeight: content.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: content

            width: scroller.width
            topPadding: root.dialog ? 24 : 16
            bottomPadding: 16
            spacing: 16

            SkeletonRows {
                width: parent.width
                visible: root.stage === "reading"
                count: 3
            }
            DeadEnd {
                visible: root.stage === "failed"
                line: root.viewModel.deadEndLine

                OutlinedButton {
                    objectName: "bot-add-retry"
                    visible: root.viewModel.retryShown
                    text: qsTrId("botAddTryAgain")
                    onClicked: root.viewModel.retry()
                }
            }

            // The head: the bot's face, "<bot> wants to join a server", the BOT tag and its about.
            Row {
                x: root.inset
                width: root.width - 2 * root.inset
                visible: root.stage !== "reading" && root.stage !== "failed"
                spacing: 12

                UserAvatar {
                    userId: root.viewModel.botId
                    name: root.viewModel.botName
                    size: 40
                }
                Column {
                    width: parent.width - 52
                    spacing: 4

                    StyledText {
                        objectName: "bot-add-title"
                        width: parent.width
                        text: root.viewModel.title
                        textStyle: AppTheme.text.heading
                        wrapMode: Text.Wrap
                    }
                    Row {
                        width: parent.width
                        spacing: 8

                        BotTag { anchors.verticalCenter: parent.verticalCenter }
                        StyledText {
                            width: parent.width - 60
                            visible: text.length > 0
                            text: root.viewModel.about
                            textStyle: AppTheme.text.small
                            color: AppTheme.colors.inkSoft
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                    }
                }
            }

            ReadAllBody {
                width: parent.width
                visible: root.stage === "readAll"
                model: root.viewModel.readAll
            }
            DeadEnd {
                visible: root.stage === "deadEnd"
                line: root.viewModel.deadEndLine
            }

            // The server box.
            Column {
                width: parent.width
                visible: root.stage === "choosing"
                spacing: 4

                StyledText {
                    x: root.inset
                    text: qsTrId("botAddServerLabel")
                    textStyle: AppTheme.text.smallStrong
                }
                Repeater {
                    model: root.viewModel.servers

                    delegate: DesignRow {
                        id: serverRow

                        required property var modelData

                        objectName: "bot-add-server-" + serverRow.modelData.id
                        width: root.width
                        insets: [root.inset, 6, root.inset, 6]
                        dense: true
                        selected: serverRow.modelData.selected
                        tappable: serverRow.modelData.tappable
                        title: serverRow.modelData.name
                        titleColor: serverRow.modelData.muted ? AppTheme.colors.inkFaint : AppTheme.colors.ink
                        leading: IconAvatar {
                            kind: IconFaceModel.Server
                            faceId: serverRow.modelData.id
                            name: serverRow.modelData.name
                            size: 32
                        }
                        trailing: Item {
                            implicitWidth: serverRow.modelData.alreadyAdded ? already.implicitWidth : radio.implicitWidth
                            implicitHeight: Math.max(already.implicitHeight, radio.implicitHeight)

                            StyledText {
                                id: already

                                anchors.verticalCenter: parent.verticalCenter
                                visible: serverRow.modelData.alreadyAdded
                                text: qsTrId("botAddAlreadyAdded")
                                textStyle: AppTheme.text.small
                                color: AppTheme.colors.inkFaint
                            }
                            DesignRadio {
                                id: radio

                                anchors.verticalCenter: parent.verticalCenter
                                visible: !serverRow.modelData.alreadyAdded
                                enabled: serverRow.modelData.radioEnabled
                                checked: serverRow.modelData.selected
                                onClicked: root.viewModel.pickServer(serverRow.modelData.id)
                            }
                        }
                        onTapped: root.viewModel.pickServer(serverRow.modelData.id)
                    }
                }
                Row {
                    x: root.inset
                    width: root.width - 2 * root.inset
                    topPadding: 4
                    spacing: 8

                    Icon {
                        name: "info_outlined"
                        size: 16
                        color: AppTheme.colors.inkSoft
                    }
                    StyledText {
                        width: parent.width - 24
                        text: qsTrId("botAddServersNote")
                        textStyle: AppTheme.text.small
                        color: AppTheme.colors.inkSoft
                        wrapMode: Text.Wrap
                    }
                }
            }

            // Under the selected server: its blocking line as a dead end.
            Column {
                width: parent.width
                visible: root.stage === "choosing" && root.viewModel.stateLine.length > 0
                spacing: 8

                DeadEnd {
                    line: root.viewModel.stateLine

                    OutlinedButton {
                        objectName: "bot-add-unban"
                        visible: root.viewModel.unbanShown
                        enabled: !root.viewModel.busy
                        text: qsTrId("botAddUnban")
                        onClicked: root.viewModel.unban()
                    }
                    StyledText {
                        visible: root.viewModel.askUnbanShown
                        text: qsTrId("botAddAskUnban")
                        textStyle: AppTheme.text.small
                        color: AppTheme.colors.inkSoft
                    }
                }
                RefusalLine {}
            }

            // Or what it asks for there.
            Column {
                width: parent.width
                visible: root.stage === "choosing" && root.viewModel.selectedServerId.length > 0
                         && root.viewModel.stateLine.length === 0
                spacing: 8

                StyledText {
                    x: root.inset
                    visible: root.viewModel.summary.length > 0
                    text: qsTrId("botAddAsksHeading")
                    textStyle: AppTheme.text.smallStrong
                }
                StyledText {
                    objectName: "bot-add-summary"
                    x: root.inset
                    width: root.width - 2 * root.inset
                    visible: text.length > 0
                    text: root.viewModel.summary
                    textStyle: AppTheme.text.small
                    color: AppTheme.colors.inkSoft
                    wrapMode: Text.Wrap
                }
                Repeater {
                    model: root.viewModel.permissions

                    delegate: DesignRow {
                        id: permissionRow

                        required property var modelData

                        objectName: "bot-add-permission-" + permissionRow.modelData.wire
                        width: root.width
                        insets: [root.inset, 6, root.inset, 6]
                        dense: true
                        tappable: permissionRow.modelData.grantable && !root.viewModel.busy
                        title: permissionRow.modelData.label
                        titleColor: permissionRow.modelData.grantable ? AppTheme.colors.ink : AppTheme.colors.inkFaint
                        subtitle: permissionRow.modelData.grantable ? permissionRow.modelData.description
                                                                    : permissionRow.modelData.lockLine
                        leading: Item {
                            implicitWidth: 24
                            implicitHeight: 24

                            DesignCheckBox {
                                anchors.centerIn: parent
                                visible: permissionRow.modelData.grantable
                                enabled: !root.viewModel.busy
                                checked: permissionRow.modelData.ticked
                                onClicked: root.viewModel.toggle(permissionRow.modelData.wire)
                            }
                            Icon {
                                anchors.centerIn: parent
                                visible: !permissionRow.modelData.grantable
                                name: "lock_outlined"
                                size: 18
                                color: AppTheme.colors.inkFaint
                            }
                        }
                        onTapped: root.viewModel.toggle(permissionRow.modelData.wire)
                    }
                }
                Row {
                    x: root.inset
                    width: root.width - 2 * root.inset
                    visible: root.viewModel.readAllNote
                    spacing: 8

                    Icon {
                        name: "visibility_outlined"
                        size: 16
                        color: AppTheme.colors.inkSoft
                    }
                    StyledText {
                        width: parent.width - 24
                        text: qsTrId("botAddReadAllNext")
                        textStyle: AppTheme.text.small
                        color: AppTheme.colors.inkSoft
                        wrapMode: Text.Wrap
                    }
                }
                RefusalLine {}
            }
        }
    }

    // The foot, under the scrolling part.
    Item {
        id: foot

        anchors.bottom: parent.bottom
        width: parent.width
        height: root.viewModel.foot.length > 0 ? footRow.implicitHeight + (root.dialog ? 32 : 24) : 0

        Row {
            id: footRow

            anchors.right: parent.right
            anchors.rightMargin: root.inset
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            StyledText {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.viewModel.foot === "readAll" && root.viewModel.chooseFirst
                text: qsTrId("botAddChooseFirst")
                textStyle: AppTheme.text.small
                color: AppTheme.colors.inkSoft
            }
            TextButton {
                objectName: "bot-add-cancel"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.viewModel.foot === "choose"
                text: qsTrId("botAddCancel")
                onClicked: root.viewModel.close()
            }
            TextButton {
                objectName: "bot-add-close"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.viewModel.foot === "close"
                text: qsTrId("botAddClose")
                onClicked: root.viewModel.close()
            }
            TextButton {
                objectName: "bot-add-back"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.viewModel.foot === "readAll"
                enabled: !root.viewModel.busy
                text: qsTrId("botAddBack")
                onClicked: root.viewModel.back()
            }
            FilledButton {
                objectName: "bot-add-primary"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.viewModel.foot === "choose" || root.viewModel.foot === "readAll"
                enabled: root.viewModel.primaryEnabled
                text: root.viewModel.primaryText
                onClicked: root.viewModel.primary()
            }
        }
    }
}
