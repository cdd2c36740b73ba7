import QtQuick
import Ravok.Design
import QtQuick.Templates as T

// The hover label (tooltip): inverted colours, caption text. A press or a key anywhere takes it
// down, shown or still waiting to show (it is not left over what the press opened); it comes back
// with the next hover of its item.
T.ToolTip {
    id: control

    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 6
    implicitWidth: Math.min(320, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    leftPadding: 8
    rightPadding: 8
    topPadding: 6
    bottomPadding: 6
    delay: 500
    margins: 6
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    Connections {
        target: HoverLabels

        function onPressed() { control.close() }
    }

    contentItem: StyledText {
        text: control.text
        textStyle: AppTheme.text.caption
        color: AppTheme.colors.surface
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        radius: 6
        color: AppTheme.colors.ink
    }
}
