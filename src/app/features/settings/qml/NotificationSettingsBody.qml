import QtQuick
import Ravok.Design
import Ravok.Features.Settings

// The browser's notifications, on or off (in this build never supported, so it stays off).
Item {
    id: root

    required property NotificationSettingsModel viewModel

    SwitchRow {
        y: 8
        width: parent.width
        switchKey: "notifications_switch"
        title: root.viewModel.switchTitle
        body: root.viewModel.switchBody
        checked: root.viewModel.on
        interactive: !root.viewModel.blocked
        onToggled: (on) => {
            root.viewModel.setOn(on)
            checked = Qt.binding(() => root.viewModel.on)
        }
    }
}
