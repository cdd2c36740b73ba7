pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Features.Settings

// What deleting the account takes, the servers still owned (each handed over or deleted first),
// the bots that go with it, the password and the delete button.
Column {
    id: root

    required property DeleteAccountModel viewModel
    property bool hidden: true

    spacing: 12

    StyledText {
        width: root.width
        text: qsTrId("deleteAccountGoesAtOnce")
        wrapMode: Text.Wrap
    }
    StyledText {
        width: root.width
        text: qsTrId("deleteAccountMessagesStay")
        wrapMode: Text.Wrap
    }
    StyledText {
        width: root.width
        text: qsTrId("deleteAccountNoUndo")
        wrapMode: Text.Wrap
    }
    SkeletonRows {
        width: root.width
        count: 2
        visible: root.viewModel.phase === "loading"
    }
    NoticeBar {
        objectName: "delete-account-load-failed"
        width: root.width
        visible: root.viewModel.phase === "failed"
        icon: "error_outline"
        text: qsTrId("deleteAccountLoadFailed")
        actionLabel: qsTrId("deleteAccountRetry")
        onActionTriggered: root.viewModel.retry()
    }
    Column {
        width: root.width
        spacing: 8
        visible: root.viewModel.servers.length > 0

        SectionLabel {
            width: parent.width
            insets: [0, 8, 0, 0]
            text: qsTrId("deleteAccountServersYouOwn")
        }
        StyledText {
            width: parent.width
            text: qsTrId("deleteAccountServersHint")
            textStyle: AppTheme.text.small
            color: AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
        }
        Repeater {
            model: root.viewModel.servers.length

            Rectangle {
                id: card

                required property int index
                readonly property var server: root.viewModel.servers[index] ?? {}

                objectName: "delete-account-server-" + server.id
                width: parent.width
                height: cardColumn.height + 24
                radius: 10
                color: AppTheme.colors.surface
                border.width: 1
                border.color: AppTheme.colors.line

                Column {
                    id: cardColumn

                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 8

                    Row {
                        width: parent.width
                        spacing: 10

                        IconAvatar {
                            id: icon

                            kind: IconFaceModel.Server
                            faceId: card.server.id
                            name: card.server.name
                            size: 32
                        }
                        StyledText {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - icon.width - (spinner.visible ? spinner.width + 10 : 0) - 10
                            text: card.server.name
                            textStyle: AppTheme.text.smallStrong
                            elide: Text.ElideRight
                        }
                        CircularProgress {
                            id: spinner

                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                            visible: card.server.busy
                        }
                    }
                    StyledText {
                        width: parent.width
                        visible: card.server.line.length > 0
                        text: card.server.line
                        textStyle: AppTheme.text.small
                        color: AppTheme.colors.inkSoft
                        wrapMode: Text.Wrap
                    }
                    Row {
                        spacing: 8

                        OutlinedButton {
                            objectName: "delete-account-hand-over-" + card.server.id
                            visible: card.server.canHandOver
                            enabled: root.viewModel.actionsEnabled
                            text: qsTrId("deleteAccountHandOver")
                            onClicked: root.viewModel.handOver(card.server.id)
                        }
                        DangerButton {
                            objectName: "delete-account-delete-server-" + card.server.id
                            enabled: root.viewModel.actionsEnabled
                            text: qsTrId("deleteAccountDeleteServer")
                            onClicked: root.viewModel.deleteServer(card.server.id)
                        }
                    }
                }
            }
        }
    }
    Column {
        width: root.width
        spacing: 4
        visible: root.viewModel.bots.length > 0

        SectionLabel {
            width: parent.width
            insets: [0, 8, 0, 0]
            text: qsTrId("deleteAccountBots")
        }
        Repeater {
            model: root.viewModel.bots.length

            Row {
                id: bot

                required property int index
                readonly property var entry: root.viewModel.bots[index] ?? {}

                objectName: "delete-account-bot-" + entry.id
                width: parent.width
                spacing: 6

                StyledText {
                    width: Math.min(implicitWidth, bot.width - tag.width - 6)
                    text: bot.entry.label
                    elide: Text.ElideRight
                }
                BotTag {
                    id: tag
                }
            }
        }
    }
    PasswordField {
        id: password

        objectName: "delete-account-password"
        width: root.width
        label: qsTrId("deleteAccountPassword")
        helperText: qsTrId("deleteAccountPasswordHint")
        errorText: root.viewModel.passwordIncorrect ? qsTrId("deleteAccountPasswordWrong") : ""
        hidden: root.hidden
        enabled: root.viewModel.fieldEnabled
        field.inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
        onToggled: root.hidden = !root.hidden
        field.onTextEdited: root.viewModel.passwordEdited()
    }
    StyledText {
        objectName: "delete-account-failure"
        width: root.width
        visible: text.length > 0
        text: root.viewModel.failure
        color: AppTheme.colors.danger
        wrapMode: Text.Wrap
    }
    Item {
        width: root.width
        height: deleteButton.height

        DangerButton {
            id: deleteButton

            objectName: "delete-account-button"
            anchors.right: parent.right
            enabled: root.viewModel.mayDelete && password.text.length > 0
            text: root.viewModel.buttonLabel
            onClicked: {
                password.field.focus = false
                root.viewModel.deleteAccount(password.text)
            }
        }
    }
}
