import QtQuick
import Ravok.Design
import Ravok.Features.Settings

// The tray: keep running when the window closes, and start with the desktop session.
Column {
    id: root

    required property WindowsSettingsModel viewModel

    topPadding: 8

    SwitchRow {
        width: root.width
        switchKey: "tray_keeps_running_switch"
        title: root.viewModel.lines[0]
        body: root.viewModel.lines[1]
        checked: root.viewModel.keepsRunning
        onToggled: (on) => root.viewModel.setKeepsRunning(on)
    }
    SwitchRow {
        width: root.width
        switchKey: "tray_starts_with_windows_switch"
        title: root.viewModel.lines[2]
        body: root.viewModel.lines[3]
        checked: root.viewModel.startsWithWindows
        onToggled: (on) => root.viewModel.setStartsWithWindows(on)
    }
}
