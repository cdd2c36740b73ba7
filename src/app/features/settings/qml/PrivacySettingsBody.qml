import QtQuick
import Ravok.Design
import Ravok.Features.Settings

// Read receipts, on or off.
Item {
    id: root

    required property PrivacySettingsModel viewModel

    SwitchRow {
        y: 8
        width: parent.width
        switchKey: "read_receipts_switch"
        title: root.viewModel.switchTitle
        body: root.viewModel.switchBody
        checked: root.viewModel.readReceipts
        onToggled: (on) => root.viewModel.setReadReceipts(on)
    }
}
