import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// A channel's exceptions as a page: the heading (Back, "Permissions", "#" and the channel's name,
// the add button) over the exceptions body.
Item {
    id: root

    required property ChannelOverridesPageModel viewModel

    objectName: "channel-overrides-page"

    PaneScope {
        anchors.fill: parent

        ContextPaneHeading {
            id: heading

            width: parent.width
            title: qsTrId("overridesTitle")
            subtitle: root.viewModel.subtitle
            compact: root.viewModel.dense
            // Held as a value, not a child: a heading's children are its actions.
            readonly property Item backButton: IconButton {
                objectName: "channel-overrides-back"
                glyph: "arrow_back"
                label: qsTrId("serverPageBack")
                onClicked: root.viewModel.back()
            }
            leadingButton: root.viewModel.canGoBack ? heading.backButton : null

            IconButton {
                objectName: "add-override"
                visible: root.viewModel.body.addShown
                enabled: root.viewModel.body.addEnabled
                glyph: "add"
                label: qsTrId("overridesAdd")
                onClicked: root.viewModel.body.addException(this)
            }
        }
        ChannelOverridesBody {
            anchors.top: heading.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            viewModel: root.viewModel.body
        }
    }
}
