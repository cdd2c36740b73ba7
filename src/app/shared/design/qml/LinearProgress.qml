import QtQuick
import Ravok.Design
import QtQuick.Templates as T

// A progress line in accent on a raised track; without a value it runs to and fro (or stands still
// under reduced motion).
T.ProgressBar {
    id: control

    property real phase

    implicitWidth: 200
    implicitHeight: 4
    Accessible.name: qsTrId("commonLoading")

    NumberAnimation on phase {
        running: control.indeterminate && !AppTheme.reducedMotion && control.visible
        from: 0
        to: 1
        duration: 1200
        loops: Animation.Infinite
    }

    background: Rectangle {
        radius: 2
        color: AppTheme.colors.raised
    }
    contentItem: Item {
        clip: true

        Rectangle {
            height: parent.height
            radius: 2
            color: AppTheme.colors.accent
            width: control.indeterminate ? parent.width * 0.3 : parent.width * control.visualPosition
            // Standing still (reduced motion) it waits in the middle.
            x: !control.indeterminate ? 0
             : AppTheme.reducedMotion ? (parent.width - width) / 2 : control.phase * (parent.width + width) - width
        }
    }
}
