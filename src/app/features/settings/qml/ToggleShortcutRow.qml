import QtQuick
import Ravok.Design
import Ravok.Features.Settings

// The mute or the deafen shortcut: its field, "Reset to default" while one is recorded, the line
// on where it works, and why the last one was not taken.
Column {
    id: root

    required property ToggleShortcutRowModel model

    spacing: 8

    StyledText {
        width: root.width
        text: root.model.fieldLabel
        textStyle: AppTheme.text.atMedium(AppTheme.text.small)
        color: AppTheme.colors.ink
        Accessible.ignored: true
    }
    ShortcutField {
        width: root.width
        control: root.model

        TextButton {
            objectName: root.model.keyPrefix + "_reset"
            visible: root.model.resetShown
            text: root.model.resetLabel
            onClicked: root.model.reset()
        }
    }
    StyledText {
        visible: root.model.scopeLine !== ""
        width: root.width
        text: root.model.scopeLine
        textStyle: AppTheme.text.caption
        color: AppTheme.colors.inkSoft
    }
    ShortcutNote {
        visible: root.model.refusalLine !== ""
        width: root.width
        line: root.model.refusalLine
    }
}
