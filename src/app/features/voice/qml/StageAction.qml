import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// An action of the stage's caption or of the full screen's bar: a 16 px icon and its label, or,
// `iconOnly`, a 44 × 44 icon button whose label is its tooltip. Disabled it fades to 45 %.
T.Button {
    id: control

    property string glyph
    property string label
    property color ink: AppTheme.colors.inkSoft
    property real minHeight: 28
    property bool iconOnly: false

    implicitWidth: iconOnly ? 44 : implicitContentWidth + 16
    implicitHeight: iconOnly ? 44 : minHeight
    padding: 0
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: label

    contentItem: Item {
        implicitWidth: children.length > 0 ? children[0].implicitWidth : 0

        Row {
            anchors.centerIn: parent
            spacing: 6

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: control.glyph
                size: control.iconOnly ? 20 : 16
                color: control.ink
            }
            StyledText {
                anchors.verticalCenter: parent.verticalCenter
                visible: !control.iconOnly
                text: control.label
                textStyle: AppTheme.text.sized(AppTheme.text.atMedium(AppTheme.text.small), 13, 1.2)
                color: control.ink
                maximumLineCount: 1
                Accessible.ignored: true
            }
        }
    }
    background: Rectangle {
        radius: 6
        color: control.down || control.hovered ? Qt.rgba(control.ink.r, control.ink.g, control.ink.b, 0.12)
                                               : "transparent"
        FocusRing { shown: control.visualFocus; radius: 6 }
    }
    HoverLabelOnDemand {
        anchors.fill: parent
        text: control.label
        shown: control.iconOnly && control.hovered
    }
}
