pragma ComponentBehavior: Bound
import QtQuick
import Ravok.App
import Ravok.Features.Conversations

// The chats branch at "/home": the full list on a compact window, the chat workspace otherwise.
// Asks the list to load once shown.
Item {
    id: root

    required property ChatsPageModel viewModel
    // The shell's command-menu button.
    property Item commandButton: null

    objectName: "chats-page"

    Binding {
        target: root.viewModel
        property: "windowSize"
        value: Qt.size(root.Window.width, root.Window.height)
        when: root.Window.window !== null
    }

    // One of the two, made afresh when the window crosses the compact threshold.
    Repeater {
        model: root.viewModel.compact ? 1 : 0

        delegate: ConversationListPage {
            width: root.width
            height: root.height
            viewModel: root.viewModel.list
            commandButton: root.commandButton
        }
    }
    Repeater {
        model: root.viewModel.compact ? 0 : 1

        delegate: ChatWorkspace {
            width: root.width
            height: root.height
            viewModel: root.viewModel
        }
    }
}
