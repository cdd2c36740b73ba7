pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// The route page of a text channel: its pane header (the text-channel glyph, the community glyph
// with the bots that read the channel, the name, "Members" and the bell; the title's menu holds
// the channel's verbs) over the channel's body, inside the page's card host.
Item {
    id: root

    required property ChannelPageModel viewModel

    objectName: "channel-page"

    PaneScope {
        anchors.fill: parent

        PaneHeader {
            id: header

            objectName: "channel-page-header"
            width: parent.width
            title: root.viewModel.title
            titleDoor: true
            onTitleTapped: root.viewModel.openTitleMenu(header, header.width / 2, header.height)
            // Held as values, not children: a header's children are its actions.
            readonly property Item kindGlyph: Icon {
                objectName: "channel-page-glyph"
                name: "tag"
                size: 18
                Accessible.ignored: false
                Accessible.name: root.viewModel.glyphLabel
            }
            readonly property Item roomGlyph: RoomHeaderGlyph {
                kind: ThreadRules.Community
                bots: root.viewModel.channelView.roomBots
                hasBots: root.viewModel.channelView.serverHasBots
            }
            readonly property Item backButton: IconButton {
                objectName: "channel-page-back"
                glyph: "arrow_back"
                label: qsTrId("serverPageBack")
                onClicked: root.viewModel.back()
            }
            leading: header.kindGlyph
            titleGlyph: header.roomGlyph
            leadingButton: root.viewModel.canGoBack ? header.backButton : null

            HeaderAction {
                objectName: "channel-page-members"
                glyph: "people_outline"
                tooltip: qsTrId("serverWorkspaceMembers")
                onClicked: root.viewModel.openMembers()
            }
            HeaderAction {
                id: bell

                objectName: "channel-notification-bell"
                visible: root.viewModel.bell !== null
                glyph: "notifications_outlined"
                tooltip: qsTrId("serverLevelNotifications")
                active: root.viewModel.bell !== null && root.viewModel.bell.open
                onClicked: root.viewModel.bell.press(bell)
            }
        }
        // People's cards (the rows' senders and chips) open through the page's card host.
        UserCardScope {
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            opener: root.viewModel.cards

            ChannelView {
                anchors.fill: parent
                viewModel: root.viewModel.channelView
            }
        }
    }
}
