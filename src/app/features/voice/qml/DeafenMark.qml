import QtQuick
import Ravok.Design

// The person does not hear the room: a crossed-out headset, a little smaller than its box.
Item {
    id: mark

    property real size: 12

    objectName: "deafen-mark"
    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTrId("voiceMarkDeafened")

    Icon {
        anchors.centerIn: parent
        name: "headset_off"
        size: mark.size * 0.85
        color: AppTheme.colors.inkFaint
    }
}
