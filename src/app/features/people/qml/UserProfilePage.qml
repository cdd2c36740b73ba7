import QtQuick
import QtQuick.Controls.Basic
import Ravok.Design
import Ravok.Features.People

// "/users/<id>": a header with only a back button, then the profile, scrolling. A mutual friend
// opened from here pushes a further page.
Rectangle {
    id: root

    required property UserProfilePageModel viewModel

    objectName: "user-profile-page"
    color: AppTheme.colors.canvas

    PaneHeader {
        id: header

        width: parent.width
        leadingButton: IconButton {
            objectName: "user-profile-back"
            glyph: "arrow_back"
            label: qsTrId("chatBack")
            onClicked: root.viewModel.back()
        }
    }
    Flickable {
        id: scroll

        y: header.height
        width: parent.width
        height: parent.height - y
        contentHeight: body.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        UserProfileBody {
            id: body

            width: scroll.width
            viewModel: root.viewModel.body
        }
    }
}
