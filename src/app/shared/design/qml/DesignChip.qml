import QtQuick
import Ravok.Design
import QtQuick.Templates as T

// A pill chip: raised ground, accentSoft when selected (checked), a line side, small inkSoft label.
T.AbstractButton {
    id: control

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: 32
    leftPadding: 12
    rightPadding: 12
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45

    contentItem: StyledText {
        text: control.text
        textStyle: AppTheme.text.small
        color: AppTheme.colors.inkSoft
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: height / 2
        color: control.checked ? AppTheme.colors.accentSoft : AppTheme.colors.raised
        border.width: 1
        border.color: AppTheme.colors.line

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: AppTheme.colors.hover
            visible: control.hovered && !control.checked
        }
        FocusRing { shown: control.visualFocus; radius: parent.radius }
    }
}
