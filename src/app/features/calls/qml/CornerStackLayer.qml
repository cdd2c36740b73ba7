pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Features.Calls

// The small picture tiles floating over a call screen, stacked in a corner. The whole stack can
// be dragged; let go, it glides to the nearest corner, which it reports. Tiles that take taps
// report their picture.
Item {
    id: root

    // [{kind, key, label, tappable, refusal, hasVideo, screen, userId, name, mirrored, size}]
    property var tiles: []
    property int corner: 3
    property point dragOffset: Qt.point(0, 0)
    property bool settling: false

    readonly property rect resting: CallRules.stackRectFor(root.tiles, root.corner, root.width, root.height)

    signal cornerReported(int corner)
    signal picked(string kind)

    Item {
        id: stack

        objectName: "call-corner-stack"
        x: root.resting.x + root.dragOffset.x
        y: root.resting.y + root.dragOffset.y
        width: root.resting.width
        height: root.resting.height

        Behavior on x {
            enabled: root.settling && !AppTheme.reducedMotion
            NumberAnimation { duration: 180; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0, 0.2, 1, 1, 1] }
        }
        Behavior on y {
            enabled: root.settling && !AppTheme.reducedMotion
            NumberAnimation { duration: 180; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0, 0.2, 1, 1, 1] }
        }

        DragHandler {
            id: drag

            target: null
            onActiveChanged: {
                if (active) {
                    settle.stop()
                    root.settling = false
                    return
                }
                const dropped = Qt.rect(root.resting.x + root.dragOffset.x, root.resting.y + root.dragOffset.y,
                                        root.resting.width, root.resting.height)
                root.settling = true
                settle.restart()
                root.dragOffset = Qt.point(0, 0)
                root.cornerReported(CallRules.nearestCorner(dropped, root.width, root.height))
            }
            onTranslationChanged: {
                if (active)
                    root.dragOffset = Qt.point(translation.x, translation.y)
            }
        }
        Column {
            spacing: 12

            Repeater {
                model: root.tiles

                delegate: CornerTile {
                    required property var modelData

                    tile: modelData
                    onTapped: root.picked(modelData.kind)
                }
            }
        }
    }
    Timer {
        id: settle

        interval: 180
        onTriggered: root.settling = false
    }
}
