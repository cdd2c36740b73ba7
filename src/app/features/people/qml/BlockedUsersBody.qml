pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Ravok.Design
import Ravok.Features.People

// The people the user blocks, newest block first, under the line that says what a block does:
// each with their face, their live name, "@" and the username where it differs, and "Unblock".
// "You haven't blocked anyone." when nobody is.
Flickable {
    id: root

    required property BlockedUsersBodyModel viewModel

    objectName: "blocked-users-list"
    clip: true
    contentHeight: column.implicitHeight
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: column

        width: root.width
        topPadding: 16
        bottomPadding: 8

        StyledText {
            x: 16
            width: parent.width - 32
            bottomPadding: 16
            text: qsTrId("blockedUsersExplain")
            color: AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
        }
        StyledText {
            objectName: "blocked-users-empty"
            x: 16
            width: parent.width - 32
            visible: root.viewModel.listed && root.viewModel.empty
            text: qsTrId("blockedUsersEmpty")
            wrapMode: Text.Wrap
        }
        Repeater {
            model: root.viewModel.people

            DesignRow {
                id: row

                required property string userId
                required property string username
                required property string displayName

                objectName: "blocked-user-" + userId
                width: column.width
                title: identity.name
                subtitle: identity.handleLine
                leading: UserAvatar {
                    userId: row.userId
                    name: identity.name
                    size: 40
                }
                trailing: TextButton {
                    objectName: "blocked-user-unblock-" + row.userId
                    text: qsTrId("blockUnblock")
                    onClicked: root.viewModel.unblock(row.userId)
                }

                UserIdentityModel {
                    id: identity

                    services: FaceServices
                    userId: row.userId
                    displayName: row.displayName
                    username: row.username
                }
            }
        }
    }
}
