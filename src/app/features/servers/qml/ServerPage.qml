pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// One server on a compact window: the header (back, the server's name, "Members" and the server
// menu) over the channel list, placeholder rows while it loads; people's cards open through the
// page's card host.
Item {
    id: root

    required property ServerPageModel viewModel

    objectName: "server-page"

    PaneScope {
        anchors.fill: parent

        PaneHeader {
            id: header

            objectName: "server-page-header"
            width: parent.width
            title: root.viewModel.title
            // Held as a value, not a child: a header's children are its actions.
            readonly property Item backButton: IconButton {
                objectName: "server-page-back"
                glyph: "arrow_back"
                label: qsTrId("serverPageBack")
                onClicked: root.viewModel.back()
            }
            leadingButton: root.viewModel.canGoBack ? header.backButton : null

            HeaderAction {
                objectName: "server-page-members"
                glyph: "people_outline"
                tooltip: qsTrId("serverPageMembers")
                onClicked: root.viewModel.openMembers()
            }
            ServerOverflowButton {
                viewModel: root.viewModel.overflow
            }
        }
        UserCardScope {
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            opener: root.viewModel.cards

            SkeletonRows {
                objectName: "server-page-skeleton"
                width: parent.width
                visible: !root.viewModel.channelsReady
                count: root.viewModel.skeletonRows
                dense: root.viewModel.wide
            }
            ChannelList {
                anchors.fill: parent
                visible: root.viewModel.channelsReady
                viewModel: root.viewModel.channels
            }
        }
    }
}
