pragma ComponentBehavior: Bound
import QtQuick
import Ravok.App
import Ravok.Design
import Ravok.Features.Chat
import Ravok.Features.Conversations

// "/chat/:conversationId" on a compact window: the conversation's header with a back button (an
// empty header until the store answered), and its body. On a wide window the page only bounces to
// the workspace after its first frame.
Rectangle {
    id: root

    required property ChatPageModel viewModel

    objectName: "chat-page"
    color: AppTheme.colors.canvas

    Timer {
        running: root.viewModel.bounces
        interval: 0
        onTriggered: root.viewModel.bounce()
    }

    IconButton {
        id: back

        objectName: "chat-page-back"
        visible: !root.viewModel.bounces
        glyph: "arrow_back"
        label: qsTrId("chatWorkspaceChats")
        onClicked: root.viewModel.back()
    }

    Repeater {
        model: root.viewModel.bounces ? 0 : 1

        delegate: PaneScope {
            width: root.width
            height: root.height

            Column {
                id: top

                width: parent.width

                Repeater {
                    model: root.viewModel.content.header !== null ? [root.viewModel.content.header] : []

                    delegate: ConversationHeader {
                        required property ConversationHeaderViewModel modelData

                        width: root.width
                        viewModel: modelData
                        backButton: back
                    }
                }
                PaneHeader {
                    width: root.width
                    visible: root.viewModel.content.header === null
                    leadingButton: visible ? back : null
                }
            }
            ChatView {
                y: top.height
                width: parent.width
                height: parent.height - y
                viewModel: root.viewModel.content.chat
            }
        }
    }
}
