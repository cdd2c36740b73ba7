import QtQuick

// The back swipe from the left edge of full-screen pages is an iOS gesture: on this desktop the
// edge is just its child, whatever `enabled` says, and every pointer reaches the child unchanged.
Item {
    id: edge

    // What the iOS edge reports; never here.
    signal dragged(real distance)
    signal back()
    signal cancelled()
    default property alias child: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder

        anchors.fill: parent
    }
}
