import QtQuick
import Ravok.Design
import QtQuick.Templates as T

// An on/off switch: accent track with an onAccent thumb when on, raised track with an inkFaint thumb when off.
T.Switch {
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
        implicitWidth: 40
        implicitHeight: 24
        radius: height / 2
        color: control.checked ? AppTheme.colors.accent : AppTheme.colors.raised
        border.width: 1
        border.color: control.checked ? AppTheme.colors.accent : AppTheme.colors.line

        Rectangle {
            width: 16
            height: 16
            radius: 8
            y: 4
            x: control.checked ? parent.width - width - 4 : 4
            color: control.checked ? AppTheme.colors.onAccent : AppTheme.colors.inkFaint
            Behavior on x {
                enabled: !AppTheme.reducedMotion
                NumberAnimation { duration: 120 }
            }
        }
        FocusRing { shown: control.visualFocus; radius: parent.radius; anchors.margins: -3 }
    }
    contentItem: StyledText {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        verticalAlignment: Text.AlignVCenter
    }
}
