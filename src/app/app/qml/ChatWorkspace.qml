pragma ComponentBehavior: Bound
import QtQuick
import Ravok.App
import Ravok.Design
import Ravok.Features.Chat
import Ravok.Features.Conversations

// The chats workspace of a wide window: the conversation list column (280 wide, a border on its
// right), the selected conversation's header and body, and the group-info pane: docked beside the
// chat from 1000 pixels, lying over the chat's right edge below that. Below 760 pixels only one
// shows: the list, or the chat with a back button. Each area is a focus group of its own.
Item {
    id: root

    required property ChatsPageModel viewModel
    readonly property ChatWorkspaceViewModel workspace: root.viewModel.workspace

    objectName: "chat-workspace"

    Binding {
        target: root.workspace
        property: "width"
        value: root.width
    }

    Keys.onEscapePressed: (event) => {
        event.accepted = root.workspace.escape()
    }

    FocusScope {
        id: column

        objectName: "workspace-list-column"
        visible: root.workspace.listShown
        width: root.workspace.arrangement === "single" ? root.width : 280
        height: root.height

        PaneScope {
            anchors.fill: parent

            PaneHeader {
                id: columnHeader

                width: parent.width
                title: qsTrId("chatWorkspaceChats")

                HeaderAction {
                    id: newConversation

                    objectName: "new-conversation"
                    glyph: "add"
                    tooltip: qsTrId("conversationsNewChatOrGroup")
                    onClicked: root.viewModel.column.showNewConversationMenu(newConversation)
                }
            }
            ConversationListView {
                y: columnHeader.height
                width: parent.width
                height: parent.height - y
                viewModel: root.viewModel.column
            }
        }
        Rectangle {
            anchors.right: parent.right
            width: 1
            height: parent.height
            visible: root.workspace.arrangement !== "single"
            color: AppTheme.colors.line
        }
        // After the first frame.
        Timer {
            running: true
            interval: 0
            onTriggered: root.viewModel.column.load()
        }
    }

    FocusScope {
        id: content

        objectName: "workspace-content"
        visible: !(root.workspace.arrangement === "single" && root.workspace.listShown)
        x: root.workspace.arrangement === "single" ? 0 : 280
        width: root.width - x - (root.workspace.paneShown && root.viewModel.groupInfo !== null && root.workspace.paneDocked ? 240 : 0)
        height: root.height

        Rectangle {
            objectName: "workspace-pane-ground"
            anchors.fill: parent
            visible: root.workspace.content === "waiting"
            color: AppTheme.colors.surface
        }
        StyledText {
            objectName: "workspace-placeholder"
            anchors.centerIn: parent
            visible: root.workspace.content === "placeholder"
            text: qsTrId("chatWorkspacePick")
            textStyle: AppTheme.text.body
            color: AppTheme.colors.inkSoft
        }
        // Zero or one chat: a new selection makes a new one.
        Repeater {
            model: root.viewModel.content !== null ? [root.viewModel.content] : []

            delegate: PaneScope {
                id: chatArea

                required property ChatContentModel modelData

                objectName: "chat-" + chatArea.modelData.conversationId
                width: content.width
                height: content.height

                ConversationHeader {
                    id: header

                    width: parent.width
                    viewModel: chatArea.modelData.header
                    backButton: root.workspace.backButton ? backButton : null

                    IconButton {
                        id: backButton

                        objectName: "workspace-back"
                        visible: root.workspace.backButton
                        glyph: "chevron_left"
                        label: qsTrId("chatWorkspaceChats")
                        onClicked: root.workspace.back()
                    }
                }
                ChatView {
                    y: header.height
                    width: parent.width
                    height: parent.height - y
                    viewModel: chatArea.modelData.chat
                }
            }
        }
    }

    // The pane is made as it opens, so that it slides in and takes the keyboard focus then, and is
    // taken down as it closes.
    Repeater {
        model: root.workspace.paneShown && root.viewModel.groupInfo !== null ? 1 : 0

        delegate: ContextPane {
            id: pane

            objectName: root.viewModel.groupInfo !== null ? "group-info-" + root.viewModel.groupInfo.conversationId : ""
            docked: root.workspace.paneDocked
            x: root.width - width
            height: root.height
            onCloseRequested: root.workspace.closeInfo()

            Repeater {
                model: root.viewModel.groupInfo !== null ? [root.viewModel.groupInfo] : []

                delegate: GroupInfoBody {
                    required property GroupInfoViewModel modelData

                    width: pane.width
                    height: pane.height
                    viewModel: modelData
                }
            }
        }
    }
}
