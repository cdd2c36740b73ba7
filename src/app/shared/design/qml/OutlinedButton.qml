import QtQuick
import Ravok.Design
import QtQuick.Templates as T

// The secondary button: ink text inside a line-coloured outline.
T.Button {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(44, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 20
    rightPadding: 20
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45

    contentItem: StyledText {
        text: control.text
        textStyle: AppTheme.text.atMedium(AppTheme.text.body)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 8
        color: control.down || control.hovered ? AppTheme.colors.hover : "transparent"
        border.width: 1
        border.color: AppTheme.colors.line
        FocusRing { shown: control.visualFocus }
    }
}
