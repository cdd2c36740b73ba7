import QtQuick

// What the composition docks as the voice bar, as the shell loads it.
Rectangle {
    property QtObject viewModel: null

    objectName: "given-voice-bar"
    implicitHeight: 56
    color: "slateblue"
}
