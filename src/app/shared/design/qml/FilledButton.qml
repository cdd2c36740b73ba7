import QtQuick
import Ravok.Design
import QtQuick.Templates as T

// The primary button: an accent outline on a clear ground; hover and press tint it, nothing ripples.
T.Button {
    id: control

    readonly property color side: AppTheme.colors.accent
    readonly property color ink: AppTheme.colors.accentInk

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(44, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 20
    rightPadding: 20
    hoverEnabled: true

    contentItem: StyledText {
        text: control.text
        textStyle: AppTheme.text.atMedium(AppTheme.text.body)
        color: Qt.rgba(control.ink.r, control.ink.g, control.ink.b, control.enabled ? 1 : 0.45)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 8
        color: control.down ? Qt.rgba(control.side.r, control.side.g, control.side.b, 0.22)
             : control.hovered ? Qt.rgba(control.side.r, control.side.g, control.side.b, 0.12) : "transparent"
        border.width: 1
        border.color: Qt.rgba(control.side.r, control.side.g, control.side.b, control.enabled ? 1 : 0.45)
        FocusRing { shown: control.visualFocus }
    }
}
