import QtQuick
import Ravok.Design

// A moderator muted the person in this channel.
Item {
    id: mark

    property real size: 12

    objectName: "server-mute-mark"
    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTrId("voiceMarkServerMuted")

    Icon {
        anchors.centerIn: parent
        name: "voice_over_off"
        size: mark.size * 1
        color: AppTheme.colors.danger
    }
}
