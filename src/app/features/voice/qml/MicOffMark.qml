import QtQuick
import Ravok.Design

// The person's microphone is muted.
Item {
    id: mark

    property real size: 12

    objectName: "mic-off-mark"
    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTrId("voiceMarkMuted")

    Icon {
        anchors.centerIn: parent
        name: "mic_off"
        size: mark.size * 1
        color: AppTheme.colors.inkFaint
    }
}
