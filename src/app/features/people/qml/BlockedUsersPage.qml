import QtQuick
import Ravok.Design
import Ravok.Features.People

// "/settings/blocked": the title bar "Blocked users" over the list.
Rectangle {
    id: root

    required property BlockedUsersPageModel viewModel

    color: AppTheme.colors.canvas

    PaneHeader {
        id: header

        width: parent.width
        title: qsTrId("blockedUsersTitle")
        leadingButton: IconButton {
            objectName: "blocked-users-back"
            glyph: "arrow_back"
            label: qsTrId("chatBack")
            onClicked: root.viewModel.back()
        }
    }
    BlockedUsersBody {
        y: header.height
        width: parent.width
        height: parent.height - y
        viewModel: root.viewModel.body
    }
}
