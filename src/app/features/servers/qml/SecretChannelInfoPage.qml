import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// A secret channel's info as a page: Back and the channel's name over the body, which scrolls
// within what the heading leaves.
Item {
    id: root

    required property SecretChannelInfoPageModel viewModel

    objectName: "secret-channel-info-page"

    PaneScope {
        anchors.fill: parent

        ContextPaneHeading {
            id: heading

            objectName: "secret-info-page-heading"
            width: parent.width
            title: root.viewModel.form ? root.viewModel.form.channelName : ""
            // Held as a value, not a child: a heading's children are its actions.
            readonly property Item backButton: IconButton {
                objectName: "secret-info-page-back"
                glyph: "arrow_back"
                label: qsTrId("serverPageBack")
                onClicked: root.viewModel.back()
            }
            leadingButton: root.viewModel.canGoBack ? heading.backButton : null
        }
        SecretChannelInfoBody {
            anchors.top: heading.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 16
            height: implicitHeight
            visible: root.viewModel.form !== null
            viewModel: root.viewModel.form
            wide: false
            maxHeight: root.height - heading.height - 32
        }
    }
}
