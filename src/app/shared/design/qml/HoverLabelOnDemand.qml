import QtQuick
import Ravok.Design

// A hover label made only while it is shown: for items repeated in long lists (a label is a
// popup, costly to make for every row scrolled into view). Fill the item it labels.
Item {
    id: root

    property string text
    property bool shown: false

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
}
