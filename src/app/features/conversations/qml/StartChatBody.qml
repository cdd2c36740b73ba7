import QtQuick
import Ravok.Design
import Ravok.Features.Conversations

// Start chat: a username (or a user id) to chat with; problems show under the field and the text
// stays. The dialog form has "Cancel" beside "Start chat"; the page form the button alone.
Column {
    id: root

    required property StartChatViewModel viewModel

    padding: 24
    spacing: 0

    StyledText {
        visible: root.viewModel.inDialog
        bottomPadding: 12
        text: qsTrId("conversationsNewChat")
        textStyle: AppTheme.text.title
    }
    StyledText {
        width: root.width - 48
        bottomPadding: 16
        text: qsTrId("startChatPrompt")
        wrapMode: Text.Wrap
    }
    InputField {
        id: field

        objectName: "start-chat-field"
        width: root.width - 48
        label: qsTrId("startChatUsername")
        errorText: root.viewModel.errorLine
        enabled: !root.viewModel.busy
        field.inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        field.focus: root.viewModel.inDialog
        field.onAccepted: root.viewModel.submit(field.text)
    }
    Item {
        width: 1
        height: 24
    }
    Row {
        anchors.right: root.viewModel.inDialog ? parent.right : undefined
        anchors.rightMargin: 24
        spacing: 8

        TextButton {
            objectName: "start-chat-cancel"
            visible: root.viewModel.inDialog
            enabled: !root.viewModel.busy
            text: qsTrId("startChatCancel")
            onClicked: root.viewModel.cancel()
        }
        FilledButton {
            objectName: "start-chat-submit"
            width: root.viewModel.inDialog ? implicitWidth : root.width - 48
            enabled: !root.viewModel.busy
            text: root.viewModel.busy ? "" : qsTrId("conversationsStartAChat")
            onClicked: root.viewModel.submit(field.text)

            CircularProgress {
                anchors.centerIn: parent
                width: 22
                height: 22
                visible: root.viewModel.busy
            }
        }
    }
}
