import QtQuick
import QtQuick.Controls.Basic
import Ravok.Features.Servers

// The server's invite as a page: the invite in its page frame, scrolling as a whole.
Item {
    id: root

    required property ServerInvitePageModel viewModel

    objectName: "server-invite-page"

    Flickable {
        id: flick

        anchors.fill: parent
        contentWidth: width
        contentHeight: view.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        CommunityInviteView {
            id: view

            width: flick.width
            viewModel: root.viewModel.invite
            backButton: root.viewModel.canGoBack
            onBackRequested: root.viewModel.back()
        }
    }
}
