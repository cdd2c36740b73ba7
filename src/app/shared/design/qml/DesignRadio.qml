import QtQuick
import Ravok.Design
import QtQuick.Templates as T

// A radio choice: accent when selected, inkFaint otherwise.
T.RadioButton {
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
        radius: 9
        color: "transparent"
        border.width: 2
        border.color: control.checked ? AppTheme.colors.accent : AppTheme.colors.inkFaint

        Rectangle {
            anchors.centerIn: parent
            width: 8
            height: 8
            radius: 4
            color: AppTheme.colors.accent
            visible: control.checked
        }
        FocusRing { shown: control.visualFocus; radius: 12; anchors.margins: -3 }
    }
    contentItem: StyledText {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        verticalAlignment: Text.AlignVCenter
    }
}
