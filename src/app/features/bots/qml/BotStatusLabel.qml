import QtQuick
import Ravok.Design

// A bot's status as its maker sees it: a power sign in the danger colour once switched off, a
// 6-pixel dot otherwise (success while its program is connected, muted when not), then the label.
Row {
    id: root

    property string label
    property string kind: "muted"  // "danger", "success", "muted"

    spacing: 6

    Icon {
        anchors.verticalCenter: parent.verticalCenter
        visible: root.kind === "danger"
        name: "power_settings_new"
        size: 14
        color: AppTheme.colors.danger
    }
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        visible: root.kind !== "danger"
        width: 6
        height: 6
        radius: 3
        color: root.kind === "success" ? AppTheme.colors.positive : AppTheme.colors.inkFaint
    }
    StyledText {
        objectName: "bot-status-label"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, root.width > 0 ? root.width - 12 : implicitWidth)
        text: root.label
        textStyle: AppTheme.text.caption
        color: root.kind === "danger" ? AppTheme.colors.danger
               : root.kind === "success" ? AppTheme.colors.positive : AppTheme.colors.inkSoft
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
