import QtQuick
import Ravok.Design
import Ravok.Features.People

// "/settings/profile" on compact windows: the title bar "Profile" over the body; back asks before
// unsaved changes are lost, and a save closes the page.
Rectangle {
    id: root

    required property ProfilePageModel viewModel

    color: AppTheme.colors.canvas

    PaneHeader {
        id: header

        objectName: "profile-header"
        width: parent.width
        title: qsTrId("profileTitle")
        leadingButton: IconButton {
            objectName: "profile-back"
            glyph: "arrow_back"
            label: qsTrId("formClose")
            onClicked: root.viewModel.back()
        }
    }
    ProfileBody {
        y: header.height
        width: parent.width
        height: parent.height - y
        viewModel: root.viewModel.body
    }
}
