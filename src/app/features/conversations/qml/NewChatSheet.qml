import QtQuick
import Ravok.Design
import Ravok.Features.Conversations

// "New chat" while the direct conversation is made: a spinner and "Starting the chat…"; closes with
// {"id"} or {"line"}.
FormDialogFrame {
    id: root

    required property NewChatViewModel viewModel

    title: qsTrId("conversationsNewChat")

    Row {
        spacing: 12

        CircularProgress {
            objectName: "new-chat-working"
            width: 20
            height: 20
        }
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTrId("newChatStarting")
        }
    }
    Connections {
        target: root.viewModel

        function onCloseRequested(value: var) {
            OverlayPresenter.close(root, value)
        }
    }
    // After the first frame.
    Timer {
        running: true
        interval: 0
        onTriggered: root.viewModel.start()
    }
}
