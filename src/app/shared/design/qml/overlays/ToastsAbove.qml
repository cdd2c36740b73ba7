import QtQuick
import Ravok.Design

// Wraps a bottom sheet's content so that toasts shown while the sheet is open appear over it too:
// a host over the content that lets every pointer through to it.
Item {
    id: root

    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder

        anchors.fill: parent
    }
    ToastHost {
        objectName: "toasts-above"
        anchors.fill: parent
        interactive: false
        z: 1
    }
}
