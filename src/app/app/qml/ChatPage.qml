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

    Loader {
        active: !root.viewModel.bounces
        anchors.fill: parent
        sourceComponent: PaneScope {
            Loader {
                id: header

                width: parent.width
                sourceComponent: root.viewModel.content.header !== null ? named : bare
            }
            Component {
                id: named

                ConversationHeader {
                    viewModel: root.viewModel.content.header
                    backButton: back
                }
            }
            Component {
                id: bare

                PaneHeader {
                    leadingButton: back
                }
            }
            ChatView {
                y: header.height
                width: parent.width
                height: parent.height - y
                viewModel: root.viewModel.content.chat
            }
        }
    }
}
