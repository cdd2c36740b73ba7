import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// A round call button: the icon centred on a filled circle, the label its hover label. Without an
// action it is drawn at half opacity and takes no taps.
T.Button {
    id: control

    property string glyph
    property string label
    property color ground: AppTheme.colors.raised
    property color ink: AppTheme.colors.ink
    property bool emphasised: false
    property bool actionable: true
    property real normalSize: 64
    property real emphasisedSize: 72

    readonly property real diameter: emphasised ? emphasisedSize : normalSize

    implicitWidth: diameter
    implicitHeight: diameter
    padding: 0
    enabled: actionable
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: label

    background: Rectangle {
        radius: width / 2
        color: Qt.rgba(control.ground.r, control.ground.g, control.ground.b,
                       control.ground.a * (control.actionable ? 1 : 0.5))

        Behavior on color {
            ColorAnimation { duration: AppTheme.reducedMotion ? 0 : 200 }
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Qt.rgba(control.ink.r, control.ink.g, control.ink.b,
                           control.down ? 0.14 : control.hovered ? 0.08 : 0)
        }
        FocusRing { shown: control.visualFocus; radius: width / 2 }
    }
    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: control.glyph
            size: control.emphasised ? 32 : 28
            color: Qt.rgba(control.ink.r, control.ink.g, control.ink.b, control.actionable ? 1 : 0.5)
        }
    }
    HoverLabel {
        visible: control.hovered && control.label.length > 0
        text: control.label
    }
}
