import QtQuick

// The browser build's note about Safari erasing site data, placed by the root view around every
// page. Nothing raises it in the desktop build, so it only shows its child.
Item {
    default property alias content: holder.data

    Item {
        id: holder

        anchors.fill: parent
    }
}
