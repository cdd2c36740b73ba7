import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// "New secret channel" as a page: Back and the step's title over the body in its page form, whose
// foot holds "Back" to the readers and the forward button.
Item {
    id: root

    required property CreateSecretChannelPageModel viewModel

    objectName: "create-secret-channel-page"

    PaneScope {
        anchors.fill: parent

        ContextPaneHeading {
            id: heading

            objectName: "create-secret-channel-page-heading"
            width: parent.width
            title: root.viewModel.form.stepTitle
            // Held as a value, not a child: a heading's children are its actions.
            readonly property Item backButton: IconButton {
                objectName: "create-secret-channel-page-back"
                glyph: "arrow_back"
                label: qsTrId("serverPageBack")
                onClicked: root.viewModel.back()
            }
            leadingButton: root.viewModel.canGoBack ? heading.backButton : null
        }
        CreateSecretChannelBody {
            anchors.top: heading.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 16
            viewModel: root.viewModel.form
            // The step takes what the heading, the lines under it and the foot leave.
            stepHeight: Math.max(160, root.height - heading.height - 32 - 120)
        }
    }
}
