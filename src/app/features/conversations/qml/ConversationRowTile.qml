import QtQuick
import Ravok.Design
import Ravok.Features.Conversations

// One conversation: the group picture with its group mark, or the peer's face with the presence
// dot; the title (a direct peer's live name), the subtitle, the time and the unread count. Names
// and previews are plain text.
DesignRow {
    id: tile

    required property ConversationListViewModel viewModel
    required property string conversationId
    required property string name
    required property string line
    required property string timeLabel
    required property int unreadCount
    required property bool isGroup
    required property string participantId
    required property int presence
    property bool last: false

    objectName: "conversation-row-" + tile.conversationId
    title: tile.isGroup ? tile.name : peerName.text
    subtitle: tile.line
    tappable: true
    dense: tile.viewModel.dense
    selected: tile.conversationId === tile.viewModel.selectedId
    unread: tile.unreadCount > 0
    divider: !tile.last
    leading: tile.isGroup ? groupFace : peerFace
    trailing: trailingColumn
    actions: tile.viewModel.actionsFor(tile.conversationId)
    hoverActions: tile.viewModel.hoverActionsFor(tile.conversationId)
    onTapped: tile.viewModel.open(tile.conversationId)

    UserName {
        id: peerName

        visible: false
        userId: tile.participantId
        fallback: tile.name
    }
    UserAvatar {
        id: peerFace

        visible: !tile.isGroup
        userId: tile.participantId
        name: peerName.text
        dot: tile.presence
        size: tile.dense ? 32 : 40
    }
    Item {
        id: groupFace

        visible: tile.isGroup
        implicitWidth: tile.dense ? 32 : 40
        implicitHeight: implicitWidth

        IconAvatar {
            kind: IconFaceModel.Group
            faceId: tile.conversationId
            name: tile.name
            size: groupFace.implicitWidth
        }
        Rectangle {
            x: groupFace.implicitWidth - width + 4
            y: groupFace.implicitHeight - height + 4
            width: 15
            height: 15
            radius: 4
            color: AppTheme.colors.surface

            Icon {
                anchors.centerIn: parent
                name: "groups"
                size: 13
                color: AppTheme.colors.inkSoft
            }
        }
    }
    Column {
        id: trailingColumn

        objectName: "conversation-trailing-" + tile.conversationId
        spacing: tile.dense ? 0 : 1

        StyledText {
            anchors.right: parent.right
            topPadding: 4
            visible: tile.timeLabel.length > 0
            text: tile.timeLabel
            textStyle: AppTheme.text.caption
            color: tile.unreadCount > 0 ? AppTheme.colors.ink : AppTheme.colors.inkSoft
        }
        Item {
            visible: tile.unreadCount < 1
            width: 1
            height: 20
        }
        CountBadge {
            anchors.right: parent.right
            visible: tile.unreadCount > 0
            count: tile.unreadCount
        }
    }
}
