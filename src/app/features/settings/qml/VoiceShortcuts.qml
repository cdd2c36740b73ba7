import QtQuick
import Ravok.Features.Settings

// The input mode, then the mute and deafen shortcuts (made only where push to talk exists).
Column {
    id: root

    required property VoiceVideoSettingsModel viewModel

    spacing: 16

    PushToTalkControl {
        width: root.width
        model: root.viewModel.pushToTalk
    }
    ToggleShortcutRow {
        width: root.width
        model: root.viewModel.muteRow
    }
    ToggleShortcutRow {
        width: root.width
        model: root.viewModel.deafenRow
    }
}
