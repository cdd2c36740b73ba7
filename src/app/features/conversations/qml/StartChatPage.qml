import QtQuick
import Ravok.Design
import Ravok.Features.Conversations

// "/chat/start" on compact windows: "New chat" over the start-chat form, the button across.
Item {
    id: root

    required property StartChatViewModel viewModel
    property Item backButton: null

    PaneHeader {
        id: header

        width: parent.width
        title: qsTrId("conversationsNewChat")
        leadingButton: root.backButton
    }
    StartChatBody {
        y: header.height
        width: parent.width
        viewModel: root.viewModel
    }
}
