import QtQuick
import Ravok.Design

// The signed-in user at the top of the settings list: avatar, live name (or "Profile") and handle,
// a chevron; opens the own profile.
Item {
    id: root

    property string userId
    property string username
    property string profileLabel

    signal opened()

    implicitHeight: card.height + 12

    Rectangle {
        id: card

        objectName: "settings_profile_row"
        x: 16
        y: 12
        width: root.width - 32
        height: 80
        radius: 12
        color: hover.hovered ? AppTheme.colors.hover : "transparent"
        border.width: 1
        border.color: AppTheme.colors.line
        Accessible.role: Accessible.Button
        Accessible.name: root.profileLabel
        Accessible.onPressAction: root.opened()

        UserAvatar {
            id: avatar

            x: 12
            anchors.verticalCenter: parent.verticalCenter
            userId: root.userId
            name: root.username
            size: 56
        }
        Column {
            anchors.left: avatar.right
            anchors.leftMargin: 12
            anchors.right: chevron.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            StyledText {
                objectName: "settings_profile_name"
                width: parent.width
                text: name.shownName.length > 0 ? name.shownName : root.profileLabel
                textStyle: AppTheme.text.title
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            StyledText {
                width: parent.width
                visible: root.username.length > 0 && root.username !== name.shownName && !name.deleted
                text: "@" + root.username
                color: AppTheme.colors.inkSoft
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            UserName {
                id: name

                visible: false
                userId: root.userId
                fallback: root.username
            }
        }
        Icon {
            id: chevron

            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron_right"
        }
        HoverHandler {
            id: hover
        }
        TapHandler {
            onTapped: root.opened()
        }
    }
}
