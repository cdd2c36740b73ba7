import QtQuick
import Ravok.Design

// Placeholder rows that a list shows while its first page loads: nothing until `delay` has passed
// (lists that usually load fast pass 250), then `count` rows of a square and two bars in
// `surface`, pulsing (still at 0.7 with reduced motion). Screen readers hear one "Loading".
Item {
    id: rows

    property int count: 3
    property bool dense: false
    property int delay: 0
    readonly property bool shown: pulse.shown

    implicitWidth: 320
    implicitHeight: shown ? column.implicitHeight : 0
    visible: shown
    Accessible.role: Accessible.StaticText
    Accessible.name: qsTrId("commonLoading")

    SkeletonPulse {
        id: pulse

        delay: rows.delay
        // The rows' own visibility, also when a list binds it to its loading or a page above
        // covers it.
        running: rows.visible
    }
    Column {
        id: column

        width: parent.width
        opacity: pulse.pulseOpacity
        Accessible.ignored: true

        Repeater {
            // One object per row, so the rows need nothing from outside themselves.
            model: rows.shown ? Array.from({ length: rows.count }, (_, i) => ({ odd: i % 2 === 1, dense: rows.dense })) : []

            Item {
                id: line

                required property var modelData
                readonly property real square: modelData.dense ? 32 : 40
                readonly property real rest: width - 32 - square - 12

                width: parent ? parent.width : 0
                height: square + (modelData.dense ? 16 : 24)

                Rectangle {
                    x: 16
                    y: (line.height - height) / 2
                    width: line.square
                    height: line.square
                    radius: 8
                    color: AppTheme.colors.surface
                }
                Column {
                    x: 16 + line.square + 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6

                    Rectangle {
                        objectName: "skeleton-bar-first"
                        width: line.rest * (line.modelData.odd ? 0.52 : 0.38)
                        height: 12
                        radius: 4
                        color: AppTheme.colors.surface
                    }
                    Rectangle {
                        objectName: "skeleton-bar-second"
                        width: line.rest * (line.modelData.odd ? 0.44 : 0.66)
                        height: 10
                        radius: 4
                        color: AppTheme.colors.surface
                    }
                }
            }
        }
    }
}
