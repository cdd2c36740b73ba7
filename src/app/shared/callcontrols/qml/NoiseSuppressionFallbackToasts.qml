import QtQuick
import Ravok.CallControls

// Shows what it wraps, and a toast each time a call or voice room falls back from High.
Item {
    id: root

    default property alias content: holder.data

    FallbackToastWatch { }

    Item {
        id: holder

        anchors.fill: parent
    }
}
