pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// The route page of a secret channel: its pane header (the lock glyph, the name with its readers
// line, the bell; the title opens the channel's info) over the channel's body, inside the page's
// card host.
Item {
    id: root

    required property SecretChannelPageModel viewModel

    objectName: "secret-channel-page"

    PaneScope {
        anchors.fill: parent

        PaneHeader {
            id: header

            objectName: "secret-channel-header"
            width: parent.width
            title: root.viewModel.title
            subtitle: root.viewModel.secretView !== null ? root.viewModel.secretView.headerLine : ""
            titleDoor: true
            onTitleTapped: root.viewModel.openInfo()
            // Held as values, not children: a header's children are its actions.
            readonly property Item roomGlyph: RoomHeaderGlyph {
                kind: ThreadRules.Secret
            }
            readonly property Item backButton: IconButton {
                objectName: "secret-channel-back"
                glyph: "arrow_back"
                label: qsTrId("serverPageBack")
                onClicked: root.viewModel.back()
            }
            titleGlyph: header.roomGlyph
            leadingButton: root.viewModel.canGoBack ? header.backButton : null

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
            y: header.height
            width: root.width
            height: root.height - header.height
            opener: root.viewModel.cards

            Repeater {
                model: root.viewModel.secretView !== null ? [root.viewModel.secretView] : []
                delegate: SecretChannelView {
                    required property SecretChannelViewModel modelData

                    anchors.fill: parent
                    viewModel: modelData
                }
            }
        }
    }
}
