import QtQuick
import Ravok.Design

// The line under a shortcut control that says why a shortcut was not taken.
Row {
    id: root

    property string line

    spacing: 6

    Icon {
        name: "error_outline"
        size: 16
        color: AppTheme.colors.caution
    }
    StyledText {
        width: root.width - 22
        text: root.line
        textStyle: AppTheme.text.small
        color: AppTheme.colors.inkSoft
        wrapMode: Text.Wrap
    }
}
