import QtQuick
import Ravok.Design

// A round status dot in its colour, or in accent when none is given.
Rectangle {
    property var dotColor: undefined
    property real diameter: 8

    implicitWidth: diameter
    implicitHeight: diameter
    radius: diameter / 2
    color: dotColor === undefined ? AppTheme.colors.accent : dotColor
}
