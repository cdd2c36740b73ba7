import QtQuick
import Ravok.Design
import QtQuick.Templates as T

// A button that is only its accent-ink label.
T.Button {
    id: control

    property var textStyle: AppTheme.text.atMedium(AppTheme.text.body)
    property color ink: AppTheme.colors.accentInk

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(36, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 12
    rightPadding: 12
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45

    contentItem: StyledText {
        text: control.text
        textStyle: control.textStyle
        color: control.ink
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 6
        color: control.down || control.hovered ? AppTheme.colors.hover : "transparent"
        FocusRing { shown: control.visualFocus; radius: 6 }
    }
}
