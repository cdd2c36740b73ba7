import QtQuick
import Ravok.Design

// The own running share: LIVE, what is shared, the share box's settings and Stop.
Rectangle {
    id: root

    property string line

    signal settingsRequested()
    signal stopRequested()

    objectName: "sharing-pill"
    implicitWidth: row.implicitWidth + 24
    implicitHeight: 48
    radius: 24
    color: Qt.rgba(0, 0, 0, 0.6)

    Row {
        id: row

        anchors.centerIn: parent
        spacing: 8

        LiveBadge { anchors.verticalCenter: parent.verticalCenter }
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 320)
            text: root.line
            color: "white"
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        TextButton {
            objectName: "call-sharing-settings"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTrId("callSharingSettings")
            ink: "white"
            onClicked: root.settingsRequested()
        }
        TextButton {
            objectName: "call-sharing-stop"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTrId("callSharingStop")
            ink: AppTheme.colors.danger
            onClicked: root.stopRequested()
        }
    }
}
