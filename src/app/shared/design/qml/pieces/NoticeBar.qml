import QtQuick
import Ravok.Design

// The error bar over a list whose last refresh failed: the icon and the failure line in
// `dangerInk` on `dangerSoft`, wrapping rather than cut, and a retry button when `actionLabel` is
// given (`actionTriggered`).
Rectangle {
    id: bar

    property string text
    property string icon: "cloud_off"
    property string actionLabel

    signal actionTriggered()

    implicitWidth: 360
    implicitHeight: Math.max(line.implicitHeight, button.visible ? button.height : 0) + 12
    color: AppTheme.colors.dangerSoft

    Icon {
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        name: bar.icon
        size: 16
        color: AppTheme.colors.dangerInk
    }
    StyledText {
        id: line

        x: 16 + 16 + 10
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - x - 16 - (button.visible ? button.width + 8 : 0)
        text: bar.text
        textStyle: AppTheme.text.caption
        color: AppTheme.colors.dangerInk
        wrapMode: Text.Wrap
    }
    TextButton {
        id: button

        objectName: "notice-bar-action"
        visible: bar.actionLabel.length > 0
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        implicitHeight: 28
        leftPadding: 8
        rightPadding: 8
        text: bar.actionLabel
        textStyle: AppTheme.text.atMedium(AppTheme.text.caption)
        ink: AppTheme.colors.dangerInk
        onClicked: bar.actionTriggered()
    }
}
