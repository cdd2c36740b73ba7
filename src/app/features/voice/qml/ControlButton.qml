import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// A control of the room's row: an outlined button with an icon and a label in the accent colour
// (the danger colour for leaving), filled at 14 % while lit, faded whole without an action;
// `square` drops the label (deafen, stop sharing, more). For a screen reader it is one button named
// by its tooltip.
T.Button {
    id: control

    property string glyph
    property string label
    property string tooltip
    property bool acts: true
    property bool lit: false
    property bool danger: false
    property bool compact: false
    property bool square: false
    // A light tint of the colour behind the icon (stop sharing).
    property bool tinted: false
    property var labelStyle: AppTheme.text.atMedium(AppTheme.text.small)

    readonly property color tone: danger ? AppTheme.colors.danger : AppTheme.colors.accent
    readonly property real minHeight: compact ? 44 : 36

    enabled: acts
    property real horizontalInset: 12

    implicitWidth: square ? minHeight : Math.max(minHeight, implicitContentWidth + 2 * horizontalInset)
    implicitHeight: minHeight
    padding: 0
    hoverEnabled: true
    opacity: acts ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: tooltip

    contentItem: Item {
        implicitWidth: children.length > 0 ? children[0].implicitWidth : 0

        Row {
            anchors.centerIn: parent
            spacing: 6

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: control.glyph
                size: 18
                color: control.tone
            }
            StyledText {
                anchors.verticalCenter: parent.verticalCenter
                visible: !control.square
                text: control.label
                textStyle: control.labelStyle
                color: control.tone
                maximumLineCount: 1
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
    }
    background: Rectangle {
        radius: 8
        color: control.lit || control.tinted
               ? Qt.rgba(control.tone.r, control.tone.g, control.tone.b, 0.14)
               : control.down || control.hovered ? AppTheme.colors.hover : "transparent"
        border.width: 1
        border.color: control.tone
        FocusRing { shown: control.visualFocus; radius: 8 }
    }
    HoverLabelOnDemand {
        anchors.fill: parent
        text: control.tooltip
        shown: control.hovered && control.tooltip.length > 0
    }
}
