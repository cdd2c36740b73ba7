import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// A square control of a furniture strip (mute, deafen, hang up) in one of four tones. Disabled
// (`enabled: false`, the button has no action) it fades. 36 pixels dense (tap target shrunk to it), 40 otherwise
// (padded to 48 for touch); `expand` fills the width it is given and keeps its height.
T.Button {
    id: control

    property string glyph
    property real iconScale: 1
    property string label
    property int tone: FurnitureTone.Plain
    property bool dense: false
    property bool expand: false

    readonly property var colors: PaneRules.furnitureTone(tone, enabled)
    readonly property real side: dense ? 36 : 40
    readonly property color foreground: shade(colors.foreground, colors.foregroundAlpha)

    function shade(name, alpha) {
        if (name.length === 0)
            return "transparent"
        const c = AppTheme.colors[name]
        return Qt.rgba(c.r, c.g, c.b, c.a * alpha)
    }

    implicitWidth: expand ? 0 : (dense ? side : 48)
    implicitHeight: dense ? side : 48
    padding: 0
    hoverEnabled: true
    Accessible.name: label

    background: Item {
        Rectangle {
            objectName: "furniture-button-face"
            anchors.centerIn: parent
            width: control.expand ? parent.width : control.side
            height: control.side
            radius: 8
            color: control.shade(control.colors.ground, control.colors.groundAlpha)
            border.width: control.colors.outline.length > 0 ? 1 : 0
            border.color: control.shade(control.colors.outline, control.colors.outlineAlpha)

            Rectangle {
                anchors.fill: parent
                radius: 8
                color: Qt.rgba(control.foreground.r, control.foreground.g, control.foreground.b,
                               control.down ? 0.14 : control.hovered ? 0.08 : 0)

                Behavior on color {
                    ColorAnimation { duration: AppTheme.reducedMotion ? 0 : 120 }
                }
            }
            FocusRing { shown: control.visualFocus }
        }
    }
    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: control.glyph
            size: control.iconScale * 18
            color: control.foreground
        }
    }
    HoverLabel {
        text: control.label
        visible: control.hovered && control.label.length > 0
    }
}
