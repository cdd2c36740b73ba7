import QtQuick
import Ravok.Design

// The notice box of the account pages: a warning on the danger ground, or information on the
// surface, with an icon, its title and an optional body.
Rectangle {
    id: root

    property string title
    property string body
    property bool warning: false

    implicitHeight: content.implicitHeight + 24
    radius: 8
    border.width: 1
    border.color: AppTheme.colors.line
    color: root.warning ? AppTheme.colors.dangerSoft : AppTheme.colors.surface

    Column {
        id: content

        x: 12
        y: 12
        width: parent.width - 24
        spacing: 4

        Row {
            width: parent.width
            spacing: 8
            Icon {
                name: root.warning ? "warning_amber" : "info_outline"
                size: 16
                color: root.warning ? AppTheme.colors.danger : AppTheme.colors.accent
            }
            StyledText {
                width: parent.width - 24
                text: root.title
                textStyle: AppTheme.text.atMedium(AppTheme.text.body)
                color: AppTheme.colors.ink
                wrapMode: Text.Wrap
            }
        }
        StyledText {
            width: parent.width
            visible: root.body.length > 0
            text: root.body
            textStyle: AppTheme.text.small
            color: AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
        }
    }
}
