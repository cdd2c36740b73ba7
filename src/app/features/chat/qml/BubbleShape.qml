import QtQuick
import QtQuick.Shapes
import Ravok.Design

// A bubble's box with a radius of its own at each corner (top-left, top-right, bottom-left,
// bottom-right). Filled without a border it is a 14 px rounded rectangle whose tighter corners are
// 14 px squares rounded at their own radius (cheap for the scene graph); with a border it is a path.
Item {
    id: root

    property var radii: [14, 14, 14, 14]
    property color fill: AppTheme.colors.bubbleTheirs
    property color border: "transparent"
    property real borderWidth: 0
    readonly property real tl: radii ? radii[0] : 14
    readonly property real tr: radii ? radii[1] : 14
    readonly property real bl: radii ? radii[2] : 14
    readonly property real br: radii ? radii[3] : 14
    readonly property bool outlined: borderWidth > 0

    component Corner: Rectangle {
        property real size: 14
        width: size
        height: size
    }

    Rectangle {
        anchors.fill: parent
        visible: !root.outlined
        radius: Math.min(14, height / 2)
        color: root.fill
    }
    Corner { visible: !root.outlined && root.tl < 14; radius: root.tl; color: root.fill }
    Corner { visible: !root.outlined && root.tr < 14; x: root.width - width; radius: root.tr; color: root.fill }
    Corner { visible: !root.outlined && root.bl < 14; y: root.height - height; radius: root.bl; color: root.fill }
    Corner {
        visible: !root.outlined && root.br < 14
        x: root.width - width
        y: root.height - height
        radius: root.br
        color: root.fill
    }
    Shape {
        anchors.fill: parent
        visible: root.outlined

        ShapePath {
            fillColor: root.fill
            strokeColor: root.border
            strokeWidth: root.borderWidth
            startX: root.tl
            startY: 0

            PathLine { x: root.width - root.tr; y: 0 }
            PathArc { x: root.width; y: root.tr; radiusX: root.tr; radiusY: root.tr }
            PathLine { x: root.width; y: root.height - root.br }
            PathArc { x: root.width - root.br; y: root.height; radiusX: root.br; radiusY: root.br }
            PathLine { x: root.bl; y: root.height }
            PathArc { x: 0; y: root.height - root.bl; radiusX: root.bl; radiusY: root.bl }
            PathLine { x: 0; y: root.tl }
            PathArc { x: root.tl; y: 0; radiusX: root.tl; radiusY: root.tl }
        }
    }
}
