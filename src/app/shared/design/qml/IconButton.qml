import QtQuick
import Ravok.Design
import QtQuick.Templates as T

// A glyph button; `label` is its hover label and what a screen reader hears.
T.Button {
    id: control

    property string glyph
    property string label
    property real glyphSize: 20

    implicitWidth: 36
    implicitHeight: 36
    padding: 0
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45
    Accessible.name: label

    contentItem: Icon {
        name: control.glyph
        size: control.glyphSize
    }
    background: Rectangle {
        radius: 6
        color: control.down || control.hovered ? AppTheme.colors.raised : "transparent"

        // Made only while shown: a list row can carry a button, and a page shows many rows at once.
        Loader {
            anchors.fill: parent
            active: control.visualFocus
            sourceComponent: FocusRing { shown: true; radius: 6 }
        }
    }
    HoverLabelOnDemand {
        anchors.fill: parent
        text: control.label
        shown: control.hovered && control.label.length > 0
    }
}
