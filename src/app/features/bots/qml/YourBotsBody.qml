pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Features.Bots

// "Your bots": the failure and "Try again" while no list is known, a progress ring while the first
// list loads, else the list (the count and "New bot", the switched-off notice or the limit line,
// a row per bot, and two lines on privacy and on writing a bot's program). An opened bot's page
// takes the list's place, or stands over it when the area pushes its pages.
Item {
    id: root

    required property YourBotsBodyModel viewModel

    objectName: "your-bots-body"

    Column {
        objectName: "your-bots-failed"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 400)
        visible: root.viewModel.shown === "failed" && root.viewModel.page === null
        spacing: 12

        StyledText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.viewModel.failureLine
            color: AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
        }
        OutlinedButton {
            objectName: "your-bots-retry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTrId("yourBotsTryAgain")
            onClicked: root.viewModel.retry()
        }
    }
    CircularProgress {
        anchors.centerIn: parent
        visible: root.viewModel.shown === "loading" && root.viewModel.page === null
        size: 24
        lineWidth: 2
    }

    Flickable {
        id: list

        objectName: "your-bots-list"
        anchors.fill: parent
        visible: root.viewModel.shown === "list" && (root.viewModel.page === null || root.viewModel.pushesBotPage)
        contentHeight: column.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column

            width: list.width
            topPadding: 12
            spacing: 8

            Item {
                x: 16
                width: parent.width - 32
                height: newBot.implicitHeight

                StyledText {
                    objectName: "your-bots-count"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.viewModel.countLine
                    textStyle: AppTheme.text.smallStrong
                    color: AppTheme.colors.inkSoft
                }
                FilledButton {
                    id: newBot

                    objectName: "your-bots-new"
                    anchors.right: parent.right
                    enabled: root.viewModel.canMake
                    text: qsTrId("yourBotsNew")
                    onClicked: root.viewModel.newBot()
                }
            }
            Row {
                objectName: "your-bots-revoked"
                x: 16
                width: parent.width - 32
                visible: root.viewModel.revoked
                spacing: 8

                Icon {
                    name: "power_settings_new"
                    size: 18
                    color: AppTheme.colors.danger
                }
                StyledText {
                    width: parent.width - 26
                    text: qsTrId("botMakerRevoked")
                    color: AppTheme.colors.danger
                    wrapMode: Text.Wrap
                }
            }
            Row {
                objectName: "your-bots-limit"
                x: 16
                width: parent.width - 32
                visible: root.viewModel.limitLine.length > 0
                spacing: 8

                Icon {
                    name: "block"
                    size: 18
                    color: AppTheme.colors.inkSoft
                }
                StyledText {
                    width: parent.width - 26
                    text: root.viewModel.limitLine
                    color: AppTheme.colors.inkSoft
                    wrapMode: Text.Wrap
                }
            }
            Repeater {
                model: root.viewModel.bots

                delegate: DesignRow {
                    id: botRow

                    required property var modelData

                    objectName: "your-bots-row-" + botRow.modelData.username
                    width: column.width
                    tappable: true
                    title: botRow.modelData.name
                    subtitle: botRow.modelData.line
                    leading: UserAvatar {
                        userId: botRow.modelData.userId
                        name: botRow.modelData.name
                        size: 40
                    }
                    trailing: Row {
                        spacing: 12

                        BotTag { anchors.verticalCenter: parent.verticalCenter }
                        BotStatusLabel {
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, 128)
                            label: botRow.modelData.status
                            kind: botRow.modelData.statusKind
                        }
                    }
                    onTapped: root.viewModel.openBot(botRow.modelData.userId)
                }
            }
            Row {
                x: 16
                width: parent.width - 32
                topPadding: 8
                spacing: 8

                Icon {
                    name: "visibility_off_outlined"
                    size: 16
                    color: AppTheme.colors.inkSoft
                }
                StyledText {
                    width: parent.width - 24
                    text: qsTrId("yourBotsOnlyYou")
                    textStyle: AppTheme.text.small
                    color: AppTheme.colors.inkSoft
                    wrapMode: Text.Wrap
                }
            }
            Row {
                x: 16
                width: parent.width - 32
                spacing: 8

                Icon {
                    name: "code"
                    size: 16
                    color: AppTheme.colors.inkSoft
                }
                TextEdit {
                    width: parent.width - 24
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    text: qsTrId("yourBotsWriting") + root.viewModel.howToUrl
                    font: AppTheme.text.small.font
                    color: AppTheme.colors.inkSoft
                    selectionColor: AppTheme.colors.accentSoft
                    selectedTextColor: AppTheme.colors.ink
                }
            }
        }
    }

    // The open bot's page: in place of the list, or over it on a page of its own. Made afresh for
    // each bot (the model goes through none between two bots).
    Rectangle {
        anchors.fill: parent
        visible: root.viewModel.page !== null
        color: AppTheme.colors.canvas

        Repeater {
            model: root.viewModel.page !== null ? [root.viewModel.page] : []

            // The page keeps the model it was made with until it goes.
            delegate: BotPage {
                required property BotPageModel modelData

                width: parent ? parent.width : 0
                height: parent ? parent.height : 0
                viewModel: modelData
            }
        }
    }
}
