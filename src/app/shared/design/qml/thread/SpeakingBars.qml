import QtQuick
import Ravok.Design

// A member is speaking: three accent bars of 5, 10 and 7 pixels on one base line.
Row {
    objectName: "speaking-bars"
    height: 11
    spacing: 2
    Accessible.ignored: true

    Repeater {
        model: [5, 10, 7]

        Rectangle {
            required property int modelData

            // On the base line by position: an anchor would read a parent that a delegate being
            // replaced no longer has.
            y: 11 - modelData
            width: 2
            height: modelData
            radius: 1
            color: AppTheme.colors.accent
        }
    }
}
