import QtQuick
import Ravok.Design

// This user muted the person for themselves.
Item {
    id: mark

    property real size: 12

    objectName: "muted-for-me-mark"
    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTrId("voiceMarkMutedForMe")

    Icon {
        anchors.centerIn: parent
        name: "volume_off"
        size: mark.size * 1
        color: AppTheme.colors.inkSoft
    }
}
