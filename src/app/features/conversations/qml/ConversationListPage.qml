import QtQuick
import Ravok.Design
import Ravok.Features.Conversations

// The chats branch on a compact window: "Chats" with the command menu and the new-conversation
// menu over the list. Asks the list to load once shown.
PaneScope {
    id: root

    required property ConversationListViewModel viewModel
    // The shell's command-menu button.
    property Item commandButton: null

    PaneHeader {
        id: header

        width: parent.width
        title: qsTrId("conversationsChats")
        leadingButton: root.commandButton

        HeaderAction {
            id: newConversation

            objectName: "new-conversation"
            glyph: "add"
            tooltip: qsTrId("conversationsNewChatOrGroup")
            onClicked: root.viewModel.showNewConversationMenu(newConversation)
        }
    }
    ConversationListView {
        y: header.height
        width: parent.width
        height: parent.height - y
        viewModel: root.viewModel
    }
    // After the first frame.
    Timer {
        running: true
        interval: 0
        onTriggered: root.viewModel.load()
    }
}
