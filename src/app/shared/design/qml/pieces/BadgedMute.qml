import QtQuick

// The mute control of the room's row and the call screens, shown as it is given (the one child).
Item {
    default property alias control: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    width: implicitWidth
    height: implicitHeight

    Item {
        id: holder

        anchors.fill: parent
    }
}
