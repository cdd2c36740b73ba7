import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// A glyph button of the call chrome in a colour of its own (white over a picture).
T.Button {
    id: control

    property string glyph
    property string label
    property color ink: AppTheme.colors.ink

    implicitWidth: 40
    implicitHeight: 40
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: label

    background: Rectangle {
        radius: 20
        color: Qt.rgba(control.ink.r, control.ink.g, control.ink.b, control.down ? 0.16 : control.hovered ? 0.08 : 0)
        FocusRing { shown: control.visualFocus; radius: 20 }
    }
    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: control.glyph
            size: 24
            color: control.ink
        }
    }
    HoverLabel {
        visible: control.hovered && control.label.length > 0
        text: control.label
    }
}
