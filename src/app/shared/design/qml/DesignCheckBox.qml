import QtQuick
import Ravok.Design
import QtQuick.Templates as T

// A checkbox: 4-pixel corners, a 1.5-pixel inkFaint side, accent fill and an onAccent mark when checked.
T.CheckBox {
    id: control

    implicitWidth: implicitIndicatorWidth + (text.length > 0 ? spacing + implicitContentWidth : 0) + leftPadding + rightPadding
    implicitHeight: Math.max(implicitIndicatorHeight, implicitContentHeight) + topPadding + bottomPadding
    spacing: 10
    padding: 2
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45

    indicator: Rectangle {
        x: control.leftPadding
        y: (control.height - height) / 2
        implicitWidth: 18
        implicitHeight: 18
        radius: 4
        color: control.checked ? AppTheme.colors.accent : "transparent"
        border.width: control.checked ? 0 : 1.5
        border.color: AppTheme.colors.inkFaint

        Icon {
            anchors.centerIn: parent
            name: "check"
            size: 16
            color: AppTheme.colors.onAccent
            visible: control.checked
        }
        FocusRing { shown: control.visualFocus; radius: 6; anchors.margins: -3 }
    }
    contentItem: StyledText {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        verticalAlignment: Text.AlignVCenter
    }
}
