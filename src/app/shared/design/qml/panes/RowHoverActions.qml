pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design

// The small strip of a row's most used verbs under the mouse: the first two glyphs (destructive
// ones in danger), then "More", which opens the row's whole menu. It fades in each time it is
// shown and stays out of keyboard traversal.
Rectangle {
    id: strip

    // [{index, icon, label, key, destructive}], as RowRules.glyphsOf gives them.
    property var glyphs: []
    property color ground: AppTheme.colors.raised
    property int duration: 80

    signal glyphPressed(int index)
    signal more()

    objectName: "row-hover-actions"
    implicitWidth: buttons.implicitWidth + 8
    implicitHeight: buttons.implicitHeight
    color: ground
    // Fades in each time it is newly shown.
    opacity: 0
    onVisibleChanged: opacity = visible ? 1 : 0
    Component.onCompleted: opacity = visible ? 1 : 0

    Behavior on opacity {
        NumberAnimation { duration: strip.duration; easing.type: Easing.Bezier; easing.bezierCurve: [0.2, 0, 0.2, 1, 1, 1] }
    }

    Row {
        id: buttons

        x: 4

        Repeater {
            model: strip.glyphs.slice(0, 2)

            HoverGlyphButton {
                required property var modelData

                objectName: modelData.key
                glyph: modelData.icon
                label: modelData.label
                ink: modelData.destructive ? AppTheme.colors.danger : AppTheme.colors.inkSoft
                onClicked: strip.glyphPressed(modelData.index)
            }
        }
        HoverGlyphButton {
            objectName: "row-hover-overflow"
            glyph: "more_horiz"
            label: qsTrId("rowHoverMore")
            onClicked: strip.more()
        }
    }
}
