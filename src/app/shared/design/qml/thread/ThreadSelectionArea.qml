import QtQuick
import Ravok.Design

// Selection across the messages of a thread on desktop windows. It holds the thread's list: a
// drag that starts in one message's text (a LinkText whose `area` is this) and moves into others
// selects across them, each text drawing its own slice, and the copied text comes from the list's
// model (messages scrolled away are copied too). A secondary click where no message menu takes it
// offers "Copy" while text is selected. On compact windows (`desktop` false) there is none.
Item {
    id: area

    required property ListView list
    property bool desktop: true
    readonly property bool active: desktop
    readonly property alias selection: model
    default property alias content: holder.data

    function pressAt(row, offset) {
        model.press(row, offset)
    }
    function dragTo(scenePoint) {
        model.dragAt(area.list, scenePoint)
    }

    onActiveChanged: model.clear()

    ThreadSelection {
        id: model

        model: area.list.model
    }
    // Behind the list: a secondary click reaches it only where no message takes it.
    ContextMenuRegion {
        anchors.fill: parent
        handler: area.active && model.hasSelection ? (at) => ThreadKit.showSelectionMenu(area, model, at) : undefined
    }
    Item {
        id: holder

        anchors.fill: parent
    }
}
