import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// A channel header's bell: opens the channel's level picker, and shows active while it is open.
HeaderAction {
    id: root

    required property NotificationBellModel viewModel

    objectName: "channel-notification-bell"
    glyph: "notifications_outlined"
    tooltip: qsTrId("serverLevelNotifications")
    active: root.viewModel.open
    onClicked: root.viewModel.press(root)
}
