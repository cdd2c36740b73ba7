import QtQuick
import Ravok.Design

// A hover label made only while it is shown: for items repeated in long lists or many at once on a
// page's first frame (a label is a popup, costly to make). Fill the item it labels.
Loader {
    id: root

    property string text
    property bool shown: false
    // How long the pointer rests before the label shows.
    property int delay: 500

    active: root.shown

    // The label reads the loader through the file's scope.
    // qmllint disable unqualified
    sourceComponent: HoverLabel {
        objectName: "hover-label"
        visible: true
        text: root.text
        delay: root.delay
    }
    // qmllint enable unqualified
}
