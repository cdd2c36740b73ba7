import QtQuick

// What the composition docks as the call strip, as the shell loads it: a model and whether it is
// the lowest bar.
Rectangle {
    required property QtObject model
    property bool lowest: true

    objectName: "given-call-strip"
    implicitHeight: 56
    color: "seagreen"
}
