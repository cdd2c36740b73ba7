import QtQuick
import Ravok.Design
import Ravok.Features.Conversations

// The header of a direct or group thread: face, live title, subtitle, the call buttons (a direct
// peer neither deleted nor blocked), "Group info", and the conversation menu on the title.
PaneHeader {
    id: root

    required property ConversationHeaderViewModel viewModel
    property Item backButton: null
    // Held as values, not children: a header's children are its actions.
    readonly property UserName peerName: UserName {
        userId: root.viewModel.participantId
        fallback: root.viewModel.title
    }
    readonly property Item peerFace: UserAvatar {
        userId: root.viewModel.participantId
        name: root.peerName.text
        dot: root.viewModel.presence
        size: 32
    }
    readonly property Item groupFace: IconAvatar {
        kind: IconFaceModel.Group
        faceId: root.viewModel.conversationId
        name: root.viewModel.title
        size: 32
    }
    readonly property Item roomGlyph: Icon {
        name: root.viewModel.isGroup ? "groups_outlined" : "person_outline"
        size: 16
    }

    objectName: "conversation-header"
    height: root.viewModel.headerHeight
    compact: root.viewModel.dense
    title: root.viewModel.isGroup ? root.viewModel.title : root.peerName.text
    subtitle: root.viewModel.subtitle
    leadingButton: root.backButton
    leading: root.viewModel.isGroup ? root.groupFace : root.peerFace
    titleGlyph: root.roomGlyph
    titleDoor: !root.viewModel.isGroup && root.viewModel.participantId.length > 0
    titleMenu: root.viewModel.hasMenu ? root.viewModel.menuActions() : null
    onTitleTapped: root.viewModel.openProfile()

    HeaderAction {
        objectName: "chat-call"
        visible: root.viewModel.showCalls
        glyph: "call_outlined"
        tooltip: root.viewModel.callTooltip(false)
        onClicked: root.viewModel.call(false)
    }
    HeaderAction {
        objectName: "chat-video-call"
        visible: root.viewModel.showCalls
        glyph: "videocam_outlined"
        tooltip: root.viewModel.callTooltip(true)
        onClicked: root.viewModel.call(true)
    }
    HeaderAction {
        objectName: "chat-group-info"
        visible: root.viewModel.isGroup
        glyph: "info_outlined"
        tooltip: qsTrId("conversationsGroupInfo")
        active: root.viewModel.infoOpen
        onClicked: root.viewModel.groupInfo()
    }
}
