import QtQuick
import Ravok.Design
import Ravok.Features.Conversations

// "/chat/new/<id>" on compact windows: a centred spinner while the conversation is made.
Item {
    id: root

    required property NewChatViewModel viewModel

    CircularProgress {
        objectName: "new-chat-working"
        anchors.centerIn: parent
    }
    // After the first frame.
    Timer {
        running: true
        interval: 0
        onTriggered: root.viewModel.start()
    }
}
