import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// One glyph of a hover strip: 24 by 24, the icon at 16, its label as the hover label.
T.Button {
    id: control

    property string glyph
    property string label
    property color ink: AppTheme.colors.inkSoft

    implicitWidth: 24
    implicitHeight: 24
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    Accessible.name: label

    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: control.glyph
            size: 16
            color: control.ink
        }
    }
    background: Rectangle {
        radius: 6
        color: control.down || control.hovered ? AppTheme.colors.hover : "transparent"
    }
    HoverLabelOnDemand {
        anchors.fill: parent
        text: control.label
        shown: control.hovered
    }
}
