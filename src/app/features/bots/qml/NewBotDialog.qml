import QtQuick
import Ravok.Design
import Ravok.Features.Bots

// "New bot": the count of the bot about to be made, the display name (focused), the permanent
// username (lower case and without white space as it is typed; Enter submits) with its note and
// error, the failure line, then "Cancel" and "Create". Closes once the bot is made.
FormDialogFrame {
    id: root

    required property NewBotFormModel viewModel

    objectName: "new-bot-dialog"
    title: qsTrId("yourBotsNew")
    implicitWidth: 420

    Column {
        width: parent.width
        spacing: 12

        StyledText {
            objectName: "new-bot-count"
            text: root.viewModel.countLine
            textStyle: AppTheme.text.small
            color: AppTheme.colors.inkSoft
        }
        InputField {
            id: displayName

            objectName: "new-bot-display-name"
            width: parent.width
            label: qsTrId("newBotDisplayName")
            text: root.viewModel.displayName
            enabled: !root.viewModel.busy
            field.focus: true
            field.onTextEdited: root.viewModel.displayName = displayName.text
            field.onAccepted: username.field.forceActiveFocus()
        }
        InputField {
            id: username

            objectName: "new-bot-username"
            width: parent.width
            label: qsTrId("newBotUsername")
            text: root.viewModel.username
            enabled: !root.viewModel.busy
            errorText: root.viewModel.usernameError
            field.inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhPreferLowercase
            field.onTextEdited: {
                root.viewModel.username = username.text
                username.text = root.viewModel.username
                username.field.cursorPosition = username.text.length
            }
            field.onAccepted: root.viewModel.submit()
        }
        StyledText {
            x: 12
            width: parent.width - 24
            text: qsTrId("newBotUsernameNote")
            textStyle: AppTheme.text.caption
            color: AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
        }
        StyledText {
            objectName: "new-bot-failure"
            width: parent.width
            visible: text.length > 0
            text: root.viewModel.failure
            color: AppTheme.colors.danger
            wrapMode: Text.Wrap
        }
        FormDialogActions {
            width: parent.width
            cancelLabel: qsTrId("newBotCancel")

            FilledButton {
                objectName: "new-bot-create"
                enabled: root.viewModel.canCreate
                text: qsTrId("newBotCreate")
                onClicked: root.viewModel.submit()
            }
        }
    }

    Connections {
        target: root.viewModel

        function onCreated() {
            OverlayPresenter.close(root, true)
        }
    }
}
