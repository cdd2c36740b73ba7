import QtQuick
import Ravok.Design

// A hover label made only while it is shown: for items repeated in long lists or many at once on a
// page's first frame (a label is a popup, costly to make). Fill the item it labels.
Item {
    id: root

    property string text
    property bool shown: false
    // How long the pointer rests before the label shows.
    property int delay: 500

    Loader {
        id: loader

        anchors.fill: parent
        active: root.shown

        sourceComponent: HoverLabel {
            objectName: "hover-label"
            visible: true
        }
    }
    Binding {
        target: loader.item
        property: "text"
        value: root.text
        when: loader.item !== null
    }
    Binding {
        target: loader.item
        property: "delay"
        value: root.delay
        when: loader.item !== null
    }
}
