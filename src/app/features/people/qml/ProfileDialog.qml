import QtQuick
import QtQuick.Controls.Basic
import Ravok.Design
import Ravok.Features.People

// A person's profile as a dialog 560 pixels wide, its content scrolling, with the close button 4
// pixels from the top and right edges. Another person opened from inside (a mutual friend) swaps
// the content; a hand-back closes the dialog with true, for the opener to act.
DialogSurface {
    id: root

    required property ProfileDialogModel viewModel

    objectName: "user-profile-dialog"
    implicitWidth: 560
    implicitHeight: Math.min(body.implicitHeight, (root.Window.window ? root.Window.window.height : 720) - 48)

    Connections {
        target: root.viewModel

        function onCloseRequested(handsBack: bool) {
            OverlayPresenter.close(root, handsBack)
        }
    }
    Flickable {
        id: scroll

        anchors.fill: parent
        contentHeight: body.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        UserProfileBody {
            id: body

            width: scroll.width
            stripRadius: root.radius
            viewModel: root.viewModel.body
        }
    }
    IconButton {
        objectName: "user-profile-close"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 4
        anchors.rightMargin: 4
        glyph: "close"
        label: qsTrId("formClose")
        onClicked: OverlayPresenter.close(root)
    }
}
