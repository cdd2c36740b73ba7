import QtQuick
import QtQuick.Shapes
import Ravok.Design

// A 24 px ring of stroke 2.5: the arc of `value` (0 .. 1), or a turning quarter when indeterminate.
Item {
    id: root

    property real value: 0
    property bool indeterminate: false
    property color ink: "white"

    implicitWidth: 24
    implicitHeight: 24

    Shape {
        id: arc

        anchors.fill: parent

        ShapePath {
            strokeColor: root.ink
            strokeWidth: 2.5
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap

            PathAngleArc {
                centerX: 12
                centerY: 12
                radiusX: 10.75
                radiusY: 10.75
                startAngle: -90
                sweepAngle: root.indeterminate ? 90 : Math.max(1, 360 * Math.min(1, root.value))
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: root.indeterminate && root.visible && !AppTheme.reducedMotion
        }
    }
}
